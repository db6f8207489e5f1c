#include "platform/secrets/fake_secret_store.h"

namespace platform::secrets {

namespace {
base::Error Locked() { return base::Error(kUnreadable, "the keyring is locked"); }
}  // namespace

base::Result<std::optional<std::string>> FakeSecretStore::Read(std::string_view service,
                                                               std::string_view account) {
  std::lock_guard lock(mutex_);
  if (locked_) return std::unexpected(Locked());
  auto it = items_.find({std::string(service), std::string(account)});
  if (it == items_.end()) return std::optional<std::string>();
  return std::optional<std::string>(it->second);
}

base::Result<void> FakeSecretStore::Write(std::string_view service, std::string_view account,
                                          std::string_view data) {
  std::lock_guard lock(mutex_);
  if (locked_) return std::unexpected(Locked());
  items_[{std::string(service), std::string(account)}] = std::string(data);
  ++changes_;
  return {};
}

base::Result<void> FakeSecretStore::Delete(std::string_view service, std::string_view account) {
  std::lock_guard lock(mutex_);
  if (locked_) return std::unexpected(Locked());
  items_.erase({std::string(service), std::string(account)});
  ++changes_;
  return {};
}

void FakeSecretStore::Lock() {
  std::lock_guard lock(mutex_);
  locked_ = true;
}

void FakeSecretStore::Unlock() {
  std::lock_guard lock(mutex_);
  locked_ = false;
}

int FakeSecretStore::changes() const {
  std::lock_guard lock(mutex_);
  return changes_;
}

}  // namespace platform::secrets
