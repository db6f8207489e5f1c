#include "virir/cli/threadcontent/histories.h"

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testkit/fake_api_server.h"
#include "virir/cli/threadcontent/tests/thread_socket.h"
#include "virir/internal/tokenhost/tests/sealed_records.h"

namespace threadcontent {
namespace {

using google::protobuf::util::MessageDifferencer;
using testing::ThreadSocket;
using testing::Warnings;
using namespace tokenhost::testing;
namespace v1 = histories::v1;

constexpr char kGetHistories[] = "/histories.v1.HistoriesAPI/GetHistories";

class HistoriesTest : public ::testing::Test {
 protected:
  Histories Client() {
    Histories::Options options;
    options.warn = warnings_.Sink();
    options.guard = &guard_;  // this test's "process"
    return Histories(
        server_.Connect(),
        std::make_shared<zeru::AccessToken>(std::string(testkit::FakeApiServer::kToken)),
        std::move(options));
  }

  // Ten histories, the 2nd, 5th and 9th sealed.
  v1::GetHistoriesResponse TenHistories() {
    v1::GetHistoriesResponse response;
    for (int i = 0; i < 10; ++i) {
      const std::string id = "H" + std::to_string(i);
      if (i == 1 || i == 4 || i == 8) {
        *response.add_histories() = SealedHistory(id, "summary " + id, keyring_);
      } else {
        auto* history = response.add_histories();
        history->set_id(id);
        history->set_short_summary("clear " + id);
      }
    }
    return response;
  }

  const Keyring keyring_ = TestKeyring();
  testkit::FakeApiServer server_;
  Warnings warnings_;
  OnceGuard guard_;
};

TEST_F(HistoriesTest, OpensTheSealedHistoriesInPlaceWithOneCall) {
  ThreadSocket thread(keyring_);
  const auto sent = TenHistories();
  server_.Reply(kGetHistories, sent);
  auto response = Client().GetHistories(base::Context(), v1::GetHistoriesRequest());
  ASSERT_TRUE(response.has_value()) << response.error().message();

  ASSERT_EQ(thread.opens().size(), 1u);
  EXPECT_EQ(thread.opens()[0].Kind, "history");
  EXPECT_EQ(thread.opens()[0].HistoryID, "");
  EXPECT_EQ(thread.opens()[0].Values.size(), 3u);
  ASSERT_EQ(response->histories_size(), 10);
  for (int i = 0; i < 10; ++i) {
    const auto& history = response->histories(i);
    EXPECT_EQ(history.id(), "H" + std::to_string(i));
    if (i == 1 || i == 4 || i == 8) {
      EXPECT_EQ(history.short_summary(), "summary " + history.id());
      EXPECT_EQ(history.direct_coding_metadata().title(), "summary " + history.id());
    } else {
      EXPECT_TRUE(MessageDifferencer::Equals(history, sent.histories(i)));
    }
  }
  EXPECT_TRUE(warnings_.lines().empty());
  // The call carried the bearer token.
  const auto calls = server_.CallsTo(kGetHistories);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].metadata.find("authorization")->second, "Bearer test-token");
}

TEST_F(HistoriesTest, OutsideAThreadTheRecordsStaySealedWithOneWarningPerProcess) {
  ::unsetenv("DIRERI_TOKEN_SOCKET");
  const auto sent = TenHistories();
  server_.Reply(kGetHistories, sent);
  const Histories client = Client();
  for (int i = 0; i < 3; ++i) {
    auto response = client.GetHistories(base::Context(), v1::GetHistoriesRequest());
    ASSERT_TRUE(response.has_value());
    EXPECT_TRUE(MessageDifferencer::Equals(*response, sent));
  }
  // A second client of the same process shares the guard.
  ASSERT_TRUE(Client().GetHistories(base::Context(), v1::GetHistoriesRequest()).has_value());
  ASSERT_EQ(warnings_.lines().size(), 1u);
  EXPECT_EQ(warnings_.lines()[0],
            "This account's sessions are end-to-end encrypted, and what was read of them stays "
            "sealed: only a command run in a Direri coding thread, on a Mac that holds the "
            "content keys, can use them\n");
}

TEST_F(HistoriesTest, AnotherCountOfOpenedValuesLeavesEverythingSealed) {
  ThreadSocket thread(keyring_);
  thread.AnswerOpen(
      [](const OpenArgs&) -> base::Result<OpenReply> { return OpenReply{{"only one"}}; });
  const auto sent = TenHistories();
  server_.Reply(kGetHistories, sent);
  auto response = Client().GetHistories(base::Context(), v1::GetHistoriesRequest());
  ASSERT_TRUE(response.has_value());
  EXPECT_TRUE(MessageDifferencer::Equals(*response, sent));
  ASSERT_EQ(warnings_.lines().size(), 1u);
  EXPECT_EQ(warnings_.lines()[0],
            "This account's sessions are end-to-end encrypted, and what was read of them stays "
            "sealed: the coding thread opened 1 of 3 values\n");
}

TEST_F(HistoriesTest, AFailedCallComesBackWithoutAskingTheThread) {
  ThreadSocket thread(keyring_);
  server_.Fail(kGetHistories, grpc::StatusCode::PERMISSION_DENIED, "not yours");
  auto response = Client().GetHistories(base::Context(), v1::GetHistoriesRequest());
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().message(), "rpc error: code = PermissionDenied desc = not yours");
  EXPECT_TRUE(thread.opens().empty());
  EXPECT_TRUE(warnings_.lines().empty());
}

TEST_F(HistoriesTest, ItemsEventsAndSessionsOpenWithTheirKinds) {
  ThreadSocket thread(keyring_);
  const Histories client = Client();
  const base::Context ctx;

  // Step outputs: the request's history id goes with the items.
  v1::GetHistoryStepOutputsResponse outputs;
  const auto item = Item("I1", "done");
  *outputs.add_history_items() = SealedItem(item, "H5", keyring_);
  *outputs.add_history_items() = Item("I2", "in clear");
  server_.Reply("/histories.v1.HistoriesAPI/GetHistoryStepOutputs", outputs);
  v1::GetHistoryStepOutputsRequest outputs_request;
  outputs_request.set_history_id("H5");
  auto got_outputs = client.GetHistoryStepOutputs(ctx, outputs_request);
  ASSERT_TRUE(got_outputs.has_value());
  EXPECT_TRUE(MessageDifferencer::Equals(got_outputs->history_items(0), item));
  EXPECT_TRUE(MessageDifferencer::Equals(got_outputs->history_items(1), Item("I2", "in clear")));

  // One event, and a page of events.
  const auto event = Event("V1", "hello");
  v1::GetCodingThreadEventResponse one;
  *one.mutable_event() = SealedEvent(event, keyring_);
  server_.Reply("/histories.v1.HistoriesAPI/GetCodingThreadEvent", one);
  auto got_one = client.GetCodingThreadEvent(ctx, v1::GetCodingThreadEventRequest());
  ASSERT_TRUE(got_one.has_value());
  EXPECT_TRUE(MessageDifferencer::Equals(got_one->event(), event));

  v1::GetCodingThreadEventsPageResponse page;
  *page.mutable_page()->add_events() = SealedEvent(event, keyring_);
  server_.Reply("/histories.v1.HistoriesAPI/GetCodingThreadEventsPage", page);
  auto got_page = client.GetCodingThreadEventsPage(ctx, v1::GetCodingThreadEventsPageRequest());
  ASSERT_TRUE(got_page.has_value());
  EXPECT_TRUE(MessageDifferencer::Equals(got_page->page().events(0), event));

  // Coding sessions, opened under each record's own history id.
  v1::GetCodingSessionsResponse sessions;
  auto* session = sessions.add_sessions();
  session->set_history_id("H6");
  *session->mutable_session() = SealedLabels(Labels("a title"), "H6", keyring_);
  server_.Reply("/histories.v1.HistoriesAPI/GetCodingSessions", sessions);
  auto got_sessions = client.GetCodingSessions(ctx, v1::GetCodingSessionsRequest());
  ASSERT_TRUE(got_sessions.has_value());
  EXPECT_EQ(got_sessions->sessions(0).session().title(), "a title");

  const auto opens = thread.opens();
  ASSERT_EQ(opens.size(), 4u);
  EXPECT_EQ(opens[0].Kind, "item");
  EXPECT_EQ(opens[0].HistoryID, "H5");
  EXPECT_EQ(opens[0].Values.size(), 1u);
  EXPECT_EQ(opens[1].Kind, "event");
  EXPECT_EQ(opens[2].Kind, "event");
  EXPECT_EQ(opens[3].Kind, "coding-session");
  EXPECT_TRUE(warnings_.lines().empty());
}

}  // namespace
}  // namespace threadcontent
