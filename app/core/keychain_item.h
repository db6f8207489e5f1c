#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/core/jwt_info.h"
#include "app/core/openai_chatgpt_oauth_credentials.h"
#include "app/core/session_auth_info.h"
#include "app/core/user.h"
#include "base/error.h"
#include "platform/notifications/notification_bus.h"
#include "platform/secrets/secret_store.h"

namespace core {

// The one module that reads, saves and deletes the app's secret items (the saved sign-in, the
// last user, the live-channel credentials, per-user keys and configurations). Items are JSON
// values in the secret store under the app's service; per-user accounts are the key, "." and
// the user id. Main thread.
//
// An item that does not decode as its account's type is reported (kDecodingPasswordErr) and left
// in place: the next save replaces it. An item that cannot be read (a locked keyring) is never
// written over: saves fail with kUnhandledError and store nothing.
//
// Values of other subsystems that have no record type here yet (provider keys, other
// credentials, CLI configurations, Slack connections, Google Workspace and Gemini credentials)
// are handed over as their JSON objects and lists; the read checks only their outer shape and
// the members it logs.
class KeychainItem {
 public:
  // Kinds of failure, as the error's kind.
  static constexpr base::ErrorKind kNoPassword{"noPassword"};
  static constexpr base::ErrorKind kUnhandledError{"unhandledError"};
  static constexpr base::ErrorKind kUnexpectedPasswordData{"unexpectedPasswordData"};
  static constexpr base::ErrorKind kDecodingPasswordErr{"decodingPasswordErr"};
  static constexpr base::ErrorKind kUnhandledDecoding{"unhandledDecoding"};
  static constexpr base::ErrorKind kEncodePasswordErr{"encodePasswordErr"};
  static constexpr base::ErrorKind kUndefinedService{"undefinedService"};

  // Global accounts.
  static constexpr std::string_view kCurrentLoggedInUserAuth = "currentLoggedInUserAuth";
  static constexpr std::string_view kLastLoggedInUser = "lastLoggedInUser";
  static constexpr std::string_view kCurrentJWTInfo = "currentJWTInfo";
  // Per-user keys (and the older global forms of the first and the last).
  static constexpr std::string_view kUserAPIKeys = "userAPIKeys";
  static constexpr std::string_view kOtherCredentials = "otherCredentials";
  static constexpr std::string_view kOpenAIChatGPTOAuth = "openAIChatGPTOAuth";
  static constexpr std::string_view kClaudeCLIConfiguration = "claudeCLIConfiguration";
  static constexpr std::string_view kCodexCLIConfiguration = "codexCLIConfiguration";
  static constexpr std::string_view kAntigravityCLIConfiguration = "antigravityCLIConfiguration";
  static constexpr std::string_view kPiCLIConfiguration = "piCLIConfiguration";
  static constexpr std::string_view kPrimeVirirCLIConfiguration = "primeVirirCLIConfiguration";
  static constexpr std::string_view kSlackConnections = "slackConnections";
  static constexpr std::string_view kGoogleWorkspace = "googleWorkspace";
  static constexpr std::string_view kGeminiOAuth = "geminiOAuth";
  static constexpr std::string_view kContentKeyring = "contentKeyring";

  // Notifications posted after saves.
  static constexpr std::string_view kInferenceCredentialsDidChange =
      "InferenceCredentialsDidChange";
  static constexpr std::string_view kSlackConnectionsDidChange = "SlackConnectionsDidChange";
  static constexpr std::string_view kGoogleWorkspaceCredentialsDidChange =
      "GoogleWorkspaceCredentialsDidChange";

  // Where the diagnostic lines go (standard output unless a test catches them). They never
  // carry a secret.
  using LogLine = std::function<void(std::string_view line)>;

  // `service` is the app's bundle identifier.
  KeychainItem(platform::secrets::SecretStore& store,
               platform::notifications::NotificationBus& notifications, std::string service,
               LogLine log = {});

  const std::string& service() const { return service_; }

  // Per-user account name: `key`, "." and `user_id`.
  static std::string UserAccount(std::string_view key, std::string_view user_id);

  // Generic items by account. `read` decodes the stored JSON and checks it against the type its
  // account names: kNoPassword (absent), kUnhandledError (unreadable), kDecodingPasswordErr,
  // kUnhandledDecoding (an account of no known kind).
  base::Result<nlohmann::json> read(std::string_view account);
  // Stores `value` under the account, replacing what is there. Fails, storing nothing, when the
  // item cannot be read (kUnhandledError), the account is of no known kind
  // (kUnhandledDecoding), the value is not of the account's type or cannot be encoded
  // (kEncodePasswordErr), or the store refuses the write (kEncodePasswordErr for a new item,
  // kUnhandledError for a replaced one).
  base::Result<void> save(const nlohmann::json& value, std::string_view account);
  // Removes an item directly; an absent item is not an error.
  base::Result<void> deleteItem(std::string_view account);

  // Per-user items of the cached last user: saves fail with kUndefinedService without one;
  // deletes do nothing without one and ignore failures.
  base::Result<void> saveForCurrentUser(const nlohmann::json& value, std::string_view key);
  void deleteForCurrentUser(std::string_view key);
  // The JSON stored under the per-user account of `key`; absent without a user or on any failure.
  std::optional<nlohmann::json> readForCurrentUser(std::string_view key);

  // The saved sign-in.
  std::optional<SessionAuthInfo> currentLoggedInUserAuth();
  base::Result<void> saveCurrentLoggedInUserAuth(const SessionAuthInfo& auth);
  void deleteCurrentLoggedInUserAuth();

  // The last signed-in user, cached after the first definite read (an unreadable store is asked
  // again next time).
  std::optional<User> lastLoggedInUser();
  // Writes only when no user is cached, the id differs, or `user.updatedAt` is later than the
  // cached one (or the cached one has none); the cache follows a successful write.
  base::Result<void> saveLastLoggedInUser(const User& user);
  void deleteLastLoggedInUser();

  // The live-channel credentials.
  std::optional<JWTInfo> currentJWTInfo();
  base::Result<void> saveCurrentJWTInfo(const JWTInfo& info);
  void deleteCurrentJWTInfo();

  // Provider keys ("APIKeys" object). The read moves an older global item to the user's
  // account, but only when the user's account holds nothing (absent, not unreadable).
  std::optional<nlohmann::json> userAPIKeys();
  // Posts "InferenceCredentialsDidChange" after a successful save.
  base::Result<void> saveUserAPIKeys(const nlohmann::json& keys);

  std::optional<nlohmann::json> otherCredentials();  // a list
  std::optional<OpenAIChatGPTOAuthCredentials> openAIChatGPTOAuth();
  std::optional<nlohmann::json> claudeCLIConfiguration();
  std::optional<nlohmann::json> codexCLIConfiguration();
  std::optional<nlohmann::json> antigravityCLIConfiguration();
  std::optional<nlohmann::json> piCLIConfiguration();
  std::optional<nlohmann::json> primeVirirCLIConfiguration();

  // Google Workspace credentials: an object with an optional "client" and a list "accounts".
  std::optional<nlohmann::json> googleWorkspace();
  // Without a client and with no accounts the item is deleted instead. Posts
  // "GoogleWorkspaceCredentialsDidChange" after a delete or a successful save.
  base::Result<void> saveGoogleWorkspace(const nlohmann::json& credentials);

  // Slack connections: a list; empty without a user or on any failure.
  nlohmann::json slackConnections();
  // An empty list deletes the item. Posts "SlackConnectionsDidChange" after a delete or a
  // successful save.
  base::Result<void> saveSlackConnections(const nlohmann::json& connections);

  // The serialised content keyring of `user_id`; absent on any failure.
  std::optional<std::string> contentKeyring(std::string_view user_id);
  base::Result<void> saveContentKeyring(std::string_view bytes, std::string_view user_id);

 private:
  // The user id of per-user accounts: the cached last user's, when it has a non-empty one.
  std::optional<std::string> CurrentUserId();
  void Log(std::string_view line) const;
  void DeleteGlobal(std::string_view account, std::string_view failure_line);

  platform::secrets::SecretStore& store_;
  platform::notifications::NotificationBus& notifications_;
  std::string service_;
  LogLine log_;
  bool last_user_loaded_ = false;
  std::optional<User> last_user_;
};

}  // namespace core
