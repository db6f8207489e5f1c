#include "testkit/fake_api_server.h"

#include <grpc/grpc.h>

namespace testkit {

namespace pb = google::protobuf;

class FakeApiServer::Dispatcher final : public CallHandler {
 public:
  explicit Dispatcher(FakeApiServer& owner) : owner_(owner) {}
  grpc::Status Handle(grpc::ServerContext& context, std::string_view path,
                      const pb::Message& request, pb::Message& response) override {
    return owner_.Answer(context, path, request, response);
  }

 private:
  FakeApiServer& owner_;
};

FakeApiServer::FakeApiServer(Options options)
    : tokens_{std::string(kToken)}, dispatcher_(std::make_unique<Dispatcher>(*this)) {
  LoopbackServer::Options server_options;
  server_options.address = options.address;
  const int interval = static_cast<int>(options.min_ping_interval.count());
  server_options.int_arguments = {
      {GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1},
      {GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, interval},
      {GRPC_ARG_HTTP2_MAX_PING_STRIKES, 0},
  };
  server_ = std::make_unique<LoopbackServer>(MakeForwardingServices(*dispatcher_),
                                             std::move(server_options));
}

FakeApiServer::~FakeApiServer() { server_.reset(); }

void FakeApiServer::AcceptToken(std::string token) {
  std::lock_guard lock(mutex_);
  tokens_.insert(std::move(token));
}

void FakeApiServer::RefuseToken(std::string_view token) {
  std::lock_guard lock(mutex_);
  if (auto it = tokens_.find(token); it != tokens_.end()) tokens_.erase(it);
}

void FakeApiServer::AllowWithoutToken(std::string_view path) {
  std::lock_guard lock(mutex_);
  open_paths_.emplace(path);
}

void FakeApiServer::Reply(std::string_view path, const pb::Message& response) {
  std::shared_ptr<const pb::Message> copy(response.New());
  const_cast<pb::Message&>(*copy).CopyFrom(response);
  Handle(path, [copy](const pb::Message&, pb::Message& out) {
    if (out.GetDescriptor() != copy->GetDescriptor()) {
      return grpc::Status(grpc::StatusCode::INTERNAL,
                          "scripted reply is a " + copy->GetDescriptor()->full_name() +
                              ", the method answers " + out.GetDescriptor()->full_name());
    }
    out.CopyFrom(*copy);
    return grpc::Status::OK;
  });
}

void FakeApiServer::Fail(std::string_view path, grpc::StatusCode code, std::string message) {
  Handle(path, [code, message = std::move(message)](const pb::Message&, pb::Message&) {
    return grpc::Status(code, message);
  });
}

void FakeApiServer::Handle(std::string_view path, Handler handler) {
  std::lock_guard lock(mutex_);
  scripts_[std::string(path)].push_back(std::move(handler));
}

void FakeApiServer::Reset(std::string_view path) {
  std::lock_guard lock(mutex_);
  if (auto it = scripts_.find(path); it != scripts_.end()) scripts_.erase(it);
}

std::vector<RecordedCall> FakeApiServer::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<RecordedCall> FakeApiServer::CallsTo(std::string_view path) const {
  std::vector<RecordedCall> out;
  for (RecordedCall& call : Calls()) {
    if (call.path == path) out.push_back(std::move(call));
  }
  return out;
}

grpc::Status FakeApiServer::CheckMetadata(const std::multimap<std::string, std::string>& metadata,
                                          std::string_view path) const {
  // Called with mutex_ held.
  if (!open_paths_.contains(path)) {
    const auto authorization = metadata.find("authorization");
    if (authorization == metadata.end()) {
      return grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "missing authorization");
    }
    constexpr std::string_view kBearer = "Bearer ";
    const std::string& value = authorization->second;
    if (!value.starts_with(kBearer) || !tokens_.contains(value.substr(kBearer.size()))) {
      return grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "invalid access token");
    }
  }
  const auto client = metadata.find("x-direri-client");
  const auto build = metadata.find("x-direri-build");
  if ((client == metadata.end()) != (build == metadata.end())) {
    return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT,
                        "x-direri-client and x-direri-build travel together");
  }
  if (client != metadata.end() && client->second != "mac" && client->second != "virir") {
    return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "unknown client " + client->second);
  }
  return grpc::Status::OK;
}

grpc::Status FakeApiServer::Answer(grpc::ServerContext& context, std::string_view path,
                                   const pb::Message& request, pb::Message& response) {
  RecordedCall call;
  call.path = std::string(path);
  std::shared_ptr<pb::Message> copy(request.New());
  copy->CopyFrom(request);
  call.request = std::move(copy);
  for (const auto& [key, value] : context.client_metadata()) {
    call.metadata.emplace(std::string(key.data(), key.size()),
                          std::string(value.data(), value.size()));
  }

  Handler handler;
  {
    std::lock_guard lock(mutex_);
    call.status = CheckMetadata(call.metadata, path);
    if (call.status.ok()) {
      if (auto it = scripts_.find(path); it != scripts_.end() && !it->second.empty()) {
        handler = it->second.front();
        if (it->second.size() > 1) it->second.pop_front();
      }
    }
  }
  // Scripts run outside the lock: they may call back into the server.
  if (call.status.ok() && handler) call.status = handler(request, response);
  if (!call.status.ok()) response.Clear();

  std::lock_guard lock(mutex_);
  calls_.push_back(call);
  return call.status;
}

}  // namespace testkit
