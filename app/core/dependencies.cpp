#include "app/core/dependencies.h"

#include "app/core/app_context.h"
#include "app/core/session_context.h"

namespace core {

SessionContext* Dependencies::sessionContext() const {
  return appContext == nullptr ? nullptr : appContext->sessionContext();
}

GrpcAPIv1Client* Dependencies::grpcClient() const {
  auto* session = sessionContext();
  return session == nullptr ? nullptr : session->grpcClient();
}

}  // namespace core
