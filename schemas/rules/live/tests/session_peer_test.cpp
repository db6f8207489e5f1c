#include "schemas/rules/live/session_peer.h"

#include <gtest/gtest.h>

namespace rules::live {
namespace {

using common::v1::CODING_ENGINE_CODEX;

TEST(SessionPeer, CodingThreadNames) {
  EXPECT_EQ(CodingThreadPeerName(CODING_ENGINE_CODEX, "", ""), "Codex");
  EXPECT_EQ(CodingThreadPeerName(CODING_ENGINE_CODEX, "", "app"), "Codex in app");
  EXPECT_EQ(CodingThreadPeerName(CODING_ENGINE_CODEX, "Fix login", "app"), "Fix login");
}

TEST(SessionPeer, JsonOfTheVariable) {
  const auto peer = CodingThreadPeer("01JH", CODING_ENGINE_CODEX, "", "app", "/Users/a/app");
  EXPECT_EQ(SessionPeerToJson(peer).value(),
            R"({"historyId":"01JH","kind":"SESSION_PEER_KIND_CODING","name":"Codex in app",)"
            R"("engine":"CODING_ENGINE_CODEX","repoKey":"app","repoPath":"/Users/a/app"})");
  const auto workflow = WorkflowSessionPeer("01JW", "Triage", "wf-1");
  ASSERT_TRUE(workflow);
  EXPECT_EQ(SessionPeerToJson(*workflow).value(),
            R"({"historyId":"01JW","kind":"SESSION_PEER_KIND_WORKFLOW","name":"Triage",)"
            R"("workflowId":"wf-1"})");
  EXPECT_FALSE(WorkflowSessionPeer("", "Triage", "wf-1")) << "no history id, no description";

  auto back = ReadSessionVariable(SessionPeerToJson(peer).value());
  ASSERT_TRUE(back && *back);
  EXPECT_EQ((*back)->repo_path(), "/Users/a/app");
}

TEST(SessionPeer, ReadingTheVariable) {
  for (std::optional<std::string_view> absent :
       {std::optional<std::string_view>{}, std::optional<std::string_view>{""},
        std::optional<std::string_view>{"   \t\n"}}) {
    auto read = ReadSessionVariable(absent);
    ASSERT_TRUE(read);
    EXPECT_FALSE(*read);
  }
  for (const char* bad :
       {"{", "[]", R"({"kind":"SESSION_PEER_KIND_CODING"})", R"({"historyId": 5})"}) {
    auto read = ReadSessionVariable(bad);
    ASSERT_FALSE(read) << bad;
    EXPECT_EQ(read.error().message(), "DIRERI_SESSION is not a session description");
  }
  EXPECT_EQ(NotInsideSessionError("live unwatch"),
            "live unwatch runs inside a session; DIRERI_SESSION is not set");
}

TEST(SessionPeer, RepoKeyOnlyForFoldersInsideTheRepository) {
  const auto peer = CodingThreadPeer("h", CODING_ENGINE_CODEX, "", "app", "/src/app");
  EXPECT_EQ(PeerRepoKeyForFolder(peer, "/src/app"), "app");
  EXPECT_EQ(PeerRepoKeyForFolder(peer, "/src/app/lib/"), "app");
  EXPECT_EQ(PeerRepoKeyForFolder(peer, "/src/apple"), std::nullopt);
  EXPECT_EQ(PeerRepoKeyForFolder(peer, "/src"), std::nullopt);
  EXPECT_EQ(PeerRepoKeyForFolder(peer, "/src/app/../other"), std::nullopt);
}

}  // namespace
}  // namespace rules::live
