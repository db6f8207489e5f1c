// Reads DIRERI_SESSION and DIRERI_SESSION_REF the way the session commands do, from any bytes a
// parent process may have put into them, and writes back whatever was accepted.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "schemas/rules/live/session_peer.h"
#include "schemas/rules/live/session_ref.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  if (auto peer = rules::live::ReadSessionVariable(value); peer && *peer) {
    (void)rules::live::SessionPeerToJson(**peer);
    (void)rules::live::PeerRepoKeyForFolder(**peer, value);
  }
  const auto ref = rules::live::ReadSessionRefVariable(value);
  if (ref.session) (void)rules::live::SessionRefToJson(*ref.session);
  return 0;
}
