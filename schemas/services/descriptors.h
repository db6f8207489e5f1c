#pragma once

#include <google/protobuf/descriptor.h>

#include <string>
#include <string_view>
#include <vector>

namespace services {

// How a method streams, in the order the gRPC platform numbers them.
enum class CallType { kUnary, kClientStreaming, kServerStreaming, kBidirectionalStreaming };

struct MethodDescriptor {
  std::string name;  // "Login"
  std::string path;  // "/auth.v1.AuthAPI/Login"
  CallType call_type = CallType::kUnary;
  const google::protobuf::Descriptor* request = nullptr;
  const google::protobuf::Descriptor* response = nullptr;
};

struct ServiceDescriptor {
  std::string name;       // "AuthAPI"
  std::string full_name;  // "auth.v1.AuthAPI"
  // In the order the schema declares them.
  std::vector<MethodDescriptor> methods;

  // The method of that exact (case-sensitive) name, or null.
  const MethodDescriptor* Find(std::string_view method_name) const;
};

// The descriptor of a service of the schema library by full name, built on first use and the
// same object on every later call. Null when the library has no such service.
const ServiceDescriptor* Describe(std::string_view full_name);

// Ends the program with "no descriptor for service %s: its schema's generated code is not
// linked into this program" on standard error: a build fault, not a runtime condition.
[[noreturn]] void DieUndescribed(std::string_view full_name);

// The descriptor of a generated service class (`auth::v1::AuthAPI`). The service's schema
// file must be linked in (protobuf's generated pool holds only linked files).
template <typename Service>
const ServiceDescriptor& DescriptorOf() {
  static const ServiceDescriptor* const descriptor = Describe(Service::service_full_name());
  if (descriptor == nullptr) DieUndescribed(Service::service_full_name());
  return *descriptor;
}

}  // namespace services
