#include "networking/zeru/call.h"

namespace zeru {

services::CallOptions AuthOptions(const base::Context& context, const AccessToken& token) {
  services::CallOptions options;
  options.metadata.emplace_back("authorization", "Bearer " + token.Value());
  options.context = context;
  return options;
}

}  // namespace zeru
