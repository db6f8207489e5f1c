#include "app/core/grpc_api_client.h"

#include <fmt/format.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>

#include "analytics/v1/analytics_api.grpc.pb.h"
#include "app/core/dependencies.h"
#include "app/core/session_context.h"
#include "app/core/update_required.h"
#include "auth/v1/auth_api.grpc.pb.h"
#include "base/posix/files.h"
#include "base/text.h"
#include "base/utf8.h"
#include "devices/v1/devices_api.grpc.pb.h"
#include "diagnostics/v1/diagnostics_api.grpc.pb.h"
#include "documents/v1/documents_api.grpc.pb.h"
#include "histories/v1/histories_api.grpc.pb.h"
#include "inbox/v1/inbox_admin_api.grpc.pb.h"
#include "inbox/v1/inbox_api.grpc.pb.h"
#include "llm/v1/llm_api.grpc.pb.h"
#include "media/v1/media_api.grpc.pb.h"
#include "models/v1/models_api.grpc.pb.h"
#include "routines/v1/routines_api.grpc.pb.h"
#include "scenes/v1/scenes_admin_api.grpc.pb.h"
#include "scenes/v1/scenes_api.grpc.pb.h"
#include "schemas/services/metadata.h"
#include "templates/v1/templates_api.grpc.pb.h"
#include "tips/v1/tips_api.grpc.pb.h"
#include "users/v1/users_api.grpc.pb.h"
#include "workflows/v1/workflows_api.grpc.pb.h"

namespace core {
namespace {

constexpr std::size_t kStatusMessageLimit = 200;

// The host of an absolute URL ("https://api.example.com:8443/x" → "api.example.com"); empty
// when there is none.
std::string HostOf(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return "";
  auto rest = url.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  if (rest.starts_with('[')) {
    const auto close = rest.find(']');
    return close == std::string_view::npos ? "" : std::string(rest.substr(0, close + 1));
  }
  return std::string(rest.substr(0, rest.find(':')));
}

std::string Transliterate(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> transform(icu::Transliterator::createInstance(
      "Any-Latin; Latin-ASCII; [:^ASCII:] Remove", UTRANS_FORWARD, status));
  std::string out;
  if (U_SUCCESS(status) && transform) {
    auto unicode = icu::UnicodeString::fromUTF8(text);
    transform->transliterate(unicode);
    unicode.toUTF8String(out);
  } else {
    out = text;
  }
  // Whatever the transform left, only printable ASCII can travel in a header.
  std::string ascii;
  for (const char c : out) {
    if (c >= 0x20 && c <= 0x7e) ascii.push_back(c);
  }
  return ascii;
}

// The system's trust store (Debian's bundle of the certificates the system trusts); gRPC's own
// roots when it cannot be read.
grpc::SslCredentialsOptions SystemTrust() {
  grpc::SslCredentialsOptions options;
  constexpr std::size_t kBundleLimit = 16 * 1024 * 1024;
  if (auto bundle = base::posix::ReadFile("/etc/ssl/certs/ca-certificates.crt", kBundleLimit);
      bundle && !bundle->empty()) {
    options.pem_root_certs = std::move(*bundle);
  }
  return options;
}

std::shared_ptr<grpc::Channel> MakeChannel(const std::string& target, bool tls,
                                           const std::string& user_agent) {
  grpc::ChannelArguments arguments;
  // grpc++ sends its own product after this prefix ("<agent> grpc-c++/<version> ...").
  arguments.SetUserAgentPrefix(user_agent);
  auto credentials = tls ? grpc::SslCredentials(SystemTrust()) : grpc::InsecureChannelCredentials();
  return grpc::CreateCustomChannel(target, credentials, arguments);
}

}  // namespace

std::string StatusCodeText(grpc::StatusCode code) {
  static constexpr std::array<std::string_view, 17> kNames = {
      "ok",
      "canceled",
      "unknown",
      "invalid argument",
      "deadline exceeded",
      "not found",
      "already exists",
      "permission denied",
      "resource exhausted",
      "failed precondition",
      "aborted",
      "out of range",
      "unimplemented",
      "internal",
      "unavailable",
      "data loss",
      "unauthenticated",
  };
  const auto number = static_cast<int>(code);
  const std::string_view name =
      number >= 0 && number < static_cast<int>(kNames.size()) ? kNames[number] : "code";
  return fmt::format("{} ({})", name, number);
}

std::string DescribeStatus(const grpc::Status& status) {
  return fmt::format(
      "{}: {}", StatusCodeText(status.error_code()),
      base::PrintableLine(base::CutWithEllipsis(status.error_message(), kStatusMessageLimit)));
}

GrpcAPIv1Client::GrpcAPIv1Client(SessionContext* session, const APIEnvironment& environment,
                                 std::optional<std::string> address_override)
    : baseURL(environment.apiURL()),
      defaultPort(environment.type == APIEnvironmentType::production ||
                          environment.type == APIEnvironmentType::staging
                      ? 443
                      : 6000),
      target(address_override ? *address_override
                              : fmt::format("{}:{}", baseURL ? HostOf(*baseURL) : "", defaultPort)),
      usesTLS(!address_override && environment.type != APIEnvironmentType::local),
      channel(MakeChannel(target, usesTLS, userVirir())),
      authClient(services::MakeClient<auth::v1::AuthAPI>(channel)),
      userClient(services::MakeClient<users::v1::UsersAPI>(channel)),
      workClient(services::MakeClient<workflows::v1::WorkflowsAPI>(channel)),
      modelClient(services::MakeClient<models::v1::ModelsAPI>(channel)),
      historyClient(services::MakeClient<histories::v1::HistoriesAPI>(channel)),
      documentsClient(services::MakeClient<documents::v1::DocumentsAPI>(channel)),
      llmConversationClient(services::MakeClient<llm::v1::LLMConversationAPI>(channel)),
      mediaClient(services::MakeClient<media::v1::MediaAPI>(channel)),
      devicesClient(services::MakeClient<devices::v1::DevicesAPI>(channel)),
      templatesClient(services::MakeClient<templates::v1::TemplatesAPI>(channel)),
      scenesClient(services::MakeClient<scenes::v1::ScenesAPI>(channel)),
      tipsClient(services::MakeClient<tips::v1::TipsAPI>(channel)),
      scenesAdminClient(services::MakeClient<scenes::v1::ScenesAdminAPI>(channel)),
      analyticsClient(services::MakeClient<analytics::v1::AnalyticsAPI>(channel)),
      diagnosticsClient(services::MakeClient<diagnostics::v1::DiagnosticsAPI>(channel)),
      inboxClient(services::MakeClient<inbox::v1::InboxAPI>(channel)),
      inboxAdminClient(services::MakeClient<inbox::v1::InboxAdminAPI>(channel)),
      routinesClient(services::MakeClient<routines::v1::RoutinesAPI>(channel)),
      session_(session) {
  const std::string host = baseURL ? HostOf(*baseURL) : "";
  if (session_ != nullptr) {
    auto& print = session_->dependencies().print;
    print("host " + host);
    print(fmt::format("environment {}", Title(environment.type)));
    print(fmt::format("port {}", defaultPort));
    print("base " + baseURL.value_or(""));
  }
  services::CallOptions initial;
  initial.metadata = staticHeaders();
  applyCallOptions(initial);
}

void GrpcAPIv1Client::refreshCallOptions(std::string_view access_token) {
  if (!services::IsSendableMetadataValue(access_token)) {
    // Sent as is it would fail every call; without it the server refuses the calls and the
    // refresh replaces it.
    if (session_ != nullptr) {
      session_->dependencies().print(
          "access token not installed: it holds a character that cannot be sent");
    }
    access_token = "";
  }
  services::CallOptions options;
  options.metadata.emplace_back("authorization", fmt::format("Bearer {}", access_token));
  for (const auto& header : staticHeaders()) options.metadata.push_back(header);
  applyCallOptions(options);
}

void GrpcAPIv1Client::applyCallOptions(const services::CallOptions& options) {
  call_options_ = options;
  for (auto* client :
       {&authClient, &userClient, &workClient, &modelClient, &historyClient, &documentsClient,
        &llmConversationClient, &mediaClient, &devicesClient, &templatesClient, &scenesClient,
        &tipsClient, &scenesAdminClient, &analyticsClient, &diagnosticsClient, &inboxClient,
        &inboxAdminClient, &routinesClient}) {
    client->set_default_call_options(options);
  }
}

services::CallOptions GrpcAPIv1Client::callOptionsWithin(const base::Context& context,
                                                         base::Clock::Duration timeout) const {
  auto options = call_options_;
  options.context = context.WithTimeout(timeout);
  return options;
}

std::string GrpcAPIv1Client::UserAgentFor(const BundleInfo& bundle) {
  auto name = bundle.String("CFBundleExecutable");
  if (!name) name = bundle.String("CFBundleIdentifier");
  auto version = bundle.String("CFBundleShortVersionString");
  if (!version) version = bundle.String("CFBundleVersion");
  return Transliterate(fmt::format("{}/{} (MacOS)", name.value_or("app"), version.value_or("ver")));
}

std::string GrpcAPIv1Client::userVirir() {
  static const std::string agent = UserAgentFor(BundleInfo::Main());
  return agent;
}

std::vector<std::pair<std::string, std::string>> GrpcAPIv1Client::StaticHeadersFor(
    const BundleInfo& bundle) {
  auto build = bundle.String("CFBundleVersion").value_or("0");
  // A build value that cannot travel as a header would fail every call: send "0" instead.
  for (const char c : build) {
    if (c < 0x20 || c > 0x7e) {
      build = "0";
      break;
    }
  }
  return {{"x-direri-client", "mac"}, {"x-direri-build", build}};
}

const std::vector<std::pair<std::string, std::string>>& GrpcAPIv1Client::staticHeaders() {
  static const auto headers = StaticHeadersFor(BundleInfo::Main());
  return headers;
}

GrpcAPIError GrpcAPIv1Client::mapError(const base::Error& /*error*/, std::string_view /*api*/) {
  return {};
}

GrpcAPIError GrpcAPIv1Client::mapError(const grpc::Status& status, std::string_view api) {
  using Kind = GrpcAPIError::Kind;
  if (status.ok()) return {};
  if (session_ != nullptr && session_->isHandlingAuth) return {};
  const auto print = [&](std::string line) {
    if (session_ != nullptr) session_->dependencies().print(line);
  };
  const auto code = status.error_code();
  if (IsUpdateRequired(status)) {
    if (session_ != nullptr) session_->requireUpdate();
    return {Kind::updateRequired, code};
  }
  switch (code) {
    case grpc::StatusCode::UNAUTHENTICATED:
      print(fmt::format("unauthenticated from {}", api));
      if (session_ != nullptr) {
        session_->isHandlingAuth = true;
        session_->scheduleTokenRefresh();
      }
      return {Kind::unauthenticated, code};
    case grpc::StatusCode::NOT_FOUND:
      print("actual not found");
      return {Kind::notFound, code};
    case grpc::StatusCode::INVALID_ARGUMENT:
      return {Kind::invalidArgument, code};
    case grpc::StatusCode::PERMISSION_DENIED:
      return {Kind::permissionDenied, code};
    case grpc::StatusCode::UNAVAILABLE:
      return {Kind::unavailable, code};
    default:
      break;
  }
  if (status.error_message() == kRecordNotFoundMessage) {
    print(fmt::format("not found from {}", api));
    return {Kind::notFound, code};
  }
  print(fmt::format("grpc error code {} for api {}", StatusCodeText(code), api));
  return {Kind::status, code};
}

}  // namespace core
