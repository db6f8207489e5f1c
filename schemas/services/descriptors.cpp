#include "schemas/services/descriptors.h"

#include <cstdio>
#include <cstdlib>

#include <map>
#include <memory>
#include <mutex>

namespace services {

namespace pb = google::protobuf;

const MethodDescriptor* ServiceDescriptor::Find(std::string_view method_name) const {
  for (const MethodDescriptor& method : methods) {
    if (method.name == method_name) return &method;
  }
  return nullptr;
}

void DieUndescribed(std::string_view full_name) {
  std::fprintf(stderr,
               "no descriptor for service %.*s: its schema's generated code is not linked into "
               "this program\n",
               static_cast<int>(full_name.size()), full_name.data());
  std::abort();
}

const ServiceDescriptor* Describe(std::string_view full_name) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<ServiceDescriptor>, std::less<>> built;
  std::lock_guard lock(mutex);
  if (auto it = built.find(full_name); it != built.end()) return it->second.get();

  const pb::ServiceDescriptor* service =
      pb::DescriptorPool::generated_pool()->FindServiceByName(std::string(full_name));
  if (service == nullptr) return nullptr;
  auto descriptor = std::make_unique<ServiceDescriptor>();
  descriptor->name = service->name();
  descriptor->full_name = service->full_name();
  for (int i = 0; i < service->method_count(); ++i) {
    const pb::MethodDescriptor* method = service->method(i);
    CallType type = CallType::kUnary;
    if (method->client_streaming() && method->server_streaming()) {
      type = CallType::kBidirectionalStreaming;
    } else if (method->client_streaming()) {
      type = CallType::kClientStreaming;
    } else if (method->server_streaming()) {
      type = CallType::kServerStreaming;
    }
    descriptor->methods.push_back({method->name(),
                                   "/" + service->full_name() + "/" + method->name(), type,
                                   method->input_type(), method->output_type()});
  }
  return built.emplace(std::string(full_name), std::move(descriptor)).first->second.get();
}

}  // namespace services
