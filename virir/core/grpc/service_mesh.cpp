#include "virir/core/grpc/service_mesh.h"

#include <curl/curl.h>
#include <grpc/grpc.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>
#include <grpcpp/support/interceptor.h>

#include <chrono>

#include "base/go_format.h"
#include "base/text.h"
#include "schemas/services/metadata.h"
#include "virir/core/errors/errors.h"
#include "virir/core/grpc/metadata.h"

namespace core::grpc {

namespace {

namespace gx = ::grpc::experimental;

constexpr std::chrono::milliseconds kKeepaliveTime = std::chrono::seconds(30);

using MetadataPairs = std::vector<std::pair<std::string, std::string>>;

class MetadataInterceptor : public gx::Interceptor {
 public:
  explicit MetadataInterceptor(std::shared_ptr<const MetadataPairs> pairs)
      : pairs_(std::move(pairs)) {}

  void Intercept(gx::InterceptorBatchMethods* methods) override {
    if (methods->QueryInterceptionHookPoint(
            gx::InterceptionHookPoints::PRE_SEND_INITIAL_METADATA)) {
      auto* metadata = methods->GetSendInitialMetadata();
      for (const auto& [key, value] : *pairs_) metadata->emplace(key, value);
    }
    methods->Proceed();
  }

 private:
  std::shared_ptr<const MetadataPairs> pairs_;
};

class MetadataInterceptorFactory : public gx::ClientInterceptorFactoryInterface {
 public:
  explicit MetadataInterceptorFactory(MetadataPairs pairs)
      : pairs_(std::make_shared<const MetadataPairs>(std::move(pairs))) {}

  gx::Interceptor* CreateClientInterceptor(gx::ClientRpcInfo*) override {
    return new MetadataInterceptor(pairs_);
  }

 private:
  std::shared_ptr<const MetadataPairs> pairs_;
};

// Hands calls to a shared factory, optionally only unary ones; gRPC owns this wrapper.
class ForwardingFactory : public gx::ClientInterceptorFactoryInterface {
 public:
  ForwardingFactory(InterceptorFactory inner, bool unary_only)
      : inner_(std::move(inner)), unary_only_(unary_only) {}

  gx::Interceptor* CreateClientInterceptor(gx::ClientRpcInfo* info) override {
    if (unary_only_ && info->type() != gx::ClientRpcInfo::Type::UNARY) return nullptr;
    return inner_->CreateClientInterceptor(info);
  }

 private:
  InterceptorFactory inner_;
  bool unary_only_;
};

// The host and port of an http(s) URL.
base::Result<std::string> HostAndPort(std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (!handle) return base::Fail("error parsing endpoint: out of memory");
  const std::string text(url);
  CURLUcode code =
      curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (code != CURLUE_OK) {
    return base::Fail(std::string("error parsing endpoint: ") + curl_url_strerror(code));
  }
  std::string parts[2];
  const CURLUPart wanted[2] = {CURLUPART_HOST, CURLUPART_PORT};
  for (int i = 0; i < 2; ++i) {
    char* value = nullptr;
    code = curl_url_get(handle.get(), wanted[i], &value, 0);
    if (code == CURLUE_OK) {
      parts[i] = value;
      curl_free(value);
    } else if (code != CURLUE_NO_PORT && code != CURLUE_NO_HOST) {
      return base::Fail(std::string("error parsing endpoint: ") + curl_url_strerror(code));
    }
  }
  return parts[0] + ":" + parts[1];
}

}  // namespace

base::Result<InterceptorFactory> NewMetadataInterceptor(MetadataPairs pairs) {
  if (auto sendable = services::CheckMetadata(pairs); !sendable) {
    return std::unexpected(sendable.error());
  }
  return std::make_shared<MetadataInterceptorFactory>(std::move(pairs));
}

base::Result<InterceptorFactory> NewServiceMeshInterceptor(std::string service_name) {
  return NewMetadataInterceptor(
      {{std::string(metadata::kServiceCluster), std::move(service_name)}});
}

InterceptorFactory UnaryOnly(InterceptorFactory factory) {
  return std::make_shared<ForwardingFactory>(std::move(factory), true);
}

base::Result<std::string> TargetOf(std::string_view endpoint) {
  if (base::StartsWithIgnoringAsciiCase(endpoint, "http")) return HostAndPort(endpoint);
  return std::string(endpoint);
}

base::Result<std::shared_ptr<::grpc::Channel>> NewServiceMeshClient(
    std::optional<ServiceMeshConfig> config) {
  if (!config) return std::unexpected(errors::NewMissingParameterError("cfg").ToError());
  if (config->Endpoint.empty()) {
    return std::unexpected(errors::NewMissingParameterError("Endpoint").ToError());
  }
  if (config->ServiceName.empty()) {
    return std::unexpected(errors::NewMissingParameterError("ServiceName").ToError());
  }
  base::Result<InterceptorFactory> mesh = NewServiceMeshInterceptor(config->ServiceName);
  if (!mesh) return std::unexpected(mesh.error().Wrap("invalid ServiceName"));
  auto target = TargetOf(config->Endpoint);
  if (!target) return std::unexpected(target.error());

  const std::shared_ptr<::grpc::ChannelCredentials> credentials =
      config->UseTLS ? ::grpc::SslCredentials(::grpc::SslCredentialsOptions())
                     : ::grpc::InsecureChannelCredentials();
  const auto open_failed = [&](std::string_view why) {
    return std::unexpected(
        errors::NewNetworkError(
            {errors::Cause(base::Error("could not open a channel to " + base::Quote(*target) +
                                       ": " + std::string(why)))})
            .ToError());
  };
  if (!credentials) return open_failed("no transport credentials");

  ::grpc::ChannelArguments arguments;
  arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, static_cast<int>(kKeepaliveTime.count()));
  arguments.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);

  std::vector<std::unique_ptr<gx::ClientInterceptorFactoryInterface>> interceptors;
  interceptors.push_back(std::make_unique<ForwardingFactory>(*std::move(mesh),
                                                             /*unary_only=*/false));
  for (auto& factory : config->Interceptors) {
    if (factory) {
      interceptors.push_back(
          std::make_unique<ForwardingFactory>(std::move(factory), /*unary_only=*/true));
    }
  }

  auto channel = gx::CreateCustomChannelWithInterceptors(*target, credentials, arguments,
                                                         std::move(interceptors));
  if (!channel) return open_failed("no channel");
  // A target gRPC cannot use gives a channel that fails every call; a fresh usable channel is
  // idle. Asking does not connect.
  const grpc_connectivity_state state = channel->GetState(/*try_to_connect=*/false);
  if (state == GRPC_CHANNEL_SHUTDOWN || state == GRPC_CHANNEL_TRANSIENT_FAILURE) {
    return open_failed("the target is not usable");
  }
  return channel;
}

}  // namespace core::grpc
