#include "testkit/local_stack.h"

#include <google/protobuf/util/time_util.h>

#include "users/v1/users_api.pb.h"

namespace testkit {

FakeApiServer::Handler GenerateJwtHandler(const NatsServer& nats, GenerateJwtOptions options) {
  return [&nats, options](const google::protobuf::Message& request,
                          google::protobuf::Message& response) {
    users::v1::GenerateJWTRequest typed_request;
    if (request.GetDescriptor() != typed_request.GetDescriptor()) {
      return grpc::Status(grpc::StatusCode::INTERNAL, "GenerateJWT handler called with " +
                                                          request.GetDescriptor()->full_name());
    }
    typed_request.CopyFrom(request);
    const auto expires = std::chrono::system_clock::now() + options.valid_for;
    natsjwt::UserOptions user_options;
    user_options.name = typed_request.channel_user_id();
    user_options.expires = expires;
    const auto user = nats.NewUser(user_options);
    users::v1::GenerateJWTResponse answer;
    answer.set_jwt(user.jwt);
    answer.set_seed(user.seed);
    answer.set_nkey(user.public_key);
    *answer.mutable_expires_at() = google::protobuf::util::TimeUtil::SecondsToTimestamp(
        std::chrono::duration_cast<std::chrono::seconds>(expires.time_since_epoch()).count());
    if (response.GetDescriptor() != answer.GetDescriptor()) {
      return grpc::Status(grpc::StatusCode::INTERNAL, "GenerateJWT handler called for " +
                                                          response.GetDescriptor()->full_name());
    }
    response.CopyFrom(answer);
    return grpc::Status::OK;
  };
}

void ServeGenerateJwt(FakeApiServer& api, const NatsServer& nats, GenerateJwtOptions options) {
  api.Handle(kGenerateJwtPath, GenerateJwtHandler(nats, options));
}

LocalStack::LocalStack(Options options) {
  nats_ = std::make_unique<NatsServer>(options.nats);
  options.api.address = "127.0.0.1:0";
  api_ = std::make_unique<FakeApiServer>(options.api);
  ServeGenerateJwt(*api_, *nats_, options.credentials);
  front_door_ = std::make_unique<LocalFrontDoor>(
      LocalFrontDoor::Options{.address = options.address,
                              .grpc_port = api_->port(),
                              .websocket_port = nats_->websocket_port()});
}

std::shared_ptr<grpc::Channel> LocalStack::ConnectApi() const {
  return grpc::CreateChannel(address(), grpc::InsecureChannelCredentials());
}

base::Result<std::unique_ptr<NatsTestClient>> LocalStack::ConnectWebSocketClient() const {
  std::string host = address().substr(0, address().rfind(':'));
  if (host.starts_with('[')) host = host.substr(1, host.size() - 2);
  auto client = NatsTestClient::DialWebSocket(port(), host);
  if (!client) return client;
  const auto user = nats_->NewUser();
  if (auto signed_in = (*client)->SignIn(user.jwt, user.seed); !signed_in) {
    return std::unexpected(signed_in.error());
  }
  return client;
}

}  // namespace testkit
