#pragma once

#include <grpcpp/channel.h>
#include <grpcpp/support/status.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/app_environment.h"
#include "schemas/services/call_options.h"
#include "schemas/services/client.h"

namespace core {

class SessionContext;

// What a failed server call means to the app (GrpcAPIv1Client::mapError).
struct GrpcAPIError {
  enum class Kind {
    other,
    notFound,
    unauthenticated,
    invalidArgument,
    permissionDenied,
    unavailable,
    updateRequired,
    status,
  };
  Kind kind = Kind::other;
  grpc::StatusCode code = grpc::StatusCode::UNKNOWN;  // for `status`

  bool operator==(const GrpcAPIError&) const = default;
};

// The app's one API client: one channel to the environment's server (TLS on 443 for production
// and staging, plain on 6000 for local) shared by a client per service, each carrying the same
// default call options (the bearer token and the client headers). Main thread; the calls
// themselves block and run on workers (core::Background).
class GrpcAPIv1Client {
 public:
  // `address_override` ("host:port", plain) replaces the environment's address: tests point the
  // client at a loopback server.
  GrpcAPIv1Client(SessionContext* session, const APIEnvironment& environment,
                  std::optional<std::string> address_override = std::nullopt);

  // Installs "authorization: Bearer <token>" (none for an empty token) before the client
  // headers on every service client.
  void refreshCallOptions(std::string_view access_token);
  void applyCallOptions(const services::CallOptions& options);
  // The user agent sent with every call.
  static std::string userVirir();
  // The client headers ("x-direri-client", "x-direri-build"), computed once.
  static const std::vector<std::pair<std::string, std::string>>& staticHeaders();

  // Maps a failed call, prints what it must, and starts a token refresh on UNAUTHENTICATED
  // unless one is running. Main thread.
  GrpcAPIError mapError(const grpc::Status& status, std::string_view api);

  std::optional<std::string> baseURL;
  std::int64_t defaultPort = 0;
  std::shared_ptr<grpc::Channel> channel;

  services::Client authClient;
  services::Client userClient;
  services::Client workClient;
  services::Client modelClient;
  services::Client historyClient;
  services::Client documentsClient;
  services::Client llmConversationClient;
  services::Client mediaClient;
  services::Client devicesClient;
  services::Client templatesClient;
  services::Client scenesClient;
  services::Client tipsClient;
  services::Client scenesAdminClient;
  services::Client analyticsClient;
  services::Client diagnosticsClient;
  services::Client inboxClient;
  services::Client inboxAdminClient;
  services::Client routinesClient;

 private:
  SessionContext* session_;
};

}  // namespace core
