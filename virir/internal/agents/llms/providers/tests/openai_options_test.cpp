#include "virir/internal/agents/llms/providers/openai_options.h"

#include <gtest/gtest.h>

namespace providers {
namespace {

TEST(OpenAIReasoningTest, EffortsAreNormalisedPerModel) {
  struct Case {
    std::string_view model;
    std::string_view effort;
    std::string_view sent;  // empty: no reasoning object
  };
  const Case cases[] = {
      {"openai/gpt-5.4-mini", "  Minimal ", "low"},
      {"gpt-5.6", "minimal", "low"},
      {"gpt-5", "minimal", "minimal"},
      {"gpt-5.1", "xhigh", "high"},
      {"gpt-5.1-mini", "xhigh", "xhigh"},
      {"gpt-5.1-codex-mini", "low", "medium"},
      {"gpt-5.1-codex-mini", "none", "medium"},
      {"gpt-5.1-codex-mini", "xhigh", "high"},
      {"GPT-5", "HIGH", "high"},
      {"gpt-5", "extreme", ""},
      {"gpt-5", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " / " + std::string(c.effort));
    EXPECT_EQ(normalizeOpenAIReasoningEffort(c.model, c.effort), c.sent);
    const auto param = openAIReasoningParam(c.model, c.effort);
    ASSERT_EQ(param.has_value(), !c.sent.empty());
    if (param) EXPECT_EQ((*param)["effort"], c.sent);
  }
}

TEST(OpenAIReasoningTest, TheObjectCarriesSummaryAndAllTurnsContext) {
  EXPECT_EQ(openAIReasoningParam("gpt-5", "none")->dump(), R"({"effort":"none"})");
  EXPECT_EQ(openAIReasoningParam("gpt-5", "medium")->dump(),
            R"({"effort":"medium","summary":"auto"})");
  EXPECT_EQ(openAIReasoningParam("gpt-5.6", "high")->dump(),
            R"({"context":"all_turns","effort":"high","summary":"auto"})");
  EXPECT_EQ(openAIReasoningParam("openai/gpt-5.6-pro", "none")->dump(), R"({"effort":"none"})");
  EXPECT_TRUE(supportsOpenAIAllTurnsReasoning(" OpenAI/GPT-5.6-mini"));
  EXPECT_FALSE(supportsOpenAIAllTurnsReasoning("gpt-5.5"));
}

TEST(OpenAIImageOptionsTest, DefaultsAndChecks) {
  entities::OpenAIModelMetadata metadata;
  auto tool = openAIImageGenerationTool(metadata);
  ASSERT_TRUE(tool) << tool.error().message();
  EXPECT_EQ(tool->dump(),
            R"({"action":"auto","background":"auto","output_format":"png","partial_images":0,)"
            R"("quality":"auto","size":"auto","type":"image_generation"})");

  metadata.ImageGenerationQuality = " high ";
  metadata.ImageGenerationSize = "1024x1536";
  metadata.ImageGenerationBackground = "transparent";
  metadata.ImageGenerationOutputFormat = "webp";
  metadata.ImageGenerationModel = " gpt-image-1 ";
  tool = openAIImageGenerationTool(metadata);
  ASSERT_TRUE(tool) << tool.error().message();
  EXPECT_EQ(tool->dump(),
            R"({"action":"auto","background":"transparent","model":"gpt-image-1",)"
            R"("output_format":"webp","partial_images":0,"quality":"high","size":"1024x1536",)"
            R"("type":"image_generation"})");

  struct Case {
    std::string background;
    std::string format;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {"transparent", "jpeg",
       "transparent OpenAI image backgrounds require png or webp output format"},
      {"clear", "png", R"(unsupported OpenAI image background "clear")"},
      {"opaque", "JPEG", R"(unsupported OpenAI image output format "JPEG")"},
      {"Opaque", "png", R"(unsupported OpenAI image background "Opaque")"},
      {"opaque", "jpeg", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.background + " / " + c.format);
    metadata.ImageGenerationBackground = c.background;
    metadata.ImageGenerationOutputFormat = c.format;
    const auto options = openAIImageGenerationOptions(metadata);
    if (c.error.empty()) {
      EXPECT_TRUE(options);
    } else {
      ASSERT_FALSE(options);
      EXPECT_EQ(options.error().message(), c.error);
      EXPECT_FALSE(openAIImageGenerationTool(metadata));
    }
  }
}

}  // namespace
}  // namespace providers
