#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace platform::secrets {

// Failures of a secret store, as the error's kind.
inline constexpr base::ErrorKind kUnreadable{
    "secret store unreadable"};  // locked, no service, denied

// Where the app keeps its secrets: items named by a service and an account, each holding one
// byte string. Reads tell an absent item (an empty optional) from one that cannot be read (an
// error of kind kUnreadable). Nothing is ever kept in clear on disk by the store itself.
class SecretStore {
 public:
  virtual ~SecretStore() = default;

  virtual base::Result<std::optional<std::string>> Read(std::string_view service,
                                                        std::string_view account) = 0;
  // Stores `data` under the item, replacing any earlier value.
  virtual base::Result<void> Write(std::string_view service, std::string_view account,
                                   std::string_view data) = 0;
  // Removes the item; an absent item is not an error.
  virtual base::Result<void> Delete(std::string_view service, std::string_view account) = 0;
};

}  // namespace platform::secrets
