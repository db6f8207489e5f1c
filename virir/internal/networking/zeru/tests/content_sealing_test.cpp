#include "virir/internal/networking/zeru/content_sealing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "histories/v1/histories_api.pb.h"
#include "schemas/rules/sealing/coding_event_sealing.h"
#include "schemas/rules/sealing/history_sealing.h"
#include "schemas/rules/sealing/live_sealing.h"
#include "testkit/bytes.h"
#include "testkit/fake_api_server.h"
#include "testkit/text_proto.h"
#include "users/v1/users_api.pb.h"
#include "virir/core/grpc/status_error.h"

namespace zeru {
namespace {

using namespace std::chrono_literals;
using pubsub::v1::ChannelEvent;
using pubsub::v1::CodingThreadEvent;
using pubsub::v1::SessionHistoryItem;
using testkit::FakeApiServer;
using testkit::FromHex;
using testkit::ParseTextProto;

constexpr std::string_view kGetHistory = "/histories.v1.HistoriesAPI/GetHistory";
constexpr std::string_view kGetContentEncryption = "/users.v1.UsersAPI/GetContentEncryption";

// The keys and records below come from the reference sealer of the other programs
// (schemas/rules/sealing/tests/data/make_golden_vectors.py): what they seal, the agent opens.
constexpr std::string_view kGoldenHistoryId = "01JB8Z5N4W3X2Y1V0T9S8R7Q6P";
constexpr std::string_view kGoldenKey1 =
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
constexpr std::string_view kGoldenKey2 =
    "32e4684b88b7927951b63e7860690515aaaa6f876b69a333fec8ac56703faea6";

// "history item, small": a session error, sealed under epoch 2.
constexpr std::string_view kGoldenItemId = "01JB8Z5P0000000000000ITEM1";
constexpr std::string_view kGoldenItemPlaintext =
    "0a1a30314a42385a3550303030303030303030303030304954454d3112080880e9f6b80610055a570a390a0477"
    "662d31121a30314a42385a354e3457335832593156305439533852375136501a156d6f64656c2071756f746120"
    "657868617573746564121a30314a42385a354e345733583259315630543953385237513650";
constexpr std::string_view kGoldenItemNonce = "3c9890b6a6c8b400d62e296d";
constexpr std::string_view kGoldenItemCiphertext =
    "14d51ca3fd4b64634c945ba20c24a550cb217cc7de54bd46c4921fcb28df60ca30d10e42d879c5c54f447de38e"
    "2c8277cc5d943bc9637dedb70cbc24351b1a571ad001907b6cbfdd4f3dc13433f510ea914ea931002e060b01c6"
    "a731bb7715d8d10d854277737ae84e0e78f177e30cc56fb057bd9714487215f41d6271401da349b92ad572a0ec"
    "62a38dda91627ddf";

// "coding event": an assistant message of thread-7f3a, sequence 42, revision 3.
constexpr std::string_view kGoldenEventPlaintext =
    "0a1a30314a42385a354e345733583259315630543953385237513650120b7468726561642d376633611a243562"
    "3063326438652d346636312d346137622d396333642d326531663061396238633764202a28034a260a066d7367"
    "5f303110021a18446f6e653a2074686520746573742069732066697865642e3001";
constexpr std::string_view kGoldenEventNonce = "ac9ea18f1026bc30e6c492ab";
constexpr std::string_view kGoldenEventCiphertext =
    "66c944882d7928c14cbd565c035ad34d83bb3aa25752faa9d5079b32f9fda808c69d6aabafedae463bd343c2ea"
    "b7bd5008d8676b02f4bd3147c824f8d1e096b4c2cb05106cf41a4108fdc8fdc289b8938b2548aeb331205b8bac"
    "b438df43d672e2a3d662ae0cba058a537ed95a37b233b42cdf95b7f94e36c6808155e979695796e7be9a445039"
    "83bd08da";

users::v1::ContentKeyring GoldenKeyring() {
  users::v1::ContentKeyring keyring;
  auto* first = keyring.add_keys();
  first->set_epoch(1);
  first->set_key(FromHex(kGoldenKey1));
  auto* second = keyring.add_keys();
  second->set_epoch(2);
  second->set_key(FromHex(kGoldenKey2));
  return keyring;
}

rules::sealing::Keyring OtherKeyring() {
  rules::sealing::Keyring keyring;
  EXPECT_TRUE(keyring.Add(2, std::string(32, 'x')).has_value());
  return keyring;
}

common::v1::SealedContent GoldenSealed(std::string_view nonce, std::string_view ciphertext) {
  common::v1::SealedContent sealed;
  sealed.set_key_epoch(2);
  sealed.set_nonce(FromHex(nonce));
  sealed.set_ciphertext(FromHex(ciphertext));
  return sealed;
}

// A clock that moves only when the test moves it.
class ManualClock final : public base::Clock {
 public:
  TimePoint Now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  RealTimePoint RealDeadline(TimePoint t) const override {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(t - Now());
  }
  void Advance(Duration d) {
    std::lock_guard lock(mutex_);
    now_ += d;
  }

 private:
  mutable std::mutex mutex_;
  TimePoint now_{std::chrono::hours(1)};
};

class ContentSealingTest : public ::testing::Test {
 protected:
  ContentSealingTest() { Rebuild(); }

  // A new object with no keyring and no decisions.
  void Rebuild() {
    sealing_ = std::make_unique<ContentSealing>(
        server_.Connect(), token_,
        [this](const base::Context& ctx) -> base::Result<std::string> {
          ++keyring_requests_;
          return keyring_answer_(ctx);
        },
        clock_,
        [this](std::string_view line) {
          std::lock_guard lock(warnings_mutex_);
          warnings_.emplace_back(line);
        });
  }

  void AccountEncryption(bool enabled) {
    users::v1::GetContentEncryptionResponse response;
    response.mutable_content_encryption()->set_enabled(enabled);
    server_.Reset(kGetContentEncryption);
    server_.Reply(kGetContentEncryption, response);
  }

  void HistorySealed(bool sealed) {
    histories::v1::GetHistoryResponse response;
    response.mutable_history()->set_sealed(sealed);
    server_.Reset(kGetHistory);
    server_.Reply(kGetHistory, response);
  }

  std::size_t Calls(std::string_view path) const { return server_.CallsTo(path).size(); }

  std::vector<std::string> Warnings() {
    std::lock_guard lock(warnings_mutex_);
    return warnings_;
  }

  FakeApiServer server_;
  std::shared_ptr<AccessToken> token_ =
      std::make_shared<AccessToken>(std::string(FakeApiServer::kToken));
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  std::atomic<int> keyring_requests_{0};
  std::function<base::Result<std::string>(const base::Context&)> keyring_answer_ =
      [](const base::Context&) -> base::Result<std::string> {
    return GoldenKeyring().SerializeAsString();
  };
  std::mutex warnings_mutex_;
  std::vector<std::string> warnings_;
  std::unique_ptr<ContentSealing> sealing_;
  base::Context ctx_;
};

// --- The keyring ------------------------------------------------------------------------------

TEST(NewKeyringTest, BuildsFromTheHandedOverKeysOrNamesTheBrokenEpoch) {
  auto keyring = [](std::vector<std::pair<std::uint32_t, std::size_t>> keys) {
    users::v1::ContentKeyring out;
    for (auto [epoch, length] : keys) {
      auto* key = out.add_keys();
      key->set_epoch(epoch);
      key->set_key(std::string(length, static_cast<char>('a' + epoch)));
    }
    return out;
  };
  auto built = NewKeyring(keyring({{2, 32}, {5, 32}}));
  ASSERT_TRUE(built.has_value()) << built.error().message();
  EXPECT_EQ(built->current_epoch(), 5u);
  EXPECT_NE(built->Find(2), nullptr);

  const std::pair<users::v1::ContentKeyring, std::string> broken[] = {
      {keyring({{1, 32}, {4, 31}}), "invalid content key at epoch 4"},
      {keyring({{0, 32}}), "invalid content key at epoch 0"},
      {keyring({{3, 32}, {3, 32}}), "two content keys at epoch 3"},
      {keyring({}), "keyring holds no content key"},
  };
  for (const auto& [input, text] : broken) {
    auto failed = NewKeyring(input);
    ASSERT_FALSE(failed.has_value()) << text;
    EXPECT_EQ(failed.error().message(), text);
  }
}

TEST_F(ContentSealingTest, ConcurrentFirstUsersShareOneKeyringRequest) {
  std::mutex mutex;
  std::condition_variable cv;
  bool release = false;
  keyring_answer_ = [&](const base::Context&) -> base::Result<std::string> {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return release; });
    return GoldenKeyring().SerializeAsString();
  };
  std::vector<SharedKeyring> got(4);
  std::vector<std::thread> users;
  for (std::size_t i = 0; i < got.size(); ++i) {
    users.emplace_back([&, i] {
      auto keyring = sealing_->keys(ctx_);
      if (keyring) got[i] = *keyring;
    });
  }
  std::this_thread::sleep_for(50ms);  // lets every user reach the keyring
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  cv.notify_all();
  for (auto& user : users) user.join();
  EXPECT_EQ(keyring_requests_, 1);
  for (const SharedKeyring& keyring : got) {
    ASSERT_NE(keyring, nullptr);
    EXPECT_EQ(keyring, got[0]);
    EXPECT_EQ(keyring->current_epoch(), 2u);
  }
}

TEST_F(ContentSealingTest, ARefusedKeyringIsRepeatedForTenSeconds) {
  bool refuse = true;
  keyring_answer_ = [&](const base::Context&) -> base::Result<std::string> {
    if (refuse) return base::Fail("the Mac app refused");
    return GoldenKeyring().SerializeAsString();
  };
  const std::string refusal =
      "this session's content is encrypted, and this Mac has no content key for it; unlock "
      "content encryption in Direri settings: the Mac app refused";

  auto first = sealing_->keys(ctx_);
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error().message(), refusal);

  clock_->Advance(5s);
  auto second = sealing_->keys(ctx_);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().message(), refusal);
  EXPECT_EQ(keyring_requests_, 1);

  clock_->Advance(5s);  // ten seconds on: asked again
  EXPECT_FALSE(sealing_->keys(ctx_).has_value());
  EXPECT_EQ(keyring_requests_, 2);

  refuse = false;
  clock_->Advance(11s);
  auto third = sealing_->keys(ctx_);
  ASSERT_TRUE(third.has_value()) << third.error().message();
  EXPECT_EQ(keyring_requests_, 3);

  clock_->Advance(24h);  // a keyring once obtained is never asked for again
  EXPECT_TRUE(sealing_->keys(ctx_).has_value());
  EXPECT_EQ(keyring_requests_, 3);
}

TEST_F(ContentSealingTest, UnreadableKeyringBytesAreNotRemembered) {
  users::v1::ContentKeyring short_key = GoldenKeyring();
  short_key.mutable_keys(1)->set_key(std::string(31, 'k'));
  const std::pair<std::string, std::string> answers[] = {
      {"\xff\xff\xff", "read the content keys: keyring bytes are not a content keyring"},
      {short_key.SerializeAsString(), "read the content keys: invalid content key at epoch 2"},
  };
  for (const auto& [bytes, text] : answers) {
    keyring_answer_ = [&](const base::Context&) -> base::Result<std::string> { return bytes; };
    const int before = keyring_requests_;
    for (int i = 0; i < 2; ++i) {
      auto keyring = sealing_->keys(ctx_);
      ASSERT_FALSE(keyring.has_value());
      EXPECT_EQ(keyring.error().message(), text);
    }
    EXPECT_EQ(keyring_requests_, before + 2);
  }
}

// --- Decisions --------------------------------------------------------------------------------

TEST_F(ContentSealingTest, AStoredHistorysFlagWinsOverTheAccount) {
  HistorySealed(true);
  AccountEncryption(false);
  auto keyring = sealing_->keysFor(ctx_, "hist-1", false);
  ASSERT_TRUE(keyring.has_value()) << keyring.error().message();
  EXPECT_NE(*keyring, nullptr);
  EXPECT_EQ(Calls(kGetContentEncryption), 0u);

  const auto calls = server_.CallsTo(kGetHistory);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(static_cast<const histories::v1::GetHistoryRequest&>(*calls[0].request).history_id(),
            "hist-1");
  const auto auth = calls[0].metadata.find("authorization");
  ASSERT_NE(auth, calls[0].metadata.end());
  EXPECT_EQ(auth->second, "Bearer " + std::string(FakeApiServer::kToken));

  // A history's decision holds for the life of the process.
  HistorySealed(false);
  clock_->Advance(24h);
  EXPECT_EQ(sealing_->Sealed(ctx_, "hist-1").value_or(false), true);
  EXPECT_EQ(Calls(kGetHistory), 1u);
}

TEST_F(ContentSealingTest, WhereTheDecisionComesFrom) {
  struct Case {
    std::string name;
    std::string history_id;
    bool first_save;
    std::optional<grpc::StatusCode> history_failure;  // else the history's flag: false
    std::optional<grpc::StatusCode> account_failure;  // else the account's setting: on
    bool sealed;
    std::size_t history_calls;
  };
  const Case cases[] = {
      {"first save asks only the account", "hist-1", true, {}, {}, true, 0},
      {"an empty id is the account", "", false, {}, {}, true, 0},
      {"a history unknown to the server follows the account",
       "hist-1",
       false,
       grpc::StatusCode::NOT_FOUND,
       {},
       true,
       1},
      {"a stored clear history stays clear", "hist-1", false, {}, {}, false, 1},
      {"a server without content encryption seals nothing",
       "",
       false,
       {},
       grpc::StatusCode::UNIMPLEMENTED,
       false,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Reset(kGetHistory);
    if (c.history_failure) server_.Fail(kGetHistory, *c.history_failure, "scripted");
    server_.Reset(kGetContentEncryption);
    if (c.account_failure) {
      server_.Fail(kGetContentEncryption, *c.account_failure, "scripted");
    } else {
      AccountEncryption(true);
    }
    Rebuild();
    const std::size_t history_before = Calls(kGetHistory);
    const std::size_t account_before = Calls(kGetContentEncryption);

    auto keyring = sealing_->keysFor(ctx_, c.history_id, c.first_save);
    ASSERT_TRUE(keyring.has_value()) << keyring.error().message();
    EXPECT_EQ(*keyring != nullptr, c.sealed);
    EXPECT_EQ(Calls(kGetHistory) - history_before, c.history_calls);

    // The answer is stored under the id it was asked for.
    EXPECT_EQ(sealing_->Sealed(ctx_, c.history_id).value_or(!c.sealed), c.sealed);
    EXPECT_EQ(Calls(kGetHistory) - history_before, c.history_calls);
    EXPECT_LE(Calls(kGetContentEncryption) - account_before, 1u);
  }
  EXPECT_EQ(keyring_requests_, 3);  // only the sealed cases ask for the keyring
}

TEST_F(ContentSealingTest, FailedQuestionsKeepTheirStatus) {
  server_.Fail(kGetHistory, grpc::StatusCode::PERMISSION_DENIED, "not yours");
  auto history = sealing_->Sealed(ctx_, "hist-9");
  ASSERT_FALSE(history.has_value());
  EXPECT_EQ(history.error().message(),
            "failed to read whether history hist-9 is sealed: rpc error: code = PermissionDenied "
            "desc = not yours");
  EXPECT_EQ(core::grpc::CodeOf(history.error()), grpc::StatusCode::PERMISSION_DENIED);

  server_.Fail(kGetContentEncryption, grpc::StatusCode::UNAVAILABLE, "down");
  auto account = sealing_->keysFor(ctx_, "", false);
  ASSERT_FALSE(account.has_value());
  EXPECT_EQ(account.error().message(),
            "failed to read the account's content encryption: rpc error: code = Unavailable "
            "desc = down");
  EXPECT_EQ(core::grpc::CodeOf(account.error()), grpc::StatusCode::UNAVAILABLE);

  // A failed question is not cached.
  AccountEncryption(false);
  EXPECT_EQ(sealing_->Sealed(ctx_, "").value_or(true), false);
  EXPECT_EQ(keyring_requests_, 0);
}

TEST_F(ContentSealingTest, TheAccountsDecisionHoldsThirtySeconds) {
  AccountEncryption(false);
  EXPECT_EQ(sealing_->Sealed(ctx_, "").value_or(true), false);
  AccountEncryption(true);
  clock_->Advance(30s);  // inclusive: still the cached answer
  EXPECT_EQ(sealing_->Sealed(ctx_, "").value_or(true), false);
  EXPECT_EQ(Calls(kGetContentEncryption), 1u);
  clock_->Advance(1ns);
  EXPECT_EQ(sealing_->Sealed(ctx_, "").value_or(false), true);
  EXPECT_EQ(Calls(kGetContentEncryption), 2u);
}

TEST_F(ContentSealingTest, ARefusedFirstSaveForgetsTheDecision) {
  AccountEncryption(false);
  ASSERT_EQ(sealing_->keysFor(ctx_, "hist-2", true).value_or(nullptr), nullptr);
  EXPECT_EQ(Calls(kGetContentEncryption), 1u);

  const base::Error precondition = core::grpc::StatusError(
      grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "history must be sealed"));
  const base::Error other =
      core::grpc::StatusError(grpc::Status(grpc::StatusCode::INTERNAL, "boom"));
  sealing_->refused("hist-2", false, precondition);  // not a first save
  sealing_->refused("hist-2", true, other);          // another status
  sealing_->refused("hist-2", true, base::Error("no status at all"));
  ASSERT_TRUE(sealing_->keysFor(ctx_, "hist-2", true).has_value());
  EXPECT_EQ(Calls(kGetContentEncryption), 1u);

  AccountEncryption(true);
  sealing_->refused("hist-2", true, precondition.Wrap("failed to upsert history"));
  auto keyring = sealing_->keysFor(ctx_, "hist-2", true);
  ASSERT_TRUE(keyring.has_value());
  EXPECT_NE(*keyring, nullptr);
  EXPECT_EQ(Calls(kGetContentEncryption), 2u);
}

TEST_F(ContentSealingTest, AProcessWithoutContentSealing) {
  auto keyring = keysFor(nullptr, ctx_, "hist-1", false);
  ASSERT_TRUE(keyring.has_value());
  EXPECT_EQ(*keyring, nullptr);
  EXPECT_EQ(Sealed(nullptr, ctx_, "hist-1").value_or(true), false);
  refused(nullptr, "hist-1", true, base::Error("x"));
  auto opening = openingKeys(nullptr, ctx_);
  ASSERT_FALSE(opening.has_value());
  EXPECT_EQ(opening.error().message(),
            "this session's content is encrypted, and this process has no content key for it");

  const auto event = ParseTextProto<ChannelEvent>(R"pb(
    id: "ev-1"
    message {
      from { id: "u-1" }
      step_user_feedback_intent { feedback: "hi" }
    }
  )pb");
  EXPECT_EQ(SealLive(nullptr, ctx_, "hist-1", event)->SerializeAsString(),
            event.SerializeAsString());
  auto delivered = OpenLive(nullptr, ctx_, "hist-1", "me", event);
  ASSERT_TRUE(delivered.has_value());
  EXPECT_EQ(delivered->SerializeAsString(), event.SerializeAsString());
  EXPECT_EQ(server_.Calls().size(), 0u);
}

// --- Reading sealed content back --------------------------------------------------------------

TEST_F(ContentSealingTest, OpensHistoryItemsSealedByTheOtherPrograms) {
  google::protobuf::RepeatedPtrField<SessionHistoryItem> items;
  SessionHistoryItem* clear = items.Add();
  clear->set_id("clear-item");
  clear->mutable_user_input()->mutable_input_intent()->set_feedback("yes");
  SessionHistoryItem* sealed = items.Add();
  sealed->set_id(std::string(kGoldenItemId));
  *sealed->mutable_sealed() = GoldenSealed(kGoldenItemNonce, kGoldenItemCiphertext);

  auto opened = sealing_->openItems(ctx_, kGoldenHistoryId, items);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  ASSERT_EQ(opened->size(), 2);
  EXPECT_EQ(opened->Get(0).SerializeAsString(), clear->SerializeAsString());
  EXPECT_EQ(testkit::ToHex(opened->Get(1).SerializeAsString()), kGoldenItemPlaintext);
  EXPECT_EQ(opened->Get(1).session_error().error_intent().error_message(), "model quota exhausted");

  // Bound to its history: under another history id it does not open.
  auto elsewhere = sealing_->openItems(ctx_, "01JB8Z5N4W3X2Y1V0T9S8R7Q6X", items);
  ASSERT_FALSE(elsewhere.has_value());
  EXPECT_TRUE(elsewhere.error().message().starts_with(
      "open history item 01JB8Z5P0000000000000ITEM1: open sealed content: "))
      << elsewhere.error().message();
  EXPECT_EQ(keyring_requests_, 1);
}

TEST_F(ContentSealingTest, ClearItemsAndEventsNeedNoKeyring) {
  keyring_answer_ = [](const base::Context&) -> base::Result<std::string> {
    return base::Fail("locked");
  };
  std::vector<SessionHistoryItem> items(2);
  items[0].set_id("a");
  items[1].set_id("b");
  auto opened = sealing_->openItems(ctx_, "hist-1", items);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->size(), 2u);
  const auto event = ParseTextProto<CodingThreadEvent>(R"pb(
    history_id: "hist-1"
    thread_id: "t"
    event_id: "e"
    sequence: 3
    message { role: CODING_MESSAGE_ROLE_USER text: "hi" }
  )pb");
  EXPECT_EQ(sealing_->openEvent(ctx_, event)->SerializeAsString(), event.SerializeAsString());
  EXPECT_EQ(keyring_requests_, 0);

  // A sealed one with the keyring refused passes the refusal on as it is.
  items[1].mutable_sealed()->set_key_epoch(2);
  auto refused_items = sealing_->openItems(ctx_, "hist-1", items);
  ASSERT_FALSE(refused_items.has_value());
  EXPECT_TRUE(refused_items.error().message().starts_with("this session's content is encrypted"));
}

TEST_F(ContentSealingTest, OpensCodingEventsSealedByTheOtherPrograms) {
  CodingThreadEvent event;
  event.set_history_id(std::string(kGoldenHistoryId));
  event.set_thread_id("thread-7f3a");
  event.set_event_id("5b0c2d8e-4f61-4a7b-9c3d-2e1f0a9b8c7d");
  event.set_sequence(42);
  event.set_revision(3);
  *event.mutable_sealed() = GoldenSealed(kGoldenEventNonce, kGoldenEventCiphertext);

  auto opened = sealing_->openEvent(ctx_, event);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(testkit::ToHex(opened->SerializeAsString()), kGoldenEventPlaintext);
  EXPECT_EQ(opened->message().text(), "Done: the test is fixed.");

  event.set_revision(4);  // the revision is part of the scope
  auto moved = sealing_->openEvent(ctx_, event);
  ASSERT_FALSE(moved.has_value());
  EXPECT_NE(moved.error().message().find("open sealed content: "), std::string::npos);
}

// --- Saving a coding thread -------------------------------------------------------------------

histories::v1::UpsertHistoryRequest CodingSave(std::string_view title) {
  auto request = ParseTextProto<histories::v1::UpsertHistoryRequest>(R"pb(
    history_id: "01JB8Z5N4W3X2Y1V0T9S8R7Q6P"
    base_revision: 0
    revision: 1
    direct_coding_metadata { thread_id: "thread-7f3a" name: "login-fix" }
    history_items {
      id: "item-1"
      user_input { input_intent { feedback: "go" } }
    }
    coding_thread_event_collections {
      history_id: "01JB8Z5N4W3X2Y1V0T9S8R7Q6P"
      thread_id: "thread-7f3a"
      events {
        history_id: "01JB8Z5N4W3X2Y1V0T9S8R7Q6P"
        thread_id: "thread-7f3a"
        event_id: "e-1"
        sequence: 1
        message { role: CODING_MESSAGE_ROLE_ASSISTANT text: "Ready." }
      }
      events {
        history_id: "01JB8Z5N4W3X2Y1V0T9S8R7Q6P"
        thread_id: "thread-7f3a"
        event_id: "e-2"
        sequence: 2
        message { role: CODING_MESSAGE_ROLE_USER text: "   " }
      }
      events {
        history_id: "01JB8Z5N4W3X2Y1V0T9S8R7Q6P"
        thread_id: "thread-7f3a"
        event_id: "e-3"
        sequence: 3
        message { role: CODING_MESSAGE_ROLE_USER text: "  Fix the login test\n" }
      }
      events {
        history_id: "01JB8Z5N4W3X2Y1V0T9S8R7Q6P"
        thread_id: "thread-7f3a"
        event_id: "e-4"
        sequence: 4
        message { role: CODING_MESSAGE_ROLE_USER text: "and the logout one" }
      }
      events {
        history_id: "01JB8Z5N4W3X2Y1V0T9S8R7Q6P"
        thread_id: "thread-7f3a"
        event_id: "e-5"
        sequence: 5
        tool { tool_name: "bash" output: "ok" }
      }
    }
  )pb");
  request.mutable_direct_coding_metadata()->set_title(std::string(title));
  return request;
}

TEST(SealCodingSaveTest, SealsEverythingAndTheOtherProgramsOpenIt) {
  auto keyring = NewKeyring(GoldenKeyring());
  ASSERT_TRUE(keyring.has_value());
  const struct {
    std::string title;
    std::string summary;
  } cases[] = {
      {"Login work", "Login work"},
      {"", "Fix the login test"},  // no title: the first non-blank user message
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const histories::v1::UpsertHistoryRequest request = CodingSave(c.title);
    const std::string before = request.SerializeAsString();
    auto sealed = sealCodingSave(*keyring, request);
    ASSERT_TRUE(sealed.has_value()) << sealed.error().message();
    EXPECT_EQ(request.SerializeAsString(), before);  // the caller's request is untouched

    EXPECT_TRUE(sealed->sealed());
    EXPECT_EQ(sealed->revision(), 1u);
    const std::string history_id = request.history_id();

    const auto& labels = sealed->direct_coding_metadata();
    EXPECT_TRUE(labels.title().empty());
    EXPECT_TRUE(labels.name().empty());
    EXPECT_EQ(labels.thread_id(), "thread-7f3a");
    auto labels_opened = rules::sealing::OpenCodingLabels(labels, history_id, *keyring);
    ASSERT_TRUE(labels_opened.has_value());
    EXPECT_EQ(labels_opened->title(), c.title);
    EXPECT_EQ(labels_opened->name(), "login-fix");

    ASSERT_EQ(sealed->history_items_size(), 1);
    EXPECT_FALSE(sealed->history_items(0).has_user_input());
    auto item = rules::sealing::OpenHistoryItem(sealed->history_items(0), history_id, *keyring);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->SerializeAsString(), request.history_items(0).SerializeAsString());

    const auto& events = sealed->coding_thread_event_collections(0).events();
    ASSERT_EQ(events.size(), 5);
    for (int i = 0; i < events.size(); ++i) {
      EXPECT_TRUE(events[i].has_sealed());
      EXPECT_EQ(events[i].event_case(), CodingThreadEvent::EVENT_NOT_SET);
      auto event = rules::sealing::OpenCodingThreadEvent(events[i], *keyring);
      ASSERT_TRUE(event.has_value());
      EXPECT_EQ(event->SerializeAsString(),
                request.coding_thread_event_collections(0).events(i).SerializeAsString());
    }
    EXPECT_TRUE(events[4].has_sealed_details());

    ASSERT_TRUE(sealed->has_sealed_summary());
    auto summary =
        rules::sealing::OpenHistorySummary(history_id, sealed->sealed_summary(), *keyring);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(*summary, c.summary);
  }
}

TEST(SealCodingSaveTest, NoSummaryWithoutATitleOrUserMessageAndErrorsNameTheRecord) {
  auto keyring = NewKeyring(GoldenKeyring());
  ASSERT_TRUE(keyring.has_value());
  histories::v1::UpsertHistoryRequest request = CodingSave("   ");
  request.mutable_coding_thread_event_collections(0)->mutable_events()->DeleteSubrange(1, 3);
  request.mutable_sealed_summary()->set_key_epoch(9);  // a stale one is not kept
  auto sealed = sealCodingSave(*keyring, request);
  ASSERT_TRUE(sealed.has_value()) << sealed.error().message();
  EXPECT_FALSE(sealed->has_sealed_summary());

  histories::v1::UpsertHistoryRequest no_item_id = CodingSave("t");
  no_item_id.mutable_history_items(0)->clear_id();
  auto item_failed = sealCodingSave(*keyring, no_item_id);
  ASSERT_FALSE(item_failed.has_value());
  EXPECT_EQ(item_failed.error().message(), "seal history item : invalid scope part \"\"");

  histories::v1::UpsertHistoryRequest no_event_id = CodingSave("t");
  no_event_id.mutable_coding_thread_event_collections(0)->mutable_events(2)->clear_event_id();
  auto event_failed = sealCodingSave(*keyring, no_event_id);
  ASSERT_FALSE(event_failed.has_value());
  EXPECT_EQ(event_failed.error().message(), "seal coding event 3: invalid scope part \"\"");

  histories::v1::UpsertHistoryRequest no_history_id = CodingSave("t");
  no_history_id.clear_history_id();
  auto labels_failed = sealCodingSave(*keyring, no_history_id);
  ASSERT_FALSE(labels_failed.has_value());
  EXPECT_EQ(labels_failed.error().message(),
            "seal the coding session's labels: invalid scope part \"\"");
}

TEST(FirstUserInputTest, TakesTheFirstNonBlankFeedbackTrimmed) {
  std::vector<SessionHistoryItem> items(4);
  items[0].mutable_step_start();
  items[1].mutable_user_input()->mutable_input_intent()->set_feedback(" \t\n");
  items[2].mutable_user_input()->mutable_input_intent()->set_feedback("  Plan the trip \n");
  items[3].mutable_user_input()->mutable_input_intent()->set_feedback("later");
  EXPECT_EQ(firstUserInput(items), "Plan the trip");
  items.resize(2);
  EXPECT_EQ(firstUserInput(items), "");
  google::protobuf::RepeatedPtrField<SessionHistoryItem> field;
  *field.Add() = items[1];
  field.Add()->mutable_user_input()->mutable_input_intent()->set_feedback("yes");
  EXPECT_EQ(firstUserInput(field), "yes");
}

// --- The token socket's calls -----------------------------------------------------------------

TEST_F(ContentSealingTest, TheTokenSocketSealsEvenWhenTheAccountDoesNot) {
  AccountEncryption(false);
  const auto event = ParseTextProto<ChannelEvent>(R"pb(
    id: "ev-1"
    message {
      from { id: "cli-1" }
      step_user_feedback_intent { feedback: "hi" }
    }
  )pb");
  auto sealed = sealing_->Seal(ctx_, [&](const rules::sealing::Keyring& keyring) {
    return rules::sealing::SealChannelEvent(event, keyring, rules::sealing::NonceSource::Derived());
  });
  ASSERT_TRUE(sealed.has_value()) << sealed.error().message();
  EXPECT_TRUE(sealed->message().has_sealed());
  EXPECT_EQ(Calls(kGetContentEncryption), 0u);

  auto opened = sealing_->Open(ctx_, [&](const rules::sealing::Keyring& keyring) {
    return rules::sealing::OpenChannelEvent(*sealed, keyring);
  });
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->message().step_user_feedback_intent().feedback(), "hi");

  keyring_answer_ = [](const base::Context&) -> base::Result<std::string> {
    return base::Fail("locked");
  };
  Rebuild();
  bool applied = false;
  auto refused_open = sealing_->Open(ctx_, [&](const rules::sealing::Keyring&) {
    applied = true;
    return base::Result<int>(1);
  });
  ASSERT_FALSE(refused_open.has_value());
  EXPECT_FALSE(applied);
}

// --- The live channel -------------------------------------------------------------------------

ChannelEvent Message(std::string_view from, std::string_view intent_text) {
  auto event = ParseTextProto<ChannelEvent>(std::string(intent_text));
  event.mutable_message()->mutable_from()->set_id(std::string(from));
  if (event.id().empty()) event.set_id("ev-" + std::string(from));
  return event;
}

const std::string kStep = R"pb(message { step_user_feedback_intent { feedback: "secret" } })pb";
const std::string kTerminate = R"pb(message { terminate_session_intent { history_id: "h" } })pb";

TEST_F(ContentSealingTest, PublishesSealedWhenTheSessionSeals) {
  server_.Fail(kGetHistory, grpc::StatusCode::NOT_FOUND, "no such history");
  AccountEncryption(true);
  const ChannelEvent step = Message("me", kStep);
  auto sealed = sealing_->SealLive(ctx_, "hist-1", step);
  ASSERT_TRUE(sealed.has_value()) << sealed.error().message();
  EXPECT_TRUE(sealed->message().has_sealed());
  EXPECT_EQ(sealed->message().intent_case(), pubsub::v1::ChannelMessage::INTENT_NOT_SET);
  auto keyring = NewKeyring(GoldenKeyring());
  auto opened = rules::sealing::OpenChannelEvent(*sealed, *keyring);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->SerializeAsString(), step.SerializeAsString());

  // Always-clear intents and join events go out as they are, without a question.
  const std::size_t calls = server_.Calls().size();
  const ChannelEvent terminate = Message("me", kTerminate);
  EXPECT_EQ(sealing_->SealLive(ctx_, "hist-2", terminate)->SerializeAsString(),
            terminate.SerializeAsString());
  ChannelEvent join;
  join.set_id("join-1");
  join.mutable_join_channel_event()->set_user_id("me");
  EXPECT_EQ(sealing_->SealLive(ctx_, "hist-2", join)->SerializeAsString(),
            join.SerializeAsString());
  EXPECT_EQ(server_.Calls().size(), calls);

  // A clear session publishes in clear; a failed question fails the publish.
  HistorySealed(false);
  EXPECT_EQ(sealing_->SealLive(ctx_, "hist-3", step)->SerializeAsString(),
            step.SerializeAsString());
  server_.Reset(kGetHistory);
  server_.Fail(kGetHistory, grpc::StatusCode::INTERNAL, "boom");
  auto failed = sealing_->SealLive(ctx_, "hist-4", step);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().message().starts_with("failed to read whether history hist-4"));
}

TEST_F(ContentSealingTest, DeliversWhatASealedSessionMayReceive) {
  HistorySealed(true);
  auto keyring = NewKeyring(GoldenKeyring());
  ASSERT_TRUE(keyring.has_value());
  auto seal = [&](const ChannelEvent& event, const rules::sealing::Keyring& with) {
    auto sealed =
        rules::sealing::SealChannelEvent(event, with, rules::sealing::NonceSource::Derived());
    EXPECT_TRUE(sealed.has_value());
    return sealed.value_or(event);
  };
  const ChannelEvent peer_step = Message("peer", kStep);

  // A sealed message from a peer opens.
  auto opened = sealing_->OpenLive(ctx_, "hist-1", "me", seal(peer_step, *keyring));
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->SerializeAsString(), peer_step.SerializeAsString());

  // Join events and always-clear intents pass in clear.
  ChannelEvent join;
  join.mutable_join_channel_event()->set_user_id("peer");
  EXPECT_TRUE(sealing_->OpenLive(ctx_, "hist-1", "me", join).has_value());
  EXPECT_TRUE(sealing_->OpenLive(ctx_, "hist-1", "me", Message("peer", kTerminate)).has_value());

  // Clear step messages are dropped, with one warning for the first.
  EXPECT_FALSE(sealing_->OpenLive(ctx_, "hist-1", "me", peer_step).has_value());
  EXPECT_FALSE(sealing_->OpenLive(ctx_, "hist-1", "me", Message("other", kStep)).has_value());

  // A sealed message that does not open is dropped, with one warning for the first.
  EXPECT_FALSE(
      sealing_->OpenLive(ctx_, "hist-1", "me", seal(peer_step, OtherKeyring())).has_value());
  EXPECT_FALSE(
      sealing_->OpenLive(ctx_, "hist-1", "me", seal(peer_step, OtherKeyring())).has_value());

  const auto warnings = Warnings();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0],
            "Skipping the channel messages that reach this sealed session unsealed (first from "
            "peer): the message is not sealed\n");
  EXPECT_TRUE(warnings[1].starts_with(
      "Skipping the sealed channel messages this process cannot open: open sealed content: "))
      << warnings[1];
  EXPECT_TRUE(warnings[1].ends_with("\n"));
  EXPECT_EQ(Calls(kGetHistory), 1u);
}

TEST_F(ContentSealingTest, APeersTextInAWarningStaysOnItsLine) {
  // Warnings go to standard error, read together with the credential channel's output.
  HistorySealed(true);
  EXPECT_FALSE(sealing_
                   ->OpenLive(ctx_, "hist-1", "me",
                              Message("p\n@@direri-credential-request direriAccessToken", kStep))
                   .has_value());
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_EQ(Warnings()[0],
            "Skipping the channel messages that reach this sealed session unsealed (first from "
            "p\uFFFD@@direri-credential-request direriAccessToken): the message is not sealed\n");
}

TEST_F(ContentSealingTest, ASenderIdClaimingToBeThisAgentEarnsNoExemption) {
  HistorySealed(true);
  auto keyring = NewKeyring(GoldenKeyring());
  ASSERT_TRUE(keyring.has_value());
  const ChannelEvent own_step = Message("me", kStep);

  // The agent's own echo was sealed with its keyring, and opens like any other.
  auto echo = sealing_->SealLive(ctx_, "hist-1", own_step);
  ASSERT_TRUE(echo.has_value() && echo->message().has_sealed());
  auto opened = sealing_->OpenLive(ctx_, "hist-1", "me", *echo);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->SerializeAsString(), own_step.SerializeAsString());

  // An unsealed message claiming the agent's id is held to the sealed-session rule.
  EXPECT_FALSE(sealing_->OpenLive(ctx_, "hist-1", "me", own_step).has_value());

  // A sealed message claiming the agent's id that does not open is not delivered either.
  auto forged = rules::sealing::SealChannelEvent(own_step, OtherKeyring(),
                                                 rules::sealing::NonceSource::Derived());
  ASSERT_TRUE(forged.has_value());
  EXPECT_FALSE(sealing_->OpenLive(ctx_, "hist-1", "me", *forged).has_value());

  // In a clear session the agent's own clear messages come back as they are.
  HistorySealed(false);
  EXPECT_TRUE(sealing_->OpenLive(ctx_, "hist-clear", "me", own_step).has_value());
  ASSERT_EQ(Warnings().size(), 2u);
  EXPECT_EQ(Warnings()[0],
            "Skipping the channel messages that reach this sealed session unsealed (first from "
            "me): the message is not sealed\n");
}

TEST_F(ContentSealingTest, DropsWhatItCannotJudge) {
  keyring_answer_ = [](const base::Context&) -> base::Result<std::string> {
    return base::Fail("locked");
  };
  auto keyring = NewKeyring(GoldenKeyring());
  auto sealed = rules::sealing::SealChannelEvent(Message("peer", kStep), *keyring,
                                                 rules::sealing::NonceSource::Derived());
  ASSERT_TRUE(sealed.has_value());
  EXPECT_FALSE(sealing_->OpenLive(ctx_, "hist-1", "me", *sealed).has_value());

  server_.Fail(kGetHistory, grpc::StatusCode::UNAVAILABLE, "down");
  EXPECT_FALSE(sealing_->OpenLive(ctx_, "hist-1", "me", Message("peer", kStep)).has_value());

  const auto warnings = Warnings();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0],
            "Skipping the sealed channel messages this process cannot open: this session's "
            "content is encrypted, and this Mac has no content key for it; unlock content "
            "encryption in Direri settings: locked\n");
  EXPECT_EQ(warnings[1],
            "Skipping the channel messages that reach this sealed session unsealed (first from "
            "peer): cannot tell whether the session is sealed: failed to read whether history "
            "hist-1 is sealed: rpc error: code = Unavailable desc = down\n");
}

}  // namespace
}  // namespace zeru
