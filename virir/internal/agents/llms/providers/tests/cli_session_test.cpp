#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "virir/internal/agents/llms/providers/cli_attachments.h"
#include "virir/internal/agents/llms/providers/cli_session.h"

namespace providers {
namespace {

entities::ChatMessage Message(std::string role, std::string text) {
  entities::ChatMessage message;
  message.Role = std::move(role);
  message.Content = std::move(text);
  return message;
}

entities::Ref<entities::MultimodalContent> WithImage(std::string bytes, std::string mime) {
  auto attachment = std::make_shared<entities::AttachmentPart>();
  attachment->Kind = entities::ContentKind::kImage;
  attachment->InlineData = std::make_shared<entities::InlineData>();
  attachment->InlineData->Data.assign(bytes.begin(), bytes.end());
  attachment->InlineData->MimeType = std::move(mime);
  auto part = std::make_shared<entities::ContentPart>();
  part->Attachment = std::move(attachment);
  auto content = std::make_shared<entities::MultimodalContent>();
  content->Parts.push_back(std::move(part));
  return content;
}

// Text blocks only, attachments as a marker block: enough to see what a turn sends.
base::Result<void> TextBlocks(nlohmann::json& blocks, std::string_view text,
                              const entities::MultimodalContent* content) {
  if (!base::IsBlank(text)) blocks.push_back({{"type", "text"}, {"text", text}});
  for (const auto& attachment : entities::MultimodalContent::Attachments(content)) {
    blocks.push_back({{"type", "image"}, {"bytes", attachment->InlineData->Data.size()}});
  }
  return {};
}

std::vector<std::string> Texts(const nlohmann::json& blocks) {
  std::vector<std::string> out;
  for (const nlohmann::json& block : blocks) {
    out.push_back(block.value("text", "<" + block.value("type", "") + ">"));
  }
  return out;
}

TEST(CLISessionTest, FingerprintsAndLaunchKey) {
  const auto image = WithImage("png", "image/png");
  EXPECT_EQ(messageHash("user", "hi", nullptr), messageHash("user", "hi", nullptr));
  EXPECT_EQ(messageHash("user", "hi", image.get()).size(), 64u);
  for (const Fingerprint& other :
       {messageHash("virir", "hi", nullptr), messageHash("user", "hi ", nullptr),
        messageHash("user", "hi", image.get()),
        messageHash("user", "hi", WithImage("gif", "image/png").get())}) {
    EXPECT_NE(other, messageHash("user", "hi", nullptr));
  }
  EXPECT_EQ(cliLaunchKey({"opus", "/w", "", cliFlag(true)}), std::string("opus\0/w\0\0true", 13));
  EXPECT_NE(cliLaunchKey({"a", "b"}), cliLaunchKey({"a\0b"}));
}

// The caller appends the previous prompt and answer and calls again: only the new prompt goes;
// any other change of the history rebuilds from the full history.
TEST(CLISessionTest, TurnsSendOnlyWhatTheSessionHasNotSeen) {
  CLISessionState state;
  std::vector<entities::ChatMessage> messages = {Message("user", "a"), Message("virir", "b")};
  std::vector<Fingerprint> hashes = CLISessionState::Fingerprints(messages);
  ASSERT_FALSE(state.Continues("key", hashes));  // no session yet: a fresh one starts
  state.set_key("key");
  ASSERT_TRUE(state.Continues("key", hashes));
  auto first = state.BuildInput(messages, hashes, "first", nullptr, TextBlocks, "need text");
  ASSERT_TRUE(first);
  EXPECT_EQ(Texts(*first), (std::vector<std::string>{"Historical Direri message (user):", "a",
                                                     "Historical Direri message (virir):", "b",
                                                     "Current Direri turn:", "first"}));
  state.Succeeded(hashes, "first", nullptr, "answer");

  messages.push_back(Message("user", "first"));
  messages.push_back(Message("virir", "answer"));
  hashes = CLISessionState::Fingerprints(messages);
  ASSERT_TRUE(state.Continues("key", hashes));
  auto second = state.BuildInput(messages, hashes, "second", nullptr, TextBlocks, "need text");
  ASSERT_TRUE(second);
  EXPECT_EQ(Texts(*second), std::vector<std::string>{"second"});
  state.Succeeded(hashes, "second", nullptr, "answer 2");
  EXPECT_EQ(state.pending().size(), 2u);

  // Another key, or a message taken out of the middle: the session does not go on.
  messages.push_back(Message("user", "second"));
  messages.push_back(Message("virir", "answer 2"));
  EXPECT_TRUE(state.Continues("key", CLISessionState::Fingerprints(messages)));
  EXPECT_FALSE(state.Continues("other", CLISessionState::Fingerprints(messages)));
  messages.erase(messages.begin() + 1);
  EXPECT_FALSE(state.Continues("key", CLISessionState::Fingerprints(messages)));

  // Rebuilt: every message is historical again.
  state.Clear();
  hashes = CLISessionState::Fingerprints(messages);
  auto rebuilt = state.BuildInput(messages, hashes, "third", nullptr, TextBlocks, "need text");
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt->size(), 2 * messages.size() + 2);
  EXPECT_EQ(state.key(), "key");
}

TEST(CLISessionTest, APromptWithNothingToSendFails) {
  CLISessionState state;
  auto blank = state.BuildInput({}, {}, " \n\t", nullptr, TextBlocks, "need text or an image");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().message(), "need text or an image");
  const auto image = WithImage("png", "image/png");
  auto only_image = state.BuildInput({}, {}, " ", image.get(), TextBlocks, "need text");
  ASSERT_TRUE(only_image);
  EXPECT_EQ(Texts(*only_image), std::vector<std::string>{"<image>"});
}

TEST(CLIAttachmentsTest, ImageLimitsAndTypes) {
  const CLIImageTexts texts{"image must be between 1 byte and 5 MiB", "unsupported image type"};
  struct Case {
    std::size_t size;
    std::string mime;
    std::string error;
  } cases[] = {
      {5 << 20, "image/webp", ""},
      {(5 << 20) + 1, "image/png", "image must be between 1 byte and 5 MiB"},
      {0, "image/png", "image must be between 1 byte and 5 MiB"},
      {1, "image/gif", ""},
      {1, "image/jpeg", ""},
      {1, "image/PNG", "unsupported image type \"image/PNG\""},
      {1, "application/pdf", "unsupported image type \"application/pdf\""},
  };
  for (const Case& c : cases) {
    base::Result<void> checked =
        cliCheckImage(CLIAttachmentBytes{std::string(c.size, 'x'), c.mime}, 5 << 20, texts);
    EXPECT_EQ(checked ? "" : checked.error().message(), c.error) << c.size << " " << c.mime;
  }
}

TEST(CLIAttachmentsTest, BytesComeInlineOrNotAtAll) {
  const CLIAttachmentTexts texts{"X requires uploaded or inline images", "resolve X image"};
  entities::AttachmentPart inline_part = *WithImage("abc", "")->Parts[0]->Attachment;
  inline_part.MimeType = "image/png";
  auto bytes = cliAttachmentBytes(base::Context(), inline_part, nullptr, texts);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->bytes, "abc");
  EXPECT_EQ(bytes->mime_type, "image/png");

  entities::AttachmentPart stored;
  stored.MediaID = "m1";
  auto missing = cliAttachmentBytes(base::Context(), stored, nullptr, texts);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "X requires uploaded or inline images");
}

}  // namespace
}  // namespace providers
