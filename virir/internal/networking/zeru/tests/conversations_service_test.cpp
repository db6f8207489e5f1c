#include "virir/internal/networking/zeru/conversations_service.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "llm/v1/llm_api.pb.h"
#include "schemas/rules/sealing/context_message_sealing.h"
#include "testkit/fake_api_server.h"
#include "users/v1/users_api.pb.h"
#include "virir/core/grpc/status_error.h"

namespace zeru {
namespace {

using llm::v1::LLMChatMessage;
using llm::v1::SaveConversationContextRequest;
using testkit::FakeApiServer;

constexpr std::string_view kSave = "/llm.v1.LLMConversationAPI/SaveConversationContext";
constexpr std::string_view kCreate = "/llm.v1.LLMConversationAPI/CreatePreviousMessages";
constexpr std::string_view kGet = "/llm.v1.LLMConversationAPI/GetPreviousMessages";
constexpr std::string_view kGetContentEncryption = "/users.v1.UsersAPI/GetContentEncryption";
constexpr std::string_view kNoContentKey =
    "this session's content is encrypted, and this process has no content key for it";

using Spans = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The server's side of context logs: append-only logs by context id, refusing an append that
// does not start at the log's end, and conversations resolved from their spans.
class FakeContextLogs {
 public:
  void Serve(FakeApiServer& server) {
    ServeAppends(server);
    ServeLists(server);
  }

  void ServeAppends(FakeApiServer& server) {
    server.Handle(kSave, [this](const google::protobuf::Message& request,
                                google::protobuf::Message& response) {
      return Save(static_cast<const SaveConversationContextRequest&>(request),
                  static_cast<llm::v1::SaveConversationContextResponse&>(response));
    });
  }

  void ServeLists(FakeApiServer& server) {
    server.Handle(
        kCreate, [this](const google::protobuf::Message& request, google::protobuf::Message&) {
          const auto& create = static_cast<const llm::v1::CreatePreviousMessagesRequest&>(request);
          std::lock_guard lock(mutex_);
          auto& conversation = conversations_[create.conversation_id()];
          conversation.assign(create.previous_messages().begin(), create.previous_messages().end());
          return grpc::Status::OK;
        });
    server.Handle(kGet, [this](const google::protobuf::Message& request,
                               google::protobuf::Message& response) {
      const auto& get = static_cast<const llm::v1::GetPreviousMessagesRequest&>(request);
      auto& page = static_cast<llm::v1::GetPreviousMessagesResponse&>(response);
      std::lock_guard lock(mutex_);
      const auto& conversation = conversations_[get.conversation_id()];
      for (std::size_t i = get.offset();
           i < conversation.size() && i < std::size_t{get.offset()} + get.limit(); ++i) {
        *page.add_previous_messages() = conversation[i];
      }
      page.set_total_count(static_cast<std::uint32_t>(conversation.size()));
      page.set_has_more(get.offset() + page.previous_messages_size() < conversation.size());
      return grpc::Status::OK;
    });
  }

  // The next append answers a length one more than the log holds.
  void MiscountNextAppend() {
    std::lock_guard lock(mutex_);
    miscount_ = true;
  }

  std::size_t LogLength(const std::string& contextID) {
    std::lock_guard lock(mutex_);
    return logs_[contextID].size();
  }

 private:
  grpc::Status Save(const SaveConversationContextRequest& request,
                    llm::v1::SaveConversationContextResponse& response) {
    std::lock_guard lock(mutex_);
    auto& log = logs_[request.context_id()];
    if (request.append_at() != log.size()) {
      return grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "append_at is not the end");
    }
    log.insert(log.end(), request.messages().begin(), request.messages().end());
    if (!request.conversation_id().empty()) {
      auto& conversation = conversations_[request.conversation_id()];
      conversation.clear();
      for (const auto& span : request.previous_messages()) {
        for (std::uint64_t i = span.start(); i < span.start() + span.count(); ++i) {
          if (i >= log.size()) return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "span");
          conversation.push_back(log[i]);
        }
      }
    }
    response.set_length(log.size() + (miscount_ ? 1 : 0));
    miscount_ = false;
    return grpc::Status::OK;
  }

  std::mutex mutex_;
  std::map<std::string, std::vector<LLMChatMessage>> logs_;
  std::map<std::string, std::vector<LLMChatMessage>> conversations_;
  bool miscount_ = false;
};

entities::LLMChatMessage Message(std::string text, std::string role = "USER") {
  entities::LLMChatMessage message;
  message.Role = std::move(role);
  message.Content = std::move(text);
  message.FormatType = "TEXT";
  return message;
}

// A message of inline images of the given sizes.
entities::LLMChatMessage Images(std::vector<std::size_t> sizes, char seed) {
  entities::LLMChatMessage message = Message("look");
  message.MultimodalContent = std::make_shared<entities::MultimodalContent>();
  for (std::size_t size : sizes) {
    auto attachment = std::make_shared<entities::AttachmentPart>();
    attachment->Kind = entities::ContentKind::kImage;
    attachment->InlineData = std::make_shared<entities::InlineData>();
    attachment->InlineData->Data.assign(size, static_cast<std::uint8_t>(seed++));
    attachment->InlineData->MimeType = "image/png";
    auto part = std::make_shared<entities::ContentPart>();
    part->Attachment = attachment;
    message.MultimodalContent->Parts.push_back(part);
  }
  return message;
}

Spans SpansOf(const SaveConversationContextRequest& request) {
  Spans spans;
  for (const auto& span : request.previous_messages())
    spans.emplace_back(span.start(), span.count());
  return spans;
}

std::vector<std::string> Texts(const google::protobuf::RepeatedPtrField<LLMChatMessage>& messages) {
  std::vector<std::string> texts;
  for (const auto& message : messages) texts.push_back(message.content());
  return texts;
}

std::vector<std::string> Texts(const std::vector<entities::LLMChatMessage>& messages) {
  std::vector<std::string> texts;
  for (const auto& message : messages) texts.push_back(message.Content);
  return texts;
}

class FakeMediaStore : public sessionMediaStore {
 public:
  base::Result<MediaUpload> CreateUpload(const base::Context&, std::string_view,
                                         std::string_view mimeType, MediaBytes data,
                                         media::v1::MediaPurpose, std::string_view) override {
    std::lock_guard lock(mutex_);
    ++uploads_;
    return MediaUpload("media-" + std::to_string(uploads_), std::string(mimeType), std::move(data),
                       media::v1::UploadTarget(), rules::media::UrlPolicy::kHttpsOnly,
                       base::Clock::TimePoint{});
  }
  base::Result<void> DeleteMedia(const base::Context&, std::string_view) override { return {}; }
  base::Result<void> PutUpload(const base::Context&, const MediaUpload&) override { return {}; }

  int uploads() {
    std::lock_guard lock(mutex_);
    return uploads_;
  }

 private:
  std::mutex mutex_;
  int uploads_ = 0;
};

class ConversationsServiceTest : public ::testing::Test {
 protected:
  ConversationsServiceTest() {
    logs_.Serve(server_);
    AccountEncryption(false);
  }

  void AccountEncryption(bool enabled) {
    users::v1::GetContentEncryptionResponse response;
    response.mutable_content_encryption()->set_enabled(enabled);
    server_.Reset(kGetContentEncryption);
    server_.Reply(kGetContentEncryption, response);
  }

  base::Result<void> SaveTexts(const std::string& historyID, const std::string& conversationID,
                               const std::vector<std::string>& texts) {
    std::vector<entities::LLMChatMessage> messages;
    for (const auto& text : texts) messages.push_back(Message(text));
    return service_.SaveContext(ctx_, historyID, conversationID, messages);
  }

  std::vector<SaveConversationContextRequest> Appends() const {
    std::vector<SaveConversationContextRequest> appends;
    for (const auto& call : server_.CallsTo(kSave)) {
      appends.push_back(static_cast<const SaveConversationContextRequest&>(*call.request));
    }
    return appends;
  }

  std::vector<llm::v1::CreatePreviousMessagesRequest> Lists() const {
    std::vector<llm::v1::CreatePreviousMessagesRequest> lists;
    for (const auto& call : server_.CallsTo(kCreate)) {
      lists.push_back(static_cast<const llm::v1::CreatePreviousMessagesRequest&>(*call.request));
    }
    return lists;
  }

  FakeApiServer server_;
  FakeContextLogs logs_;
  std::shared_ptr<AccessToken> token_ =
      std::make_shared<AccessToken>(std::string(FakeApiServer::kToken));
  std::shared_ptr<const base::Clock> clock_ = std::make_shared<base::ScaledClock>(1000.0);
  users::v1::ContentKeyring keyring_ = [] {
    users::v1::ContentKeyring keyring;
    auto* key = keyring.add_keys();
    key->set_epoch(1);
    key->set_key(std::string(32, 'k'));
    return keyring;
  }();
  ContentSealing sealing_{server_.Connect(), token_,
                          [this](const base::Context&) -> base::Result<std::string> {
                            return keyring_.SerializeAsString();
                          },
                          clock_};
  std::shared_ptr<FakeMediaStore> store_ = std::make_shared<FakeMediaStore>();
  SessionMedia media_{store_, clock_};
  ConversationsService service_{server_.Connect(), token_, &sealing_, &media_};
  base::Context ctx_{clock_};
};

// --- The context log ----------------------------------------------------------------------------

TEST_F(ConversationsServiceTest, AnAppendCarriesOnlyWhatTheLogLacks) {
  const struct {
    std::string history;
    std::vector<std::string> conversation;
    std::uint64_t appendAt;
    std::vector<std::string> uploaded;
    Spans spans;
  } saves[] = {
      {"h1", {"A", "B"}, 0, {"A", "B"}, {{0, 2}}},
      {"h1", {"A", "B", "C"}, 2, {"C"}, {{0, 3}}},
      {"h1", {"B", "A"}, 3, {}, {{1, 1}, {0, 1}}},
      {"h2", {"A", "A"}, 0, {"A"}, {{0, 1}, {0, 1}}},  // a log of its own
      {"h1", {"D", "C", "D", "A"}, 3, {"D"}, {{3, 1}, {2, 2}, {0, 1}}},
  };
  std::map<std::string, std::string> contextIDs;
  for (std::size_t i = 0; i < std::size(saves); ++i) {
    const auto& save = saves[i];
    SCOPED_TRACE(i);
    const std::string conversationID = "conv-" + std::to_string(i);
    auto saved = SaveTexts(save.history, conversationID, save.conversation);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();

    const auto appends = Appends();
    ASSERT_EQ(appends.size(), i + 1);
    const SaveConversationContextRequest& append = appends.back();
    EXPECT_EQ(append.history_id(), save.history);
    EXPECT_EQ(append.append_at(), save.appendAt);
    EXPECT_EQ(Texts(append.messages()), save.uploaded);
    EXPECT_EQ(append.conversation_id(), conversationID);
    EXPECT_EQ(SpansOf(append), save.spans);
    EXPECT_EQ(append.context_id().size(), 26u);
    auto [known, inserted] = contextIDs.try_emplace(save.history, append.context_id());
    EXPECT_EQ(known->second, append.context_id());  // one log per history
  }
  EXPECT_NE(contextIDs["h1"], contextIDs["h2"]);
  EXPECT_EQ(Lists().size(), 0u);
  EXPECT_EQ(server_.CallsTo(kSave)[0].metadata.find("authorization")->second, "Bearer test-token");

  // What the spans describe is the conversation as it was saved.
  auto read = service_.GetPreviousMessages(ctx_, "conv-4");
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(Texts(*read), (std::vector<std::string>{"D", "C", "D", "A"}));
  EXPECT_EQ((*read)[0].Role, "USER");
  EXPECT_EQ((*read)[0].FormatType, "TEXT");
}

TEST_F(ConversationsServiceTest, ARefusedAppendStartsANewLogAndIsTriedOnce) {
  ASSERT_TRUE(SaveTexts("h1", "c1", {"A", "B"}).has_value());
  const std::string firstLog = Appends().back().context_id();

  // The server lost the log (or another process wrote to it).
  server_.Reset(kSave);
  server_.Fail(kSave, grpc::StatusCode::FAILED_PRECONDITION, "log gone");
  logs_.ServeAppends(server_);
  auto saved = SaveTexts("h1", "c2", {"A", "B", "C"});
  ASSERT_TRUE(saved.has_value()) << saved.error().message();
  auto appends = Appends();
  ASSERT_EQ(appends.size(), 3u);
  EXPECT_EQ(appends[1].context_id(), firstLog);
  EXPECT_EQ(appends[1].append_at(), 2u);
  EXPECT_NE(appends[2].context_id(), firstLog);
  EXPECT_EQ(appends[2].append_at(), 0u);
  EXPECT_EQ(Texts(appends[2].messages()), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(SpansOf(appends[2]), (Spans{{0, 3}}));

  // The new log goes on from there.
  ASSERT_TRUE(SaveTexts("h1", "c3", {"A", "B", "C", "D"}).has_value());
  EXPECT_EQ(Appends().back().context_id(), appends[2].context_id());
  EXPECT_EQ(Appends().back().append_at(), 3u);

  // A second refusal is the save's error.
  server_.Reset(kSave);
  server_.Fail(kSave, grpc::StatusCode::FAILED_PRECONDITION, "still refused");
  auto refused = SaveTexts("h1", "c4", {"E"});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "rpc error: code = FailedPrecondition desc = still refused");
  EXPECT_EQ(Appends().size(), 6u);
  EXPECT_EQ(Lists().size(), 0u);
}

TEST_F(ConversationsServiceTest, AServerWithoutContextLogsGetsPlainListsFromThenOn) {
  server_.Reset(kSave);
  server_.Fail(kSave, grpc::StatusCode::UNIMPLEMENTED, "unknown method");
  auto saved = SaveTexts("h1", "c1", {"A", "B", "A"});
  ASSERT_TRUE(saved.has_value()) << saved.error().message();
  ASSERT_EQ(Lists().size(), 1u);
  EXPECT_EQ(Lists()[0].conversation_id(), "c1");
  EXPECT_EQ(Texts(Lists()[0].previous_messages()), (std::vector<std::string>{"A", "B", "A"}));

  ASSERT_TRUE(SaveTexts("h2", "c2", {"C"}).has_value());
  EXPECT_EQ(server_.CallsTo(kSave).size(), 1u);
  EXPECT_EQ(Lists().size(), 2u);

  auto read = service_.GetPreviousMessages(ctx_, "c1");
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(Texts(*read), (std::vector<std::string>{"A", "B", "A"}));
}

TEST_F(ConversationsServiceTest, WithoutAHistoryTheWholeListIsStored) {
  ASSERT_TRUE(SaveTexts("", "c1", {"A", "B"}).has_value());
  ASSERT_TRUE(SaveTexts("", "c2", {"A", "B", "C"}).has_value());
  EXPECT_EQ(server_.CallsTo(kSave).size(), 0u);
  ASSERT_EQ(Lists().size(), 2u);
  EXPECT_EQ(Texts(Lists()[1].previous_messages()), (std::vector<std::string>{"A", "B", "C"}));

  server_.Reset(kCreate);
  server_.Fail(kCreate, grpc::StatusCode::INTERNAL, "disk full");
  auto failed = SaveTexts("", "c3", {"A"});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(),
            "failed to create previous messages: rpc error: code = Internal desc = disk full");
}

TEST_F(ConversationsServiceTest, AMiscountedLogIsLeftForANewOne) {
  ASSERT_TRUE(SaveTexts("h1", "c1", {"A", "B", "C"}).has_value());
  const std::string firstLog = Appends().back().context_id();

  logs_.MiscountNextAppend();
  auto failed = SaveTexts("h1", "c2", {"A", "B", "C", "D"});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(),
            "context log " + firstLog + " has 5 messages, expected 4; starting a new log");
  EXPECT_EQ(Appends().size(), 2u);  // no retry

  ASSERT_TRUE(SaveTexts("h1", "c3", {"A", "B", "C", "D"}).has_value());
  const auto next = Appends().back();
  EXPECT_NE(next.context_id(), firstLog);
  EXPECT_EQ(next.append_at(), 0u);
  EXPECT_EQ(next.messages_size(), 4);
}

TEST_F(ConversationsServiceTest, LargeAppendsTravelInBatchesOfAtMostThreeMebibytes) {
  std::vector<std::string> texts;
  for (char c : std::string("ABCD")) texts.push_back(std::string(900 * 1024, c));
  ASSERT_TRUE(SaveTexts("h1", "c1", texts).has_value());
  const auto appends = Appends();
  ASSERT_EQ(appends.size(), 2u);
  EXPECT_EQ(appends[0].append_at(), 0u);
  EXPECT_EQ(appends[0].messages_size(), 3);
  EXPECT_EQ(appends[0].conversation_id(), "");
  EXPECT_EQ(appends[0].previous_messages_size(), 0);
  EXPECT_EQ(appends[1].append_at(), 3u);
  EXPECT_EQ(appends[1].messages_size(), 1);
  EXPECT_EQ(appends[1].conversation_id(), "c1");
  EXPECT_EQ(SpansOf(appends[1]), (Spans{{0, 4}}));
  EXPECT_EQ(logs_.LogLength(appends[0].context_id()), 4u);
}

// --- Making messages fit ------------------------------------------------------------------------

TEST_F(ConversationsServiceTest, OversizeTextIsCutInTheMiddle) {
  // Two-byte characters, so that a careless cut would split one.
  std::string text;
  while (text.size() < 3 * 1024 * 1024) text += "h\xC3\xA9";
  const std::string head = text.substr(0, 1000);
  const std::string tail = text.substr(text.size() - 1000);
  ASSERT_TRUE(service_.SaveContext(ctx_, "h1", "c1", {Message(text)}).has_value());

  const LLMChatMessage stored = Appends().back().messages(0);
  EXPECT_LE(stored.ByteSizeLong(), ConversationsService::kMaxMessageBytes);
  EXPECT_GT(stored.ByteSizeLong(), ConversationsService::kMaxMessageBytes - 256);
  const std::string& cut = stored.content();
  EXPECT_EQ(cut.substr(0, 1000), head);
  EXPECT_EQ(cut.substr(cut.size() - 1000), tail);
  const std::size_t marker = cut.find(" bytes cut to fit the saved context]\n\n");
  ASSERT_NE(marker, std::string::npos);
  const std::size_t open = cut.rfind("\n\n[", marker);
  ASSERT_NE(open, std::string::npos);
  const std::size_t removed = std::stoull(cut.substr(open + 3, marker - open - 3));
  const std::size_t markerEnd =
      marker + std::string_view(" bytes cut to fit the saved context]\n\n").size();
  EXPECT_EQ(open + (cut.size() - markerEnd) + removed, text.size());
}

TEST_F(ConversationsServiceTest, AttachmentsLeaveTheMessageBeforeItIsStored) {
  // Many small images that together pass 1 MiB all go; a single large one goes, a small one
  // beside it stays.
  std::vector<std::size_t> many(40, 30 * 1024);
  ASSERT_TRUE(
      service_.SaveContext(ctx_, "h1", "c1", {Images(many, 'a'), Images({40 * 1024, 1024}, 'A')})
          .has_value());
  const auto append = Appends().back();
  ASSERT_EQ(append.messages_size(), 2);
  for (const auto& part : append.messages(0).multimodal_content().parts()) {
    EXPECT_FALSE(part.attachment().media_id().empty());
    EXPECT_FALSE(part.attachment().has_inline_data());
  }
  EXPECT_LT(append.messages(0).ByteSizeLong(), 64 * 1024u);
  const auto& parts = append.messages(1).multimodal_content().parts();
  ASSERT_EQ(parts.size(), 2);
  EXPECT_FALSE(parts[0].attachment().media_id().empty());
  EXPECT_EQ(parts[1].attachment().inline_data().data().size(), 1024u);
  EXPECT_EQ(store_->uploads(), 41);
}

TEST_F(ConversationsServiceTest, SealedMessagesAreStoredOnceAndOpenAgain) {
  AccountEncryption(true);
  server_.Fail("/histories.v1.HistoriesAPI/GetHistory", grpc::StatusCode::NOT_FOUND, "new");
  ASSERT_TRUE(SaveTexts("h1", "c1", {"secret A", "secret B"}).has_value());
  const auto first = Appends().back();
  ASSERT_EQ(first.messages_size(), 2);
  for (const auto& message : first.messages()) {
    EXPECT_TRUE(message.has_sealed());
    EXPECT_TRUE(message.content().empty());
  }

  // Sealing the same message again gives the same bytes: nothing new to upload.
  ASSERT_TRUE(SaveTexts("h1", "c2", {"secret B", "secret A", "secret C"}).has_value());
  const auto second = Appends().back();
  EXPECT_EQ(second.messages_size(), 1);
  EXPECT_EQ(SpansOf(second), (Spans{{1, 1}, {0, 1}, {2, 1}}));

  auto read = service_.GetPreviousMessages(ctx_, "c2");
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(Texts(*read), (std::vector<std::string>{"secret B", "secret A", "secret C"}));

  ConversationsService unsealing(server_.Connect(), token_);
  auto unopened = unsealing.GetPreviousMessages(ctx_, "c2");
  ASSERT_FALSE(unopened.has_value());
  EXPECT_EQ(unopened.error().message(), kNoContentKey);
}

TEST_F(ConversationsServiceTest, ErrorsOfTheSealingDecisionStopTheSave) {
  server_.Reset(kGetContentEncryption);
  server_.Fail(kGetContentEncryption, grpc::StatusCode::INTERNAL, "down");
  auto failed = SaveTexts("", "c1", {"A"});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(),
            "failed to read the account's content encryption: rpc error: code = Internal desc = "
            "down");
  EXPECT_EQ(Lists().size(), 0u);
}

// --- Reading back -------------------------------------------------------------------------------

TEST_F(ConversationsServiceTest, ReadingBackPagesTwoHundredAtATime) {
  std::vector<std::string> texts;
  for (int i = 0; i < 450; ++i) texts.push_back("message " + std::to_string(i));
  ASSERT_TRUE(SaveTexts("", "c1", texts).has_value());

  auto read = service_.GetPreviousMessages(ctx_, "c1");
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(Texts(*read), texts);
  const auto calls = server_.CallsTo(kGet);
  ASSERT_EQ(calls.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& request =
        static_cast<const llm::v1::GetPreviousMessagesRequest&>(*calls[i].request);
    EXPECT_EQ(request.conversation_id(), "c1");
    EXPECT_EQ(request.offset(), 200 * i);
    EXPECT_EQ(request.limit(), 200u);
  }
}

TEST_F(ConversationsServiceTest, ReadingBackFailures) {
  llm::v1::GetPreviousMessagesResponse page;
  page.add_previous_messages()->set_content("one");
  page.set_total_count(9);
  page.set_has_more(true);
  llm::v1::GetPreviousMessagesResponse empty;
  empty.set_total_count(9);
  empty.set_has_more(true);
  server_.Reset(kGet);
  server_.Reply(kGet, page);
  server_.Reply(kGet, empty);
  auto stalled = service_.GetPreviousMessages(ctx_, "c1");
  ASSERT_FALSE(stalled.has_value());
  EXPECT_EQ(stalled.error().message(), "failed to get previous messages: empty page at 1 of 9");

  server_.Reset(kGet);
  server_.Fail(kGet, grpc::StatusCode::NOT_FOUND, "no conversation");
  auto missing = service_.GetPreviousMessages(ctx_, "c1");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(),
            "failed to get previous messages: rpc error: code = NotFound desc = no conversation");

  // A sealed message that does not open.
  LLMChatMessage plain;
  plain.set_content("x");
  rules::sealing::Keyring other;
  ASSERT_TRUE(other.Add(1, std::string(32, 'o')).has_value());
  auto sealed =
      rules::sealing::SealContextMessage(plain, other, rules::sealing::NonceSource::Derived());
  ASSERT_TRUE(sealed.has_value());
  llm::v1::GetPreviousMessagesResponse foreign;
  *foreign.add_previous_messages() = *sealed;
  server_.Reset(kGet);
  server_.Reply(kGet, foreign);
  auto unopened = service_.GetPreviousMessages(ctx_, "c1");
  ASSERT_FALSE(unopened.has_value());
  EXPECT_EQ(unopened.error().message().rfind("open a previous message: ", 0), 0u)
      << unopened.error().message();
}

// --- Cutting and batching -----------------------------------------------------------------------

TEST(CutMiddleTest, KeepsHeadAndTailWholeCharactersAndCountsWhatWent) {
  const struct {
    std::string text;
    std::size_t keep;
    std::string cut;
  } cases[] = {
      {"abcdefghij", 4, "ab\n\n[6 bytes cut to fit the saved context]\n\nij"},
      {"abcdefghij", 5, "ab\n\n[5 bytes cut to fit the saved context]\n\nhij"},
      {"abcdefghij", 0, "\n\n[10 bytes cut to fit the saved context]\n\n"},
      {"abcdefghij", 10, "abcdefghij"},
      {"abc", 99, "abc"},
      // "é" is two bytes, "€" three: the head moves back and the tail forward to whole ones.
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 6,
       "\xC3\xA9\n\n[4 bytes cut to fit the saved context]\n\n\xC3\xA9"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 5,
       "\xC3\xA9\n\n[4 bytes cut to fit the saved context]\n\n\xC3\xA9"},
      {"a\xE2\x82\xAC\xE2\x82\xAC"
       "b",
       4, "a\n\n[6 bytes cut to fit the saved context]\n\nb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " keep " + std::to_string(c.keep));
    EXPECT_EQ(cutMiddle(c.text, c.keep), c.cut);
  }
}

TEST(TruncateContextMessageTest, CutsTheLongestTextUntilTheMessageFits) {
  const std::size_t big = 700 * 1024;
  LLMChatMessage message;
  message.set_content(std::string(big, 'c'));
  message.mutable_multimodal_content()->add_parts()->set_text(std::string(big, 'p'));
  message.mutable_multimodal_content()->add_parts()->set_text(std::string(big + 1, 'q'));
  truncateContextMessage(message);
  EXPECT_LE(message.ByteSizeLong(), ConversationsService::kMaxMessageBytes);
  // The longest text went first, whole; then the content, which comes before an equal part.
  EXPECT_EQ(message.multimodal_content().parts(1).text(),
            "\n\n[" + std::to_string(big + 1) + " bytes cut to fit the saved context]\n\n");
  EXPECT_LT(message.content().size(), big);
  EXPECT_NE(message.content().find(" bytes cut to fit the saved context]"), std::string::npos);
  EXPECT_EQ(message.multimodal_content().parts(0).text().size(), big);

  // Without text there is nothing to cut.
  LLMChatMessage attachments;
  for (int i = 0; i < 3; ++i) {
    attachments.mutable_multimodal_content()
        ->add_parts()
        ->mutable_attachment()
        ->mutable_inline_data()
        ->set_data(std::string(500 * 1024, 'x'));
  }
  const std::string before = attachments.SerializeAsString();
  truncateContextMessage(attachments);
  EXPECT_EQ(attachments.SerializeAsString(), before);

  LLMChatMessage small;
  small.set_content("short");
  truncateContextMessage(small);
  EXPECT_EQ(small.content(), "short");
}

TEST(ContextBatchesTest, SplitsBeforeAMessageThatWouldPassTheLimit) {
  constexpr std::size_t MiB = 1024 * 1024;
  const struct {
    std::vector<std::size_t> sizes;
    std::vector<std::size_t> batches;
  } cases[] = {
      {{}, {0}},
      {{10, 20}, {2}},
      {{MiB, MiB, MiB}, {3}},  // exactly 3 MiB fits
      {{MiB, MiB, MiB, 1}, {3, 1}},
      {{5 * MiB}, {1}},  // a larger message travels alone
      {{1, 5 * MiB, 1}, {1, 1, 1}},
      {{2 * MiB, 2 * MiB, MiB}, {1, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(contextBatches(c.sizes), c.batches);
  }
}

}  // namespace
}  // namespace zeru
