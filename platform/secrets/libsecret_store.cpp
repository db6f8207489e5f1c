#include "platform/secrets/libsecret_store.h"

#include <libsecret/secret.h>

#include <memory>
#include <vector>

#include <fmt/format.h>

namespace platform::secrets {

namespace {

const SecretSchema* Schema() {
  static const SecretSchema schema = {
      "app.direri.Secret",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
  };
  return &schema;
}

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct HashUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};

base::Error Unreadable(std::string_view what, GError* error) {
  std::unique_ptr<GError, ErrorFree> owned(error);
  return base::Error(kUnreadable,
                     fmt::format("{}: {}", what,
                                 error != nullptr && error->message != nullptr ? error->message
                                                                               : "unknown error"));
}

// The item's name in errors; service and account are names, never secrets.
std::string Name(const std::string& service, const std::string& account) {
  return fmt::format("secret \"{}\" / \"{}\"", service, account);
}

base::Result<void> CheckNames(const std::string& service, const std::string& account) {
  if (service.empty() || account.empty()) {
    return base::Fail("a secret needs a service and an account name");
  }
  if (service.find('\0') != std::string::npos || account.find('\0') != std::string::npos) {
    return base::Fail("a secret's service and account names cannot hold NUL characters");
  }
  return {};
}

base::Result<GPtr<SecretService>> Connect() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (service == nullptr) return std::unexpected(Unreadable("no Secret Service", error));
  return GPtr<SecretService>(service);
}

// The items that match, each with its secret loaded when it is unlocked.
struct Matches {
  std::vector<GPtr<SecretItem>> items;
  bool any_locked = false;
};

base::Result<Matches> Search(SecretService* service, const std::string& service_name,
                             const std::string& account) {
  std::unique_ptr<GHashTable, HashUnref> attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("service"),
                      const_cast<char*>(service_name.c_str()));
  g_hash_table_insert(attributes.get(), const_cast<char*>("account"),
                      const_cast<char*>(account.c_str()));
  GError* error = nullptr;
  // Never SECRET_SEARCH_UNLOCK: a locked item stays locked and is reported as unreadable.
  GList* found = secret_service_search_sync(
      service, Schema(), attributes.get(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
      &error);
  if (error != nullptr) {
    g_list_free_full(found, g_object_unref);
    return std::unexpected(Unreadable("could not search the keyring", error));
  }
  Matches matches;
  for (GList* node = found; node != nullptr; node = node->next) {
    auto* item = static_cast<SecretItem*>(node->data);
    if (secret_item_get_locked(item)) matches.any_locked = true;
    matches.items.emplace_back(item);
  }
  g_list_free(found);
  return matches;
}

base::Error Locked(const std::string& name) {
  return base::Error(kUnreadable, fmt::format("{} is in a locked keyring; unlock it in the "
                                              "keyring manager and try again",
                                              name));
}

}  // namespace

LibsecretStore::LibsecretStore(std::string label_prefix) : label_prefix_(std::move(label_prefix)) {}

base::Result<std::optional<std::string>> LibsecretStore::Read(std::string_view service_name,
                                                              std::string_view account_name) {
  const std::string service_s(service_name), account(account_name);
  if (auto ok = CheckNames(service_s, account); !ok) return std::unexpected(ok.error());
  const auto name = Name(service_s, account);
  std::lock_guard lock(mutex_);
  auto service = Connect();
  if (!service) return base::Wrap(service, fmt::format("could not read {}", name));
  auto matches = Search(service->get(), service_s, account);
  if (!matches) return base::Wrap(matches, fmt::format("could not read {}", name));
  if (matches->any_locked) return std::unexpected(Locked(name));
  if (matches->items.empty()) return std::optional<std::string>();
  std::unique_ptr<SecretValue, ValueUnref> value(secret_item_get_secret(matches->items[0].get()));
  if (value == nullptr) {
    return base::Fail(
        kUnreadable,
        fmt::format("could not read {}: the keyring did not hand over its data", name));
  }
  gsize length = 0;
  const gchar* data = secret_value_get(value.get(), &length);
  return std::optional<std::string>(std::string(data, length));
}

base::Result<void> LibsecretStore::Write(std::string_view service_name,
                                         std::string_view account_name, std::string_view data) {
  const std::string service_s(service_name), account(account_name);
  if (auto ok = CheckNames(service_s, account); !ok) return ok;
  const auto name = Name(service_s, account);
  std::lock_guard lock(mutex_);
  auto service = Connect();
  if (!service) return base::Wrap(service, fmt::format("could not save {}", name));
  auto matches = Search(service->get(), service_s, account);
  if (!matches) return base::Wrap(matches, fmt::format("could not save {}", name));
  if (matches->any_locked) return std::unexpected(Locked(name));

  std::unique_ptr<SecretValue, ValueUnref> value(
      secret_value_new(data.data(), static_cast<gssize>(data.size()), "text/plain"));
  GError* error = nullptr;
  if (!matches->items.empty()) {
    // Update in place, as the keyring's own tools do; the item keeps its collection and label.
    if (!secret_item_set_secret_sync(matches->items[0].get(), value.get(), nullptr, &error)) {
      return std::unexpected(Unreadable(fmt::format("could not save {}", name), error));
    }
    return {};
  }

  GPtr<SecretCollection> collection(secret_collection_for_alias_sync(
      service->get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
  if (error != nullptr) {
    return std::unexpected(Unreadable(fmt::format("could not save {}", name), error));
  }
  if (collection == nullptr) {
    return base::Fail(kUnreadable,
                      fmt::format("could not save {}: the Secret Service has no default keyring; "
                                  "create one in the keyring manager",
                                  name));
  }
  if (secret_collection_get_locked(collection.get())) return std::unexpected(Locked(name));

  std::unique_ptr<GHashTable, HashUnref> attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("service"),
                      const_cast<char*>(service_s.c_str()));
  g_hash_table_insert(attributes.get(), const_cast<char*>("account"),
                      const_cast<char*>(account.c_str()));
  const auto label = fmt::format("{} ({})", label_prefix_, account);
  GPtr<SecretItem> item(secret_item_create_sync(collection.get(), Schema(), attributes.get(),
                                                label.c_str(), value.get(),
                                                SECRET_ITEM_CREATE_REPLACE, nullptr, &error));
  if (item == nullptr) {
    return std::unexpected(Unreadable(fmt::format("could not save {}", name), error));
  }
  return {};
}

base::Result<void> LibsecretStore::Delete(std::string_view service_name,
                                          std::string_view account_name) {
  const std::string service_s(service_name), account(account_name);
  if (auto ok = CheckNames(service_s, account); !ok) return ok;
  const auto name = Name(service_s, account);
  std::lock_guard lock(mutex_);
  auto service = Connect();
  if (!service) return base::Wrap(service, fmt::format("could not delete {}", name));
  auto matches = Search(service->get(), service_s, account);
  if (!matches) return base::Wrap(matches, fmt::format("could not delete {}", name));
  if (matches->any_locked) return std::unexpected(Locked(name));
  for (const auto& item : matches->items) {
    GError* error = nullptr;
    if (!secret_item_delete_sync(item.get(), nullptr, &error)) {
      return std::unexpected(Unreadable(fmt::format("could not delete {}", name), error));
    }
  }
  return {};
}

}  // namespace platform::secrets
