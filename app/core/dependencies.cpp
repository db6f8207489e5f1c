#include "app/core/dependencies.h"

#include "app/core/app_context.h"
#include "app/core/session_context.h"

#include <cstdio>

namespace core {

void Dependencies::PrintToStandardOutput(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

SessionContext* Dependencies::sessionContext() const {
  return appContext == nullptr ? nullptr : appContext->sessionContext();
}

GrpcAPIv1Client* Dependencies::grpcClient() const {
  auto* session = sessionContext();
  return session == nullptr ? nullptr : session->grpcClient();
}

}  // namespace core
