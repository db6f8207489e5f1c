#include "schemas/rules/live/session_peer.h"

#include <fmt/format.h>
#include <google/protobuf/util/json_util.h>

#include <filesystem>

#include "base/text.h"
#include "schemas/rules/coding/engine.h"

namespace rules::live {

using common::v1::SESSION_PEER_KIND_CODING;
using common::v1::SESSION_PEER_KIND_WORKFLOW;

std::optional<SessionPeer> WorkflowSessionPeer(std::string_view history_id,
                                               std::string_view workflow_title,
                                               std::string_view workflow_id) {
  if (history_id.empty()) return std::nullopt;
  SessionPeer peer;
  peer.set_history_id(std::string(history_id));
  peer.set_kind(SESSION_PEER_KIND_WORKFLOW);
  peer.set_name(std::string(workflow_title));
  peer.set_workflow_id(std::string(workflow_id));
  return peer;
}

std::string CodingThreadPeerName(common::v1::CodingEngine engine, std::string_view session_name,
                                 std::string_view repo_key) {
  if (!base::IsBlank(session_name)) return std::string(session_name);
  const std::string_view engine_name = coding::EngineDisplayName(engine);
  if (repo_key.empty()) return std::string(engine_name);
  return fmt::format("{} in {}", engine_name, repo_key);
}

SessionPeer CodingThreadPeer(std::string_view history_id, common::v1::CodingEngine engine,
                             std::string_view session_name, std::string_view repo_key,
                             std::string_view repo_path) {
  SessionPeer peer;
  peer.set_history_id(std::string(history_id));
  peer.set_kind(SESSION_PEER_KIND_CODING);
  peer.set_name(CodingThreadPeerName(engine, session_name, repo_key));
  peer.set_engine(engine);
  peer.set_repo_key(std::string(repo_key));
  peer.set_repo_path(std::string(repo_path));
  return peer;
}

base::Result<std::string> SessionPeerToJson(const SessionPeer& peer) {
  std::string json;
  const auto status = google::protobuf::util::MessageToJsonString(peer, &json);
  if (!status.ok()) return base::Fail(std::string(status.message()));
  return json;
}

base::Result<std::optional<SessionPeer>> ReadSessionVariable(
    std::optional<std::string_view> value) {
  if (!value || base::IsBlank(*value)) return std::optional<SessionPeer>{};
  SessionPeer peer;
  const auto status = google::protobuf::util::JsonStringToMessage(*value, &peer);
  if (!status.ok() || peer.history_id().empty()) {
    return base::Fail("DIRERI_SESSION is not a session description");
  }
  return std::optional<SessionPeer>(std::move(peer));
}

std::string NotInsideSessionError(std::string_view command) {
  return fmt::format("{} runs inside a session; DIRERI_SESSION is not set", command);
}

std::optional<std::string> PeerRepoKeyForFolder(const SessionPeer& peer, std::string_view folder) {
  if (peer.repo_key().empty() || peer.repo_path().empty() || folder.empty()) return std::nullopt;
  const std::filesystem::path root =
      std::filesystem::path(peer.repo_path()).lexically_normal() / "";
  const std::filesystem::path inner = std::filesystem::path(folder).lexically_normal() / "";
  // Compare whole components: "/src/app" holds "/src/app/lib" but not "/src/apple".
  auto r = root.begin();
  auto i = inner.begin();
  for (; r != root.end() && !r->empty(); ++r, ++i) {
    if (i == inner.end() || *r != *i) return std::nullopt;
  }
  return peer.repo_key();
}

}  // namespace rules::live
