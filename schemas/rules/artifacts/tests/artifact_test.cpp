#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemas/rules/artifacts/artifact_codec.h"
#include "schemas/rules/artifacts/artifact_replace.h"
#include "schemas/rules/artifacts/artifact_summary.h"
#include "schemas/rules/artifacts/diff_parse.h"
#include "schemas/rules/artifacts/html_page.h"
#include "schemas/rules/artifacts/image_artifact.h"

namespace rules::artifacts {
namespace {

using common::v1::Artifact;

Artifact Page(size_t data_bytes, std::string key = "") {
  Artifact artifact;
  artifact.set_title("Report");
  artifact.set_replace_key(std::move(key));
  auto* html = artifact.mutable_html();
  html->set_template_media_id("tmpl");
  html->set_data_schema("page.v1");
  html->set_summary("one line");
  std::string data = "{\"a\":\"";
  data += std::string(data_bytes - data.size() - 2, 'x') + "\"}";
  html->set_data_json(data);
  return artifact;
}

Artifact Keyed(const std::string& title, const std::string& key) {
  Artifact artifact;
  artifact.set_title(title);
  artifact.set_replace_key(key);
  artifact.mutable_image()->add_images()->set_media_id("m");
  return artifact;
}

TEST(SummaryTest, DiffSummaryKeepsFilesWithoutHunks) {
  Artifact full;
  full.set_title("git diff");
  full.set_replace_key("diff/r/diff");
  *full.mutable_diff() =
      ParsePatch(
          "diff --git a/x b/x\n@@ -1 +1,2 @@\n-a\n+b\n+c\ndiff --git a/y b/y\n"
          "deleted file mode 100644\n--- a/y\n+++ /dev/null\n@@ -1 +0,0 @@\n-z\n")
          .artifact;
  full.mutable_diff()->set_repo("r");
  full.mutable_diff()->mutable_pull_request()->set_number(7);
  ASSERT_TRUE(SentAsSummary(full, ArtifactSource::kOther));

  const Artifact summary = ArtifactSummary(full, "media-1");
  EXPECT_EQ(summary.title(), "git diff");
  EXPECT_EQ(summary.replace_key(), "diff/r/diff");
  EXPECT_EQ(summary.media_id(), "media-1");
  const auto& diff = summary.diff();
  EXPECT_EQ(diff.repo(), "r");
  EXPECT_EQ(diff.pull_request().number(), 7u);
  EXPECT_EQ(diff.additions(), 2u);
  EXPECT_EQ(diff.deletions(), 2u);
  ASSERT_EQ(diff.files_size(), 2);
  EXPECT_EQ(diff.files(0).additions(), 2u);
  EXPECT_EQ(diff.files(1).status(), common::v1::DIFF_FILE_STATUS_DELETED);
  EXPECT_EQ(diff.files(0).hunks_size() + diff.files(1).hunks_size(), 0);

  // The complete artifact goes into the media item and comes back whole.
  const auto bytes = EncodeArtifactForMedia(full);
  ASSERT_TRUE(bytes);
  const auto loaded = DecodeSummarizedArtifact(summary, *bytes);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->diff().files(0).hunks_size(), 1);
}

TEST(SummaryTest, PageDataThreshold) {
  const Artifact whole = Page(kMaxWholePageDataBytes);
  const Artifact over = Page(kMaxWholePageDataBytes + 1);
  ASSERT_EQ(whole.html().data_json().size(), 131072u);
  EXPECT_FALSE(SentAsSummary(whole, ArtifactSource::kOpenArtifact));
  EXPECT_TRUE(SentAsSummary(over, ArtifactSource::kOpenArtifact));
  EXPECT_TRUE(SentAsSummary(over, ArtifactSource::kWorkflowAddonCard));
  EXPECT_FALSE(SentAsSummary(over, ArtifactSource::kCodingThreadCard));
  EXPECT_FALSE(SentAsSummary(over, ArtifactSource::kOther));

  const Artifact summary = ArtifactSummary(over, "media-2");
  EXPECT_EQ(summary.html().data_json(), "");
  EXPECT_EQ(summary.html().template_media_id(), "tmpl");
  EXPECT_EQ(summary.html().summary(), "one line");

  // Other bodies have none in a summary.
  EXPECT_EQ(ArtifactSummary(Keyed("i", "k"), "m").body_case(), Artifact::BODY_NOT_SET);
}

TEST(CodecTest, DecodeAndOpen) {
  const auto garbage = DecodeAttachedArtifact("\xff\xff\xff");
  ASSERT_FALSE(garbage);
  EXPECT_TRUE(garbage.error().message().starts_with("decode artifact: "));

  Artifact no_body;
  no_body.set_title("t");
  const auto empty = DecodeAttachedArtifact(no_body.SerializeAsString());
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().Is(kArtifactHasNoBody));
  EXPECT_EQ(empty.error().message(), "artifact has no body");

  EXPECT_TRUE(DecodeAttachedArtifact(Page(100).SerializeAsString()));

  // A page summary whose media item holds something else is not opened as a page.
  const Artifact summary = ArtifactSummary(Page(100), "m");
  const auto mismatch = DecodeSummarizedArtifact(summary, Keyed("i", "").SerializeAsString());
  ASSERT_FALSE(mismatch);
  EXPECT_TRUE(mismatch.error().Is(kSummaryMismatch));

  EXPECT_TRUE(CheckOpenable(Page(100)));
  const auto image = CheckOpenable(Keyed("i", ""));
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error().message(), "Only diff and html artifacts can be opened");
  EXPECT_EQ(ArtifactUploadFailed(base::Error("timeout")).message(),
            "artifact upload failed: timeout");
}

std::vector<std::string> Titles(const google::protobuf::RepeatedPtrField<Artifact>& list) {
  std::vector<std::string> out;
  for (const auto& artifact : list) out.push_back(artifact.title());
  return out;
}

TEST(ReplaceTest, LaterArtifactTakesTheEarlierOnesPlace) {
  google::protobuf::RepeatedPtrField<Artifact> list;
  AddOrReplaceArtifact(list, Keyed("page 1", "k"));
  AddOrReplaceArtifact(list, Keyed("other", "x"));
  AddOrReplaceArtifact(list, Keyed("page 2", "k"));
  EXPECT_EQ(Titles(list), (std::vector<std::string>{"page 2", "other"}));

  // Empty keys never replace anything.
  for (int i = 0; i < 3; ++i) AddOrReplaceArtifact(list, Keyed("plain", ""));
  EXPECT_EQ(list.size(), 5);

  // Duplicates already in a list collapse into the first one's place.
  google::protobuf::RepeatedPtrField<Artifact> doubled;
  *doubled.Add() = Keyed("a", "k");
  *doubled.Add() = Keyed("b", "");
  *doubled.Add() = Keyed("c", "k");
  AddOrReplaceArtifact(doubled, Keyed("d", "k"));
  EXPECT_EQ(Titles(doubled), (std::vector<std::string>{"d", "b"}));
}

TEST(ReplaceTest, SupersededAndKeys) {
  const std::vector<std::string_view> keys = {"k", "", "x", "k", "", "k"};
  EXPECT_EQ(SupersededArtifacts(keys), (std::vector<bool>{true, false, false, true, false, false}));
  EXPECT_EQ(ChartReplaceKey("revenue"), "chart/revenue");
  EXPECT_EQ(ChartReplaceKey(""), "");
  EXPECT_EQ(SubscriptionUsageReplaceKey("ws-1"), "subscription_usage/ws-1");
  EXPECT_EQ(kThemePreviewReplaceKey, "direri.theme_preview");
}

TEST(HtmlPageTest, DefaultsAndData) {
  EXPECT_EQ(PageTitle("", "templates/weekly.report.html"), "weekly.report");
  EXPECT_EQ(PageTitle("Given", "x.html"), "Given");
  EXPECT_EQ(PageTitle("", ".html"), ".html");
  EXPECT_EQ(PageDataSchema(""), "page.v1");
  EXPECT_EQ(PageDataSchema("direri.theme_seed.v1"), "direri.theme_seed.v1");

  EXPECT_EQ(PageDataJson(std::nullopt).value(), "{}");
  EXPECT_EQ(PageDataJson(" {\"a\": [1, {\"b\": null}]} ").value(), " {\"a\": [1, {\"b\": null}]} ");
  for (std::string_view bad :
       {"[1]", "\"text\"", "3", "", "{", "{\"a\":1} x", "{\"a\":\"\xff\"}"}) {
    const auto result = PageDataJson(bad);
    ASSERT_FALSE(result) << bad;
    EXPECT_EQ(result.error().message(), "the data must be a JSON object");
  }
  // Deep nesting is valid JSON: checked in one pass, without recursion.
  const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_TRUE(PageDataJson(deep));

  std::string big = "{\"a\":\"" + std::string(kMaxPageDataBytes - 8, 'x') + "\"}";
  ASSERT_EQ(big.size(), kMaxPageDataBytes);
  EXPECT_TRUE(PageDataJson(big));
  big.insert(6, "y");
  const auto over = PageDataJson(big);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "the data is over 8388608 bytes (8 MiB)");
}

TEST(HtmlPageTest, Templates) {
  EXPECT_TRUE(CheckHtmlTemplate("t.html", "<p>caf\xc3\xa9</p>"));
  const auto latin = CheckHtmlTemplate("t.html", "<p>caf\xe9</p>");
  ASSERT_FALSE(latin);
  EXPECT_EQ(latin.error().message(), "t.html is not UTF-8 html text");
  const auto big = CheckHtmlTemplate("t.html", std::string(kMaxHtmlTemplateBytes + 1, 'x'));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message(),
            "t.html is 8388609 bytes; an html template is at most 8388608 bytes (8 MiB)");
  EXPECT_TRUE(CheckHtmlTemplate("t.html", std::string(kMaxHtmlTemplateBytes, 'x')));

  EXPECT_EQ(CardWithoutTemplateNotice("Seed \"1\"", "direri.x.v1"),
            "The user doesn't see the card \"Seed \\\"1\\\"\": no template draws `direri.x.v1`.");
  EXPECT_EQ(CardWithoutWorkflowTemplateNotice("Sales", "sales.v1"),
            "The user doesn't see the card \"Sales\": this workflow has no HTML template for "
            "`sales.v1`. Give the numbers in your reply instead.");
}

TEST(ImageArtifactTest, ImagesWithoutMediaIdAreNotWritten) {
  const std::vector<ToolImage> images = {{"m1", "image/png", 10, 20, "first"},
                                         {"", "image/png", 1, 1, "lost"},
                                         {"m2", "image/jpeg", 0, 0, "second"}};
  const auto artifact = ImageArtifactOf(images, "", "caption");
  ASSERT_TRUE(artifact);
  EXPECT_EQ(artifact->title(), "Generated image");
  ASSERT_EQ(artifact->image().images_size(), 2);
  EXPECT_EQ(artifact->image().images(1).media_id(), "m2");
  EXPECT_EQ(artifact->image().images(0).width(), 10u);
  EXPECT_EQ(artifact->image().caption(), "caption");
  EXPECT_EQ(ImageArtifactOf(images, "Plot", "").value().title(), "Plot");
  EXPECT_FALSE(ImageArtifactOf(std::vector<ToolImage>{{"", "image/png", 1, 1, ""}}, "t", ""));
}

}  // namespace
}  // namespace rules::artifacts
