#include "virir/internal/networking/zeru/histories_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/go_format.h"
#include "histories/v1/histories_api.pb.h"
#include "schemas/rules/sealing/coding_event_sealing.h"
#include "schemas/rules/sealing/errors.h"
#include "schemas/rules/sealing/history_sealing.h"
#include "testkit/fake_api_server.h"
#include "testkit/text_proto.h"
#include "users/v1/users_api.pb.h"
#include "virir/core/grpc/status_error.h"
#include "virir/internal/entities/serializers/pubsub.h"

namespace zeru {
namespace {

using histories::v1::UpsertHistoryRequest;
using pubsub::v1::CodingThreadEvent;
using pubsub::v1::SessionHistoryItem;
using testkit::FakeApiServer;
using testkit::ParseTextProto;

constexpr std::string_view kUpsert = "/histories.v1.HistoriesAPI/UpsertHistory";
constexpr std::string_view kCreate = "/histories.v1.HistoriesAPI/CreateHistory";
constexpr std::string_view kGetHistory = "/histories.v1.HistoriesAPI/GetHistory";
constexpr std::string_view kStepOutputs = "/histories.v1.HistoriesAPI/GetHistoryStepOutputs";
constexpr std::string_view kEventsPage = "/histories.v1.HistoriesAPI/GetCodingThreadEventsPage";
constexpr std::string_view kEvent = "/histories.v1.HistoriesAPI/GetCodingThreadEvent";
constexpr std::string_view kGetContentEncryption = "/users.v1.UsersAPI/GetContentEncryption";

constexpr std::string_view kHistoryID = "01JHISTORY0000000000000001";
constexpr std::string_view kNoContentKey =
    "this session's content is encrypted, and this process has no content key for it";

users::v1::ContentKeyring TestKeyring(char fill, std::uint32_t epoch = 1) {
  users::v1::ContentKeyring keyring;
  auto* key = keyring.add_keys();
  key->set_epoch(epoch);
  key->set_key(std::string(32, fill));
  return keyring;
}

rules::sealing::Keyring KeyringOf(const users::v1::ContentKeyring& keyring) {
  auto built = NewKeyring(keyring);
  EXPECT_TRUE(built.has_value());
  return built ? std::move(*built) : rules::sealing::Keyring();
}

// The media service as session media sees it: every upload is created at once and its bytes
// arrive.
class FakeMediaStore : public sessionMediaStore {
 public:
  base::Result<MediaUpload> CreateUpload(const base::Context&, std::string_view,
                                         std::string_view mimeType, MediaBytes data,
                                         media::v1::MediaPurpose,
                                         std::string_view historyID) override {
    std::lock_guard lock(mutex_);
    owners_.emplace_back(historyID);
    return MediaUpload("media-" + std::to_string(owners_.size()), std::string(mimeType),
                       std::move(data), media::v1::UploadTarget(),
                       rules::media::UrlPolicy::kHttpsOnly, base::Clock::TimePoint{});
  }
  base::Result<void> DeleteMedia(const base::Context&, std::string_view) override { return {}; }
  base::Result<void> PutUpload(const base::Context&, const MediaUpload&) override { return {}; }

  std::vector<std::string> owners() {
    std::lock_guard lock(mutex_);
    return owners_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> owners_;
};

entities::Time At(std::int64_t seconds) { return entities::Time::FromUnix(seconds); }

entities::SessionHistoryItem ErrorItem(std::string id, std::string message) {
  entities::SessionHistoryItem item;
  item.ID = std::move(id);
  item.EventTime = At(1'700'000'000);
  item.Type = entities::kItemSessionError;
  entities::SessionHistoryItemSessionError details;
  details.ErrorIntent = std::make_shared<entities::SessionErrorIntent>();
  details.ErrorIntent->ErrorMessage = std::move(message);
  item.Details = std::move(details);
  return item;
}

// A user's answer, with an inline image of each given size.
entities::SessionHistoryItem InputItem(std::string id, std::string feedback,
                                       std::vector<std::size_t> images = {}) {
  entities::SessionHistoryItem item;
  item.ID = std::move(id);
  item.EventTime = At(1'700'000'100);
  item.Type = entities::kItemUserInput;
  entities::SessionHistoryItemUserInput details;
  details.InputIntent = std::make_shared<entities::StepUserFeedbackIntent>();
  details.InputIntent->Feedback = std::move(feedback);
  if (!images.empty()) {
    auto content = std::make_shared<entities::MultimodalContent>();
    for (std::size_t i = 0; i < images.size(); ++i) {
      auto attachment = std::make_shared<entities::AttachmentPart>();
      attachment->Kind = entities::ContentKind::kImage;
      attachment->InlineData = std::make_shared<entities::InlineData>();
      attachment->InlineData->Data.assign(images[i], static_cast<std::uint8_t>('a' + i));
      attachment->InlineData->MimeType = "image/png";
      auto part = std::make_shared<entities::ContentPart>();
      part->Attachment = attachment;
      content->Parts.push_back(part);
    }
    details.InputIntent->MultimodalContent = content;
  }
  item.Details = std::move(details);
  return item;
}

entities::SessionHistoryItemRef RefOf(const entities::SessionHistoryItem& item) {
  return {item.ID, item.EventTime};
}

SessionHistoryItem ToProto(const entities::SessionHistoryItem& item) {
  auto converted = serializers::PubSubSerializer().SessionHistoryItemToProto(&item);
  EXPECT_TRUE(converted.has_value() && converted->has_value());
  return converted && *converted ? **converted : SessionHistoryItem();
}

std::vector<std::string> IdsOf(
    const google::protobuf::RepeatedPtrField<SessionHistoryItem>& items) {
  std::vector<std::string> ids;
  for (const auto& item : items) ids.push_back(item.id());
  return ids;
}

class HistoriesServiceTest : public ::testing::Test {
 protected:
  HistoriesServiceTest() {
    RebuildSealing();
    AnswerSavesWithTheirRevision();
  }

  // Content sealing with no keyring and no decisions yet.
  void RebuildSealing() {
    sealing_ = std::make_unique<ContentSealing>(
        server_.Connect(), token_,
        [this](const base::Context&) -> base::Result<std::string> {
          return keyring_.SerializeAsString();
        },
        clock_);
    service_.SetContentSealing(sealing_.get());
  }

  void AccountEncryption(bool enabled) {
    users::v1::GetContentEncryptionResponse response;
    response.mutable_content_encryption()->set_enabled(enabled);
    server_.Reset(kGetContentEncryption);
    server_.Reply(kGetContentEncryption, response);
  }

  void StoredHistorySealed(bool sealed) {
    histories::v1::GetHistoryResponse response;
    response.mutable_history()->set_sealed(sealed);
    server_.Reset(kGetHistory);
    server_.Reply(kGetHistory, response);
  }

  // The server stores every save and answers with the record at the save's revision.
  void AnswerSavesWithTheirRevision() {
    server_.Reset(kUpsert);
    server_.Handle(
        kUpsert, [](const google::protobuf::Message& request, google::protobuf::Message& response) {
          const auto& save = static_cast<const UpsertHistoryRequest&>(request);
          auto& history =
              *static_cast<histories::v1::UpsertHistoryResponse&>(response).mutable_history();
          history.set_id(save.history_id());
          history.set_workflow_id(save.workflow_id());
          history.set_workflow_title(save.workflow_title());
          history.set_workflow_icon_media_id(save.workflow_icon_media_id());
          history.set_revision(save.revision());
          history.mutable_created_at()->set_seconds(1'700'000'000);
          history.mutable_updated_at()->set_seconds(1'700'000'000 + save.revision());
          history.set_kind(save.kind());
          history.set_sealed(save.sealed());
          return grpc::Status::OK;
        });
  }

  UpsertHistoryParams Save(std::uint64_t base, std::vector<entities::SessionHistoryItem> changed) {
    UpsertHistoryParams params;
    params.HistoryID = std::string(kHistoryID);
    params.WorkflowID = "wf-1";
    params.WorkflowTitle = "Release notes";
    params.WorkflowIconMediaID = "icon-1";
    params.Kind = histories::v1::HISTORY_KIND_WORKFLOW;
    params.BaseRevision = base;
    params.Revision = base + 1;
    for (const auto& item : changed) params.ItemRefs.push_back(RefOf(item));
    params.ChangedItems = std::move(changed);
    params.AgentUsername = "virir";
    return params;
  }

  std::vector<UpsertHistoryRequest> Saves() const {
    std::vector<UpsertHistoryRequest> saves;
    for (const auto& call : server_.CallsTo(kUpsert)) {
      saves.push_back(static_cast<const UpsertHistoryRequest&>(*call.request));
    }
    return saves;
  }

  std::size_t Calls(std::string_view path) const { return server_.CallsTo(path).size(); }

  FakeApiServer server_;
  std::shared_ptr<AccessToken> token_ =
      std::make_shared<AccessToken>(std::string(FakeApiServer::kToken));
  std::shared_ptr<const base::Clock> clock_ = std::make_shared<base::ScaledClock>(1000.0);
  users::v1::ContentKeyring keyring_ = TestKeyring('k');
  std::shared_ptr<FakeMediaStore> store_ = std::make_shared<FakeMediaStore>();
  SessionMedia media_{store_, clock_};
  HistoriesService service_{server_.Connect(), token_, nullptr, &media_};
  std::unique_ptr<ContentSealing> sealing_;
  base::Context ctx_{clock_};
};

// --- Workflow saves -----------------------------------------------------------------------------

TEST_F(HistoriesServiceTest, ASealedFirstSaveReachesTheServerSealedAndOpensAgain) {
  AccountEncryption(true);
  UpsertHistoryParams params = Save(
      0, {ErrorItem("item-1", "quota exhausted"), InputItem("item-2", "  Fix the login test \n")});
  params.RemovedItemIDs = {"item-0"};
  params.ForkOrigin = std::make_shared<entities::ForkOrigin>(
      entities::ForkOrigin{"src-history", "checkpoint-item", "src-conversation", "Old title"});
  params.WorkflowSessionMetadata = std::make_shared<entities::WorkflowSessionMetadata>();
  params.WorkflowSessionMetadata->VoiceStreamingEnabled = true;
  params.Ended = true;

  auto stored = service_.UpsertHistory(ctx_, params);
  ASSERT_TRUE(stored.has_value()) << stored.error().message();
  EXPECT_EQ(stored->ID, kHistoryID);
  EXPECT_EQ(stored->Revision, 1u);
  EXPECT_EQ(stored->WorkflowTitle, "Release notes");
  EXPECT_EQ(stored->UpdatedAt, At(1'700'000'001));
  EXPECT_EQ(stored->ForkOrigin, params.ForkOrigin);
  EXPECT_EQ(stored->WorkflowSessionMetadata, params.WorkflowSessionMetadata);

  // A first save follows the account: the stored history is not asked about.
  EXPECT_EQ(Calls(kGetHistory), 0u);
  const auto calls = server_.CallsTo(kUpsert);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].metadata.find("authorization")->second, "Bearer test-token");
  const auto& request = static_cast<const UpsertHistoryRequest&>(*calls[0].request);

  EXPECT_TRUE(request.sealed());
  EXPECT_EQ(request.base_revision(), 0u);
  EXPECT_EQ(request.revision(), 1u);
  EXPECT_TRUE(request.ended());
  EXPECT_EQ(request.virir_username(), "virir");
  EXPECT_EQ(request.kind(), histories::v1::HISTORY_KIND_WORKFLOW);
  EXPECT_EQ(request.history_item_refs_size(), 2);
  EXPECT_EQ(request.history_item_refs(1).id(), "item-2");
  ASSERT_EQ(request.deleted_history_item_ids_size(), 1);
  EXPECT_EQ(request.deleted_history_item_ids(0), "item-0");
  EXPECT_EQ(request.fork_origin().source_history_id(), "src-history");
  EXPECT_EQ(request.fork_origin().checkpoint_session_history_item_id(), "checkpoint-item");
  EXPECT_EQ(request.fork_origin().source_conversation_id(), "src-conversation");
  EXPECT_EQ(request.fork_origin().source_workflow_title(), "Old title");
  EXPECT_TRUE(request.workflow_session_metadata().voice_streaming_enabled());
  EXPECT_FALSE(request.has_direct_coding_metadata());
  EXPECT_EQ(request.coding_thread_event_collections_size(), 0);

  // Items travel sealed, only their ids and times in clear, and open to what was saved.
  const rules::sealing::Keyring keyring = KeyringOf(keyring_);
  ASSERT_EQ(request.history_items_size(), 2);
  for (int i = 0; i < 2; ++i) {
    const SessionHistoryItem& item = request.history_items(i);
    EXPECT_TRUE(item.has_sealed());
    EXPECT_EQ(item.type_case(), SessionHistoryItem::TYPE_NOT_SET);
    auto opened = rules::sealing::OpenHistoryItem(item, kHistoryID, keyring);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    EXPECT_EQ(opened->SerializeAsString(), ToProto(params.ChangedItems[i]).SerializeAsString());
  }
  ASSERT_TRUE(request.has_sealed_summary());
  auto summary = rules::sealing::OpenHistorySummary(kHistoryID, request.sealed_summary(), keyring);
  ASSERT_TRUE(summary.has_value()) << summary.error().message();
  EXPECT_EQ(*summary, "Fix the login test");
}

TEST_F(HistoriesServiceTest, WhoDecidesWhetherASaveIsSealed) {
  const struct {
    std::string name;
    std::uint64_t base;
    bool account;
    bool storedSealed;
    bool sealed;
    std::size_t historyReads;
  } cases[] = {
      {"a first save follows the account", 0, true, false, true, 0},
      {"a first save of an account without encryption", 0, false, true, false, 0},
      {"a later save follows the stored history", 4, false, true, true, 1},
      {"a stored clear history stays clear", 4, true, false, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Reset(kGetHistory);
    const std::size_t readsBefore = Calls(kGetHistory);
    RebuildSealing();
    AccountEncryption(c.account);
    StoredHistorySealed(c.storedSealed);

    auto stored = service_.UpsertHistory(ctx_, Save(c.base, {InputItem("item-9", "go")}));
    ASSERT_TRUE(stored.has_value()) << stored.error().message();
    const UpsertHistoryRequest request = Saves().back();
    EXPECT_EQ(request.sealed(), c.sealed);
    EXPECT_EQ(request.has_sealed_summary(), c.sealed);
    EXPECT_EQ(request.history_items(0).has_sealed(), c.sealed);
    EXPECT_EQ(request.history_items(0).has_user_input(), !c.sealed);
    EXPECT_EQ(Calls(kGetHistory) - readsBefore, c.historyReads);
  }
}

TEST_F(HistoriesServiceTest, WithoutContentSealingNothingIsSealedOrAsked) {
  service_.SetContentSealing(nullptr);
  AccountEncryption(true);
  auto stored = service_.UpsertHistory(ctx_, Save(0, {InputItem("item-1", "hello")}));
  ASSERT_TRUE(stored.has_value()) << stored.error().message();
  EXPECT_FALSE(Saves().back().sealed());
  EXPECT_TRUE(Saves().back().history_items(0).has_user_input());
  EXPECT_EQ(Calls(kGetContentEncryption), 0u);
}

TEST_F(HistoriesServiceTest, ARefusedFirstSaveIsAskedAgainOnlyAfterFailedPrecondition) {
  const struct {
    grpc::StatusCode code;
    std::string text;
    std::size_t accountReads;  // after the refused save and one more
  } cases[] = {
      {grpc::StatusCode::FAILED_PRECONDITION,
       "failed to upsert history: rpc error: code = FailedPrecondition desc = refused", 2},
      {grpc::StatusCode::UNAVAILABLE,
       "failed to upsert history: rpc error: code = Unavailable desc = refused", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RebuildSealing();
    AccountEncryption(true);
    const std::size_t readsBefore = Calls(kGetContentEncryption);
    server_.Reset(kUpsert);
    server_.Fail(kUpsert, c.code, "refused");

    auto refused = service_.UpsertHistory(ctx_, Save(0, {InputItem("item-1", "hello")}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), c.text);
    EXPECT_EQ(core::grpc::CodeOf(refused.error()), c.code);

    // The account has turned encryption off since: only a forgotten decision sees it.
    AccountEncryption(false);
    AnswerSavesWithTheirRevision();
    auto retried = service_.UpsertHistory(ctx_, Save(0, {InputItem("item-1", "hello")}));
    ASSERT_TRUE(retried.has_value()) << retried.error().message();
    EXPECT_EQ(Calls(kGetContentEncryption) - readsBefore, c.accountReads);
    EXPECT_EQ(Saves().back().sealed(), c.accountReads == 1);
  }
}

TEST_F(HistoriesServiceTest, ASealedSaveWithoutUserInputCarriesNoSummary) {
  AccountEncryption(true);
  auto stored = service_.UpsertHistory(
      ctx_, Save(0, {ErrorItem("item-1", "boom"), InputItem("item-2", "   ")}));
  ASSERT_TRUE(stored.has_value()) << stored.error().message();
  EXPECT_TRUE(Saves().back().sealed());
  EXPECT_FALSE(Saves().back().has_sealed_summary());
}

TEST_F(HistoriesServiceTest, AnItemThatCannotBeSealedStopsTheSaveBeforeAnythingIsSent) {
  AccountEncryption(true);
  const std::string badID("item\0two", 8);  // a zero byte cannot be part of a sealing scope
  auto failed = service_.UpsertHistory(
      ctx_, Save(0, {InputItem("item-1", "a"), ErrorItem(badID, "b"), ErrorItem("item-3", "c")}));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(),
            "failed to seal history item " + badID + ": invalid scope part " + base::Quote(badID));
  EXPECT_EQ(Calls(kUpsert), 0u);
}

TEST_F(HistoriesServiceTest, TheNextSaveSendsOnlyTheChangedItems) {
  AccountEncryption(false);
  const auto a = InputItem("item-a", "first");
  const auto b = ErrorItem("item-b", "second");
  const auto c = ErrorItem("item-c", "third");

  auto first = service_.UpsertHistory(ctx_, Save(0, {a, b}));
  ASSERT_TRUE(first.has_value()) << first.error().message();

  UpsertHistoryParams next = Save(first->Revision, {c});
  next.ItemRefs = {RefOf(b), RefOf(c)};
  next.RemovedItemIDs = {"item-a"};
  auto second = service_.UpsertHistory(ctx_, next);
  ASSERT_TRUE(second.has_value()) << second.error().message();
  EXPECT_EQ(second->Revision, 2u);

  const auto saves = Saves();
  ASSERT_EQ(saves.size(), 2u);
  EXPECT_EQ(IdsOf(saves[0].history_items()), (std::vector<std::string>{"item-a", "item-b"}));
  EXPECT_EQ(saves[1].base_revision(), 1u);
  EXPECT_EQ(saves[1].revision(), 2u);
  EXPECT_EQ(IdsOf(saves[1].history_items()), std::vector<std::string>{"item-c"});
  ASSERT_EQ(saves[1].history_item_refs_size(), 2);
  EXPECT_EQ(saves[1].history_item_refs(0).id(), "item-b");
  EXPECT_EQ(saves[1].history_item_refs(0).event_time().seconds(), 1'700'000'000);
  EXPECT_EQ(saves[1].history_item_refs(1).id(), "item-c");
  ASSERT_EQ(saves[1].deleted_history_item_ids_size(), 1);
  EXPECT_EQ(saves[1].deleted_history_item_ids(0), "item-a");
}

TEST_F(HistoriesServiceTest, LargeAttachmentsGoToMediaBeforeTheSave) {
  AccountEncryption(false);
  auto stored =
      service_.UpsertHistory(ctx_, Save(0, {InputItem("item-1", "see", {40 * 1024, 1024})}));
  ASSERT_TRUE(stored.has_value()) << stored.error().message();
  const UpsertHistoryRequest save = Saves().back();
  const auto& parts =
      save.history_items(0).user_input().input_intent().multimodal_content().parts();
  ASSERT_EQ(parts.size(), 2);
  EXPECT_EQ(parts[0].attachment().media_id(), "media-1");
  EXPECT_FALSE(parts[0].attachment().has_inline_data());
  EXPECT_EQ(parts[1].attachment().inline_data().data().size(), 1024u);
  EXPECT_EQ(store_->owners(), std::vector<std::string>{std::string(kHistoryID)});

  // Creating a history stores them under the new history's id, and never seals.
  AccountEncryption(true);
  const std::size_t accountReads = Calls(kGetContentEncryption);
  server_.Reply(kCreate, ParseTextProto<histories::v1::CreateHistoryResponse>(R"pb(
                  history {
                    id: "01JNEW"
                    revision: 0
                    kind: HISTORY_KIND_WORKFLOW
                    created_at { seconds: 5 }
                  }
                )pb"));
  CreateHistoryParams create;
  create.WorkflowID = "wf-1";
  create.HistoryItemID = "01JNEW";
  create.Items = {InputItem("item-1", "see", {50 * 1024})};
  auto created = service_.CreateHistory(ctx_, create);
  ASSERT_TRUE(created.has_value()) << created.error().message();
  EXPECT_EQ(created->ID, "01JNEW");
  EXPECT_EQ(created->Kind, histories::v1::HISTORY_KIND_WORKFLOW);
  EXPECT_EQ(created->CreatedAt, At(5));
  EXPECT_EQ(created->UpdatedAt, At(0));
  const auto request = static_cast<const histories::v1::CreateHistoryRequest&>(
      *server_.CallsTo(kCreate).back().request);
  EXPECT_EQ(request.kind(), histories::v1::HISTORY_KIND_WORKFLOW);
  EXPECT_EQ(request.history_item_id(), "01JNEW");
  EXPECT_TRUE(request.session_history_items(0).has_user_input());
  EXPECT_EQ(request.session_history_items(0)
                .user_input()
                .input_intent()
                .multimodal_content()
                .parts(0)
                .attachment()
                .media_id(),
            "media-2");
  EXPECT_EQ(store_->owners().back(), "01JNEW");
  EXPECT_EQ(Calls(kGetContentEncryption), accountReads);
}

TEST_F(HistoriesServiceTest, SaveErrorsBeforeTheCall) {
  entities::SessionHistoryItem noDetails;
  noDetails.ID = "item-1";
  auto unconvertible = service_.UpsertHistory(ctx_, Save(0, {noDetails}));
  ASSERT_FALSE(unconvertible.has_value());
  EXPECT_EQ(unconvertible.error().message(),
            "failed to serialize changed history items: failed to convert session history item "
            "0: unknown session history item details type: <nil>");

  CreateHistoryParams create;
  create.Items = {noDetails};
  auto notCreated = service_.CreateHistory(ctx_, create);
  ASSERT_FALSE(notCreated.has_value());
  EXPECT_EQ(notCreated.error().message(),
            "failed to serialize session history items: failed to convert session history item 0: "
            "unknown session history item details type: <nil>");

  server_.Fail(kGetContentEncryption, grpc::StatusCode::INTERNAL, "down");
  auto undecided = service_.UpsertHistory(ctx_, Save(0, {InputItem("item-1", "x")}));
  ASSERT_FALSE(undecided.has_value());
  EXPECT_EQ(undecided.error().message(),
            "failed to read the account's content encryption: rpc error: code = Internal desc = "
            "down");
  EXPECT_EQ(Calls(kUpsert), 0u);
}

// --- Reads --------------------------------------------------------------------------------------

TEST_F(HistoriesServiceTest, GetHistoryGivesTheReadableFieldsOnly) {
  server_.Reply(kGetHistory, ParseTextProto<histories::v1::GetHistoryResponse>(R"pb(
                  history {
                    id: "01JHISTORY0000000000000001"
                    workflow_id: "wf-1"
                    workflow_title: "Release notes"
                    workflow_icon_media_id: "icon-1"
                    created_at { seconds: 100 nanos: 5 }
                    updated_at { seconds: 200 }
                    revision: 7
                    kind: HISTORY_KIND_WORKFLOW
                    sealed: true
                    sealed_summary { key_epoch: 1 nonce: "0123456789ab" ciphertext: "xyz" }
                    fork_origin { source_history_id: "src" }
                    workflow_session_metadata { voice_streaming_enabled: true }
                  }
                )pb"));
  auto history = service_.GetHistory(ctx_, std::string(kHistoryID));
  ASSERT_TRUE(history.has_value()) << history.error().message();
  EXPECT_EQ(history->ID, kHistoryID);
  EXPECT_EQ(history->WorkflowID, "wf-1");
  EXPECT_EQ(history->WorkflowTitle, "Release notes");
  EXPECT_EQ(history->WorkflowIconMediaID, "icon-1");
  EXPECT_EQ(history->CreatedAt, entities::Time::FromUnix(100, 5));
  EXPECT_EQ(history->UpdatedAt, At(200));
  EXPECT_EQ(history->Revision, 7u);
  EXPECT_EQ(history->Kind, histories::v1::HISTORY_KIND_WORKFLOW);
  ASSERT_NE(history->WorkflowSessionMetadata, nullptr);
  EXPECT_TRUE(history->WorkflowSessionMetadata->VoiceStreamingEnabled);
  EXPECT_EQ(history->ForkOrigin, nullptr);
  EXPECT_EQ(Calls(kGetContentEncryption), 0u);  // nothing is opened

  server_.Reset(kGetHistory);
  auto empty = service_.GetHistory(ctx_, "none");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->ID, "");
  EXPECT_EQ(empty->CreatedAt, At(0));
  EXPECT_EQ(empty->UpdatedAt, At(0));
  EXPECT_EQ(empty->WorkflowSessionMetadata, nullptr);

  server_.Fail(kGetHistory, grpc::StatusCode::NOT_FOUND, "no history");
  auto missing = service_.GetHistory(ctx_, "none");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(),
            "failed to get history: rpc error: code = NotFound desc = no history");
  EXPECT_EQ(core::grpc::CodeOf(missing.error()), grpc::StatusCode::NOT_FOUND);
}

TEST_F(HistoriesServiceTest, GetHistoryStepOutputsOpensSealedItems) {
  const rules::sealing::Keyring keyring = KeyringOf(keyring_);
  const SessionHistoryItem clear = ToProto(ErrorItem("item-1", "clear one"));
  auto sealed =
      rules::sealing::SealHistoryItem(ToProto(InputItem("item-2", "sealed one")), kHistoryID,
                                      keyring, rules::sealing::NonceSource::Derived());
  ASSERT_TRUE(sealed.has_value());
  histories::v1::GetHistoryStepOutputsResponse answer;
  *answer.add_history_items() = clear;
  *answer.add_history_items() = *sealed;
  answer.set_has_more(true);  // not looked at
  server_.Reply(kStepOutputs, answer);

  auto items = service_.GetHistoryStepOutputs(ctx_, std::string(kHistoryID));
  ASSERT_TRUE(items.has_value()) << items.error().message();
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0].ID, "item-1");
  EXPECT_EQ((*items)[1].Type, entities::kItemUserInput);
  const auto& input = std::get<entities::SessionHistoryItemUserInput>((*items)[1].Details);
  EXPECT_EQ(input.InputIntent->Feedback, "sealed one");
  const auto request = static_cast<const histories::v1::GetHistoryStepOutputsRequest&>(
      *server_.CallsTo(kStepOutputs).back().request);
  EXPECT_EQ(request.history_id(), kHistoryID);
  EXPECT_EQ(request.before_history_item_id(), "");
  EXPECT_EQ(request.limit(), 0u);

  // Without content sealing only clear items can be read.
  service_.SetContentSealing(nullptr);
  auto unopened = service_.GetHistoryStepOutputs(ctx_, std::string(kHistoryID));
  ASSERT_FALSE(unopened.has_value());
  EXPECT_EQ(unopened.error().message(), kNoContentKey);

  server_.Reset(kStepOutputs);
  server_.Fail(kStepOutputs, grpc::StatusCode::UNAVAILABLE, "down");
  auto failed = service_.GetHistoryStepOutputs(ctx_, std::string(kHistoryID));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(),
            "failed to get history step outputs: rpc error: code = Unavailable desc = down");
}

SessionHistoryItem ThreadItem(std::string id, std::string threadID, std::string title) {
  SessionHistoryItem item;
  item.set_id(std::move(id));
  item.mutable_event_time()->set_seconds(10);
  auto* session = item.mutable_coding_thread()->mutable_session();
  session->set_thread_id(std::move(threadID));
  session->set_title(std::move(title));
  return item;
}

TEST_F(HistoriesServiceTest, LoadCodingHistoryFindsTheThreadByItsMetadata) {
  const rules::sealing::Keyring keyring = KeyringOf(keyring_);
  auto sealedThread =
      rules::sealing::SealHistoryItem(ThreadItem("item-4", "thread-3", "sealed"), kHistoryID,
                                      keyring, rules::sealing::NonceSource::Derived());
  ASSERT_TRUE(sealedThread.has_value());
  histories::v1::GetHistoryStepOutputsResponse answer;
  *answer.add_history_items() = ToProto(ErrorItem("item-0", "x"));
  *answer.add_history_items() = ThreadItem("item-1", "thread-1", "earlier");
  *answer.add_history_items() = ThreadItem("item-2", "thread-1", "later");
  *answer.add_history_items() = ThreadItem("thread-2", "another", "named by its id only");
  *answer.add_history_items() = *sealedThread;
  server_.Reply(kStepOutputs, answer);

  const struct {
    std::string thread;
    std::string found;  // item id, or empty for none
  } cases[] = {
      {"thread-1", "item-1"},  // the earlier of two wins
      {"thread-3", "item-4"},  // opened before it is compared
      {"thread-2", ""},        // an item id is not a thread id
      {"THREAD-1", ""},       {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.thread);
    auto item = service_.LoadCodingHistory(ctx_, std::string(kHistoryID), c.thread);
    if (c.found.empty()) {
      ASSERT_FALSE(item.has_value());
      EXPECT_EQ(item.error().message(), "coding session not found in history");
    } else {
      ASSERT_TRUE(item.has_value()) << item.error().message();
      EXPECT_EQ(item->id(), c.found);
      EXPECT_TRUE(item->has_coding_thread());
    }
  }

  server_.Reset(kStepOutputs);
  server_.Fail(kStepOutputs, grpc::StatusCode::PERMISSION_DENIED, "not yours");
  auto failed = service_.LoadCodingHistory(ctx_, std::string(kHistoryID), "thread-1");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "rpc error: code = PermissionDenied desc = not yours");
}

CodingThreadEvent MessageEvent(std::uint64_t sequence, std::string text) {
  CodingThreadEvent event;
  event.set_history_id(std::string(kHistoryID));
  event.set_thread_id("thread-1");
  event.set_event_id("event-" + std::to_string(sequence));
  event.set_sequence(sequence);
  event.set_revision(1);
  event.mutable_message()->set_role(pubsub::v1::CODING_MESSAGE_ROLE_ASSISTANT);
  event.mutable_message()->set_text(std::move(text));
  return event;
}

TEST_F(HistoriesServiceTest, EventsAreOpenedAndAPageWithOneUnreadableEventFails) {
  const rules::sealing::Keyring keyring = KeyringOf(keyring_);
  const rules::sealing::Keyring other = KeyringOf(TestKeyring('o', 2));
  auto seal = [](const CodingThreadEvent& event, const rules::sealing::Keyring& with) {
    auto sealed =
        rules::sealing::SealCodingThreadEvent(event, with, rules::sealing::NonceSource::Derived());
    EXPECT_TRUE(sealed.has_value());
    return sealed ? *sealed : CodingThreadEvent();
  };

  histories::v1::GetCodingThreadEventsPageResponse answer;
  auto* page = answer.mutable_page();
  page->set_history_id(std::string(kHistoryID));
  page->set_thread_id("thread-1");
  page->set_has_more(true);
  page->set_next_before_sequence(1);
  *page->add_events() = MessageEvent(1, "clear");
  *page->add_events() = seal(MessageEvent(2, "sealed"), keyring);
  *page->add_events() = seal(MessageEvent(3, "sealed elsewhere"), keyring);
  server_.Reply(kEventsPage, answer);

  auto opened =
      service_.GetCodingThreadEventsPage(ctx_, std::string(kHistoryID), "thread-1", 4, 20, true);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  ASSERT_EQ(opened->events_size(), 3);
  EXPECT_EQ(opened->events(1).message().text(), "sealed");
  EXPECT_FALSE(opened->events(1).has_sealed());
  EXPECT_EQ(opened->events(2).message().text(), "sealed elsewhere");
  EXPECT_TRUE(opened->has_more());
  EXPECT_EQ(opened->next_before_sequence(), 1u);
  const auto request = static_cast<const histories::v1::GetCodingThreadEventsPageRequest&>(
      *server_.CallsTo(kEventsPage).back().request);
  EXPECT_EQ(request.thread_id(), "thread-1");
  EXPECT_EQ(request.before_sequence(), 4u);
  EXPECT_EQ(request.limit(), 20u);
  EXPECT_TRUE(request.compact_tools());
  EXPECT_EQ(request.min_messages(), 0u);

  // The third event was sealed with a key this keyring does not hold: no page at all.
  *page->mutable_events(2) = seal(MessageEvent(3, "sealed elsewhere"), other);
  server_.Reset(kEventsPage);
  server_.Reply(kEventsPage, answer);
  auto failed =
      service_.GetCodingThreadEventsPage(ctx_, std::string(kHistoryID), "thread-1", 0, 0, false);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().Is(rules::sealing::kKeyNotHeld)) << failed.error().message();
  // Named by its sequence (3), not its id ("event-3").
  EXPECT_EQ(failed.error().message().rfind("open coding event 3: ", 0), 0u)
      << failed.error().message();

  histories::v1::GetCodingThreadEventResponse single;
  *single.mutable_event() = seal(MessageEvent(2, "one event"), keyring);
  server_.Reply(kEvent, single);
  auto event =
      service_.GetCodingThreadEvent(ctx_, std::string(kHistoryID), "thread-1", "event-2", 2);
  ASSERT_TRUE(event.has_value()) << event.error().message();
  EXPECT_EQ(event->message().text(), "one event");
  const auto eventRequest = static_cast<const histories::v1::GetCodingThreadEventRequest&>(
      *server_.CallsTo(kEvent).back().request);
  EXPECT_EQ(eventRequest.event_id(), "event-2");
  EXPECT_EQ(eventRequest.sequence(), 2u);

  server_.Reset(kEvent);
  server_.Fail(kEvent, grpc::StatusCode::NOT_FOUND, "gone");
  auto gone = service_.GetCodingThreadEvent(ctx_, std::string(kHistoryID), "thread-1", "e", 9);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().message(), "rpc error: code = NotFound desc = gone");
}

// --- Coding saves -------------------------------------------------------------------------------

UpsertHistoryRequest CodingSave(std::uint64_t base) {
  UpsertHistoryRequest request;
  request.set_history_id(std::string(kHistoryID));
  request.set_base_revision(base);
  request.set_revision(base + 1);
  request.set_kind(histories::v1::HISTORY_KIND_DIRECT_CODING);
  request.mutable_direct_coding_metadata()->set_thread_id("thread-1");
  request.mutable_direct_coding_metadata()->set_title("Login work");
  *request.add_history_items() = ThreadItem("thread-item", "thread-1", "Login work");
  *request.add_coding_thread_event_collections()->add_events() = MessageEvent(1, "done");
  return request;
}

TEST_F(HistoriesServiceTest, ACodingSaveTravelsSealedAndTheCallersRequestStaysAsItWas) {
  AccountEncryption(true);
  const UpsertHistoryRequest request = CodingSave(0);
  const std::string before = request.SerializeAsString();

  auto stored = service_.SaveCodingHistory(ctx_, request);
  ASSERT_TRUE(stored.has_value()) << stored.error().message();
  EXPECT_EQ(stored->revision(), 1u);
  EXPECT_TRUE(stored->sealed());
  EXPECT_EQ(request.SerializeAsString(), before);

  const UpsertHistoryRequest sent = Saves().back();
  EXPECT_TRUE(sent.sealed());
  EXPECT_TRUE(sent.direct_coding_metadata().title().empty());
  EXPECT_TRUE(sent.direct_coding_metadata().has_sealed_labels());
  EXPECT_TRUE(sent.history_items(0).has_sealed());
  EXPECT_TRUE(sent.coding_thread_event_collections(0).events(0).has_sealed());
  auto summary =
      rules::sealing::OpenHistorySummary(kHistoryID, sent.sealed_summary(), KeyringOf(keyring_));
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(*summary, "Login work");

  // Clear when the account does not seal.
  RebuildSealing();
  AccountEncryption(false);
  ASSERT_TRUE(service_.SaveCodingHistory(ctx_, request).has_value());
  EXPECT_EQ(Saves().back().SerializeAsString(), before);
}

TEST_F(HistoriesServiceTest, ARefusedCodingSaveKeepsItsStatusAndForgetsTheDecision) {
  AccountEncryption(true);
  server_.Reset(kUpsert);
  server_.Fail(kUpsert, grpc::StatusCode::FAILED_PRECONDITION, "stale");
  auto refused = service_.SaveCodingHistory(ctx_, CodingSave(0));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "rpc error: code = FailedPrecondition desc = stale");
  EXPECT_EQ(core::grpc::CodeOf(refused.error()), grpc::StatusCode::FAILED_PRECONDITION);

  AnswerSavesWithTheirRevision();
  ASSERT_TRUE(service_.SaveCodingHistory(ctx_, CodingSave(0)).has_value());
  EXPECT_EQ(Calls(kGetContentEncryption), 2u);

  // A later save of a history that exists asks about the history, not the account.
  StoredHistorySealed(false);
  RebuildSealing();
  ASSERT_TRUE(service_.SaveCodingHistory(ctx_, CodingSave(3)).has_value());
  EXPECT_EQ(Calls(kGetHistory), 1u);
  EXPECT_FALSE(Saves().back().sealed());
}

}  // namespace
}  // namespace zeru
