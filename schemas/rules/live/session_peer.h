#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "common/v1/session_types.pb.h"

// Sessions as other sessions see them, and `DIRERI_SESSION`, the description of the session a
// process runs in that the session commands read.
namespace rules::live {

using common::v1::SessionPeer;

inline constexpr std::string_view kSessionVariable = "DIRERI_SESSION";

// A workflow session: its history id, the workflow's title and id. Nothing before the session
// has a history id (it then describes no session).
std::optional<SessionPeer> WorkflowSessionPeer(std::string_view history_id,
                                               std::string_view workflow_title,
                                               std::string_view workflow_id);

// A coding thread's name as others see it: the name the user gave it, else the engine's display
// name, " in " and the repository key, else the engine's display name alone.
std::string CodingThreadPeerName(common::v1::CodingEngine engine, std::string_view session_name,
                                 std::string_view repo_key);

// A coding thread: history id, name, engine, repository key and folder.
SessionPeer CodingThreadPeer(std::string_view history_id, common::v1::CodingEngine engine,
                             std::string_view session_name, std::string_view repo_key,
                             std::string_view repo_path);

// Canonical protobuf JSON: lowerCamelCase names, kind and engine by value name, empty fields
// left out.
base::Result<std::string> SessionPeerToJson(const SessionPeer& peer);

// Reads `DIRERI_SESSION` (`value` is nothing when unset). Nothing when the value is empty after
// trimming white space: the command does not run inside a session. A value that is not the JSON
// of a session with a history id fails with "DIRERI_SESSION is not a session description".
base::Result<std::optional<SessionPeer>> ReadSessionVariable(std::optional<std::string_view> value);

// "<command> runs inside a session; DIRERI_SESSION is not set", for commands that make sense
// only inside a session (such as "live unwatch").
std::string NotInsideSessionError(std::string_view command);

// The repository name a command uses for `folder`: the peer's repository key when the folder
// lies inside the peer's repository folder; nothing otherwise (the caller then names the folder
// from its git directory or itself).
std::optional<std::string> PeerRepoKeyForFolder(const SessionPeer& peer, std::string_view folder);

}  // namespace rules::live
