#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/secrets/secret_store.h"

namespace platform::secrets {

// A secret store in memory for tests. `Lock` makes every operation fail as unreadable, as a
// locked keyring does, until `Unlock`.
class FakeSecretStore final : public SecretStore {
 public:
  base::Result<std::optional<std::string>> Read(std::string_view service,
                                                std::string_view account) override;
  base::Result<void> Write(std::string_view service, std::string_view account,
                           std::string_view data) override;
  base::Result<void> Delete(std::string_view service, std::string_view account) override;

  void Lock();
  void Unlock();
  // How many writes and deletes reached the store.
  int changes() const;

 private:
  mutable std::mutex mutex_;
  bool locked_ = false;
  int changes_ = 0;
  std::map<std::pair<std::string, std::string>, std::string> items_;
};

}  // namespace platform::secrets
