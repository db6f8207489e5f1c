#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "virir/internal/config/credential_answers.h"
#include "virir/internal/config/credential_channel.h"
#include "virir/internal/config/json.h"

namespace {

template <typename Answer>
void DecodeAs(std::string_view line) {
  Answer answer;
  [[maybe_unused]] const auto decoded = config::json::Unmarshal(line, answer);
}

}  // namespace

// Reads arbitrary bytes as a credential answer line: delivered to a channel with nothing
// pending, and decoded as the answer of every kind.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static config::CredentialChannel* const channel = [] {
    return new config::CredentialChannel(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  }();
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  channel->Deliver(line);
  DecodeAs<config::CredentialAnswer>(line);
  DecodeAs<config::answers::ChatGPT>(line);
  DecodeAs<config::answers::AccessToken>(line);
  DecodeAs<config::answers::Keyring>(line);
  DecodeAs<config::answers::Slack>(line);
  DecodeAs<config::answers::GoogleWorkspace>(line);
  DecodeAs<config::answers::Saved>(line);
  DecodeAs<config::answers::Values>(line);
  DecodeAs<config::answers::Status>(line);
  return 0;
}
