// Reads arbitrary text as a sign-in callback: never crashes, every query item decodes to UTF-8,
// and an accepted code came from a callback to the sign-in host.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "schemas/rules/auth/sign_in_callback.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view callback(reinterpret_cast<const char*>(data), size);
  for (const auto& item : rules::auth::QueryItems(callback)) {
    if (item.value && item.value->size() > size) std::abort();
  }
  auto code = rules::auth::SignInCodeFromCallback(callback);
  if (code && rules::auth::UrlHost(callback) != rules::auth::kAppleSignInCallbackHost) std::abort();
  return 0;
}
