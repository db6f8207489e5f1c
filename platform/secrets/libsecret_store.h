#pragma once

#include <mutex>
#include <string>

#include "platform/secrets/secret_store.h"

namespace platform::secrets {

// The desktop's Secret Service (GNOME Keyring, KWallet) through libsecret: generic items of the
// schema "app.direri.Secret" with the attributes "service" and "account", each holding its data
// as the item's secret.
//
// Where items live: reads, updates and deletes find the item in any collection; a new item is
// added to the collection behind the "default" alias (the login keyring, unlocked when the user
// logs in). No collection is ever created and nothing is ever written anywhere else: without a
// default collection a write fails as kUnreadable, and there is no plaintext fallback.
//
// Locked collections are never unlocked here (that would prompt the user): a matching item that
// is locked, a locked default collection, no Secret Service on the session bus, or any D-Bus
// failure fails as kUnreadable, so a caller never mistakes an unreadable item for an absent one.
//
// Threads: every call blocks on D-Bus round trips (up to the bus's 25-second call time-out), so
// call it from a background worker, never from the main thread. Calls from several threads are
// safe; they are served one at a time.
class LibsecretStore final : public SecretStore {
 public:
  // `label_prefix` starts each new item's label shown in keyring managers ("Direri").
  explicit LibsecretStore(std::string label_prefix = "Direri");

  base::Result<std::optional<std::string>> Read(std::string_view service,
                                                std::string_view account) override;
  base::Result<void> Write(std::string_view service, std::string_view account,
                           std::string_view data) override;
  base::Result<void> Delete(std::string_view service, std::string_view account) override;

 private:
  std::string label_prefix_;
  std::mutex mutex_;
};

}  // namespace platform::secrets
