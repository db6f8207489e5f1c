#pragma once

#include <grpcpp/channel.h>
#include <grpcpp/support/status.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/app_environment.h"
#include "base/context.h"
#include "base/error.h"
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

// The server's text for a record that is missing, whatever status code carries it.
inline constexpr std::string_view kRecordNotFoundMessage =
    "grpc error: rpc error: code = NotFound desc = The record could not be found";

// A status code's name in lower-case words and its number: "deadline exceeded (4)".
std::string StatusCodeText(grpc::StatusCode code);
// A failed call for a diagnostic line: "unavailable (14): %s", the server's message cut to 200
// code points and made printable on one line (base::PrintableLine).
std::string DescribeStatus(const grpc::Status& status);

// The app's one API client: one channel to the environment's server (TLS on 443 for production
// and staging, plain on 6000 for local) shared by a client per service, each carrying the same
// default call options (the bearer token and the client headers). The user agent is the
// channel's primary user agent (grpc++ appends its own after it). Main thread; the calls
// themselves block and run on workers (core::Background).
class GrpcAPIv1Client {
 public:
  // `address_override` ("host:port", plain) replaces the environment's address: tests point the
  // client at a loopback server.
  GrpcAPIv1Client(SessionContext* session, const APIEnvironment& environment,
                  std::optional<std::string> address_override = std::nullopt);

  // Installs "authorization: Bearer <token>" ("Bearer " for an empty token) before the client
  // headers on every service client. A token that cannot travel as a header (a control
  // character, a byte outside ASCII) is installed as the empty token, with a line that does not
  // repeat it.
  void refreshCallOptions(std::string_view access_token);
  void applyCallOptions(const services::CallOptions& options);
  // The options every service client carries now.
  const services::CallOptions& callOptions() const { return call_options_; }
  // The current options, with the call bounded by `context` and `timeout` (the calls whose
  // end the app waits for: token refresh, sign-out).
  services::CallOptions callOptionsWithin(const base::Context& context,
                                          base::Clock::Duration timeout) const;

  // The user agent sent with every call: "<name>/<version> (MacOS)" in ASCII.
  static std::string userVirir();
  static std::string UserAgentFor(const BundleInfo& bundle);
  // The client headers ("x-direri-client", "x-direri-build"), computed once.
  static const std::vector<std::pair<std::string, std::string>>& staticHeaders();
  static std::vector<std::pair<std::string, std::string>> StaticHeadersFor(
      const BundleInfo& bundle);

  // Maps a failed call, prints what it must, and starts a token refresh on UNAUTHENTICATED
  // unless one is running. Main thread.
  GrpcAPIError mapError(const grpc::Status& status, std::string_view api);
  // An error that is not a server status (the app's own decoding, say): `other`, nothing
  // printed.
  GrpcAPIError mapError(const base::Error& error, std::string_view api);

  std::optional<std::string> baseURL;
  std::int64_t defaultPort = 0;
  // "host:port" the channel dials.
  std::string target;
  bool usesTLS = false;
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
  services::CallOptions call_options_;
};

}  // namespace core
