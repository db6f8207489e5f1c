#pragma once

#include <string>

#include "platform/secrets/secret_store.h"

namespace platform::secrets {

// The desktop's Secret Service (GNOME Keyring, KWallet) through libsecret: generic items of the
// schema "app.direri.Secret" with the attributes "service" and "account", the data stored as
// text of the default collection. A locked collection is never unlocked behind the user's back
// without a prompt: reads and writes on it fail as kUnreadable.
class LibsecretStore final : public SecretStore {
 public:
  // `label_prefix` starts each item's label shown in keyring managers ("Direri").
  explicit LibsecretStore(std::string label_prefix = "Direri");

  base::Result<std::optional<std::string>> Read(std::string_view service,
                                                std::string_view account) override;
  base::Result<void> Write(std::string_view service, std::string_view account,
                           std::string_view data) override;
  base::Result<void> Delete(std::string_view service, std::string_view account) override;

 private:
  std::string label_prefix_;
};

}  // namespace platform::secrets
