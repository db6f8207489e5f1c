#include "virir/cli/threadtoken/refresh.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/text.h"
#include "tokenhost/token_socket.pb.h"
#include "virir/internal/threadrpc/client.h"
#include "virir/internal/threadrpc/protocol.h"
#include "virir/internal/tokenhost/token_socket.h"

namespace threadtoken {
namespace {

void WriteToStandardError(std::string_view line) {
  // One write, so that lines of several threads never mix.
  (void)!::write(STDERR_FILENO, line.data(), line.size());
}

constexpr std::string_view kNoToken = "the coding thread has no access token";

}  // namespace

base::Result<std::string> current(const base::Context& ctx, std::string_view path) {
  auto result = threadrpc::Call(ctx, path, tokenhost::kTokenCurrent,
                                tokenhost::v1::CurrentArgs().SerializeAsString(), kConnectTimeout,
                                kCallTimeout);
  if (!result) {
    if (result.error().Is(threadrpc::kConnectFailed)) {
      return std::unexpected(result.error().Wrap("the coding thread doesn't answer"));
    }
    return std::unexpected(result.error().Wrap(kNoToken));
  }
  tokenhost::v1::CurrentReply reply;
  if (!reply.ParseFromString(*result)) {
    return std::unexpected(base::Error("undecodable Token.Current reply").Wrap(kNoToken));
  }
  if (base::IsBlank(reply.token())) return base::Fail(std::string(kNoToken));
  return std::move(*reply.mutable_token());
}

void Refresh() { Refresh(base::Context(), WriteToStandardError); }

void Refresh(const base::Context& ctx, const WarningSink& warn) {
  const char* path = std::getenv(kTokenSocketVariable);
  if (path == nullptr || *path == '\0') return;

  base::Result<void> refreshed;
  auto token = current(ctx, path);
  if (!token) {
    refreshed = std::unexpected(token.error());
  } else if (token->find('\0') != std::string::npos) {
    // The environment cannot hold it whole; a cut token would fail every call.
    refreshed = base::Fail("the coding thread's access token holds a NUL byte");
  } else if (::setenv(kAccessTokenVariable, token->c_str(), 1) != 0) {
    refreshed =
        base::Fail(std::string("set ") + kAccessTokenVariable + ": " + std::strerror(errno));
  }
  if (!refreshed) {
    const std::string line =
        "Using the access token this thread started with: " + refreshed.error().message() + "\n";
    if (warn) {
      warn(line);
    } else {
      WriteToStandardError(line);
    }
  }
}

}  // namespace threadtoken
