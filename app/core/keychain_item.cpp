#include "app/core/keychain_item.h"

#include <cstdio>

#include <fmt/format.h>

namespace core {

namespace {

namespace json = platform::json;

constexpr std::string_view kHyphens = "---------------------------------";

// What the stored JSON of an account must be.
enum class ItemKind {
  sessionAuth,
  user,
  jwt,
  apiKeys,
  otherCredentials,
  chatGPTOAuth,
  cliConfiguration,
  slackConnections,
  googleWorkspace,
  geminiOAuth,
  contentKeyring,
};

struct KindOfAccount {
  ItemKind kind;
  // The global accounts whose reads log what they found.
  bool logged = false;
};

// The decoding table, tested in this order.
std::optional<KindOfAccount> KindOf(std::string_view account) {
  if (account == KeychainItem::kCurrentLoggedInUserAuth)
    return KindOfAccount{ItemKind::sessionAuth};
  if (account == KeychainItem::kLastLoggedInUser) return KindOfAccount{ItemKind::user, true};
  if (account == KeychainItem::kCurrentJWTInfo) return KindOfAccount{ItemKind::jwt, true};
  if (account == KeychainItem::kUserAPIKeys) return KindOfAccount{ItemKind::apiKeys, true};
  if (account == KeychainItem::kGeminiOAuth) return KindOfAccount{ItemKind::geminiOAuth, true};
  struct Prefix {
    std::string_view key;
    ItemKind kind;
  };
  static constexpr Prefix kPrefixes[] = {
      {KeychainItem::kUserAPIKeys, ItemKind::apiKeys},
      {KeychainItem::kOtherCredentials, ItemKind::otherCredentials},
      {KeychainItem::kOpenAIChatGPTOAuth, ItemKind::chatGPTOAuth},
      {KeychainItem::kClaudeCLIConfiguration, ItemKind::cliConfiguration},
      {KeychainItem::kCodexCLIConfiguration, ItemKind::cliConfiguration},
      {KeychainItem::kAntigravityCLIConfiguration, ItemKind::cliConfiguration},
      {KeychainItem::kPiCLIConfiguration, ItemKind::cliConfiguration},
      {KeychainItem::kPrimeVirirCLIConfiguration, ItemKind::cliConfiguration},
      {KeychainItem::kSlackConnections, ItemKind::slackConnections},
      {KeychainItem::kGoogleWorkspace, ItemKind::googleWorkspace},
      {KeychainItem::kGeminiOAuth, ItemKind::geminiOAuth},
      {KeychainItem::kContentKeyring, ItemKind::contentKeyring},
  };
  for (const auto& prefix : kPrefixes) {
    if (account.size() > prefix.key.size() + 1 && account.starts_with(prefix.key) &&
        account[prefix.key.size()] == '.') {
      return KindOfAccount{prefix.kind};
    }
  }
  return std::nullopt;
}

base::Result<void> CheckOptionalStrings(const nlohmann::json& value,
                                        std::initializer_list<std::string_view> names) {
  for (auto name : names) {
    auto member = json::OptionalString(value, name);
    if (!member) return std::unexpected(member.error());
  }
  return {};
}

base::Result<void> CheckRequiredStrings(const nlohmann::json& value,
                                        std::initializer_list<std::string_view> names) {
  for (auto name : names) {
    auto member = json::RequiredString(value, name);
    if (!member) return std::unexpected(member.error());
  }
  return {};
}

base::Result<void> CheckListOfObjects(const nlohmann::json& value) {
  if (!value.is_array()) return base::Fail("not a list");
  for (const auto& entry : value) {
    if (!entry.is_object()) return base::Fail("a list entry is not an object");
  }
  return {};
}

base::Result<void> CheckGemini(const nlohmann::json& value) {
  if (auto strings = CheckRequiredStrings(value, {"accessToken", "refreshToken", "projectId"});
      !strings) {
    return strings;
  }
  if (auto email = json::OptionalString(value, "email"); !email) {
    return std::unexpected(email.error());
  }
  if (auto expires = json::OptionalDate(value, "expiresAt"); !expires) {
    return std::unexpected(expires.error());
  }
  if (auto refreshed = json::RequiredDate(value, "lastRefresh"); !refreshed) {
    return std::unexpected(refreshed.error());
  }
  return {};
}

// Checks that `value` is of `kind`: the record types decode as a whole; the values of other
// subsystems are checked for their outer shape and the members this module reads.
base::Result<void> Check(ItemKind kind, const nlohmann::json& value) {
  switch (kind) {
    case ItemKind::sessionAuth: {
      auto decoded = SessionAuthInfo::FromJSON(value);
      if (!decoded) return std::unexpected(decoded.error());
      return {};
    }
    case ItemKind::user: {
      auto decoded = User::FromJSON(value);
      if (!decoded) return std::unexpected(decoded.error());
      return {};
    }
    case ItemKind::jwt: {
      auto decoded = JWTInfo::FromJSON(value);
      if (!decoded) return std::unexpected(decoded.error());
      return {};
    }
    case ItemKind::chatGPTOAuth: {
      auto decoded = OpenAIChatGPTOAuthCredentials::FromJSON(value);
      if (!decoded) return std::unexpected(decoded.error());
      return {};
    }
    case ItemKind::apiKeys:
      if (!value.is_object()) return base::Fail("not an object");
      return CheckOptionalStrings(
          value,
          {"openai", "anthropic", "gemini", "deepseek", "grok", "groq", "fireworks", "elevenLabs",
           "dudozuzu", "openrouter", "openrouterManagementKey", "ollamaBaseURL"});
    case ItemKind::otherCredentials:
    case ItemKind::slackConnections:
      return CheckListOfObjects(value);
    case ItemKind::cliConfiguration:
      return CheckRequiredStrings(value, {"executablePath", "version"});
    case ItemKind::googleWorkspace: {
      if (!value.is_object()) return base::Fail("not an object");
      auto accounts = value.find("accounts");
      if (accounts == value.end() || !accounts->is_array()) {
        return base::Fail("missing or invalid \"accounts\"");
      }
      auto client = value.find("client");
      if (client != value.end() && !client->is_null() && !client->is_object()) {
        return base::Fail("missing or invalid \"client\"");
      }
      return {};
    }
    case ItemKind::geminiOAuth:
      return CheckGemini(value);
    case ItemKind::contentKeyring: {
      if (!value.is_string()) return base::Fail("not a string");
      auto bytes = json::DecodeBytes(value.get<std::string>());
      if (!bytes) return std::unexpected(bytes.error());
      return {};
    }
  }
  return base::Fail("unknown kind");
}

const char* Flag(bool value) { return value ? "true" : "false"; }

bool HasMember(const nlohmann::json& value, std::string_view name) {
  auto it = value.find(name);
  return it != value.end() && !it->is_null();
}

std::string StringMember(const nlohmann::json& value, std::string_view name) {
  auto it = value.find(name);
  return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The compact JSON text of a value; fails on text that is not UTF-8.
base::Result<std::string> Encode(const nlohmann::json& value) {
  try {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    return base::Fail("the value cannot be encoded as JSON");
  }
}

bool IsEmptyList(const nlohmann::json& value) { return value.is_array() && value.empty(); }

}  // namespace

KeychainItem::KeychainItem(platform::secrets::SecretStore& store,
                           platform::notifications::NotificationBus& notifications,
                           std::string service, LogLine log)
    : store_(store),
      notifications_(notifications),
      service_(std::move(service)),
      log_(std::move(log)) {}

std::string KeychainItem::UserAccount(std::string_view key, std::string_view user_id) {
  return fmt::format("{}.{}", key, user_id);
}

void KeychainItem::Log(std::string_view line) const {
  if (log_) {
    log_(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

base::Result<nlohmann::json> KeychainItem::read(std::string_view account) {
  auto stored = store_.Read(service_, account);
  if (!stored) {
    return std::unexpected(stored.error().Wrap(
        kUnhandledError, fmt::format("could not read the keychain item \"{}\"", account)));
  }
  if (!*stored) {
    return base::Fail(kNoPassword, fmt::format("no keychain item \"{}\"", account));
  }
  auto kind = KindOf(account);
  if (!kind) {
    return base::Fail(kUnhandledDecoding,
                      fmt::format("the keychain item \"{}\" is of no known kind", account));
  }
  // The parser's own message may quote the stored bytes, which can be secret: it is not kept.
  auto value = json::Parse(**stored);
  if (!value) {
    return base::Fail(kDecodingPasswordErr,
                      fmt::format("the keychain item \"{}\" is not valid JSON", account));
  }
  if (auto checked = Check(kind->kind, *value); !checked) {
    return std::unexpected(checked.error().Wrap(
        kDecodingPasswordErr, fmt::format("the keychain item \"{}\" does not decode", account)));
  }
  if (kind->logged) {
    switch (kind->kind) {
      case ItemKind::user:
        Log("----read item decoded into me----");
        Log(fmt::format("userId: {}", StringMember(*value, "id")));
        Log(kHyphens);
        break;
      case ItemKind::jwt:
        Log("----read item decoded into JWT info----");
        Log(kHyphens);
        break;
      case ItemKind::apiKeys:
        Log("----read item decoded into API keys----");
        Log(fmt::format("Has OpenAI key: {}", Flag(HasMember(*value, "openai"))));
        Log(fmt::format("Has Anthropic key: {}", Flag(HasMember(*value, "anthropic"))));
        Log(fmt::format("Has OpenRouter key: {}", Flag(HasMember(*value, "openrouter"))));
        Log(kHyphens);
        break;
      case ItemKind::geminiOAuth: {
        auto email = StringMember(*value, "email");
        auto project = StringMember(*value, "projectId");
        Log("----read item decoded into Gemini OAuth----");
        Log(fmt::format("Connected account: {}", email.empty() ? project : email));
        Log(fmt::format("Project id: {}", project));
        Log(fmt::format("Has refresh token: {}",
                        Flag(!StringMember(*value, "refreshToken").empty())));
        Log(kHyphens);
        break;
      }
      default:
        break;
    }
  }
  return value;
}

base::Result<void> KeychainItem::save(const nlohmann::json& value, std::string_view account) {
  auto kind = KindOf(account);
  if (!kind) {
    return base::Fail(kUnhandledDecoding,
                      fmt::format("the keychain item \"{}\" is of no known kind", account));
  }
  if (auto checked = Check(kind->kind, value); !checked) {
    return std::unexpected(checked.error().Wrap(
        kEncodePasswordErr,
        fmt::format("the value is not of the kind the keychain item \"{}\" holds", account)));
  }
  auto text = Encode(value);
  if (!text) {
    return std::unexpected(text.error().Wrap(
        kEncodePasswordErr, fmt::format("could not save the keychain item \"{}\"", account)));
  }
  // What is there decides between adding and replacing; an item that cannot be read is never
  // written over.
  auto stored = store_.Read(service_, account);
  if (!stored) {
    return std::unexpected(stored.error().Wrap(
        kUnhandledError, fmt::format("could not read the keychain item \"{}\"", account)));
  }
  const bool exists = stored->has_value();
  auto written = store_.Write(service_, account, *text);
  if (!written) {
    return std::unexpected(written.error().Wrap(
        exists ? kUnhandledError : kEncodePasswordErr,
        fmt::format("could not {} the keychain item \"{}\"", exists ? "update" : "add", account)));
  }
  return {};
}

base::Result<void> KeychainItem::deleteItem(std::string_view account) {
  auto deleted = store_.Delete(service_, account);
  if (!deleted) {
    return std::unexpected(deleted.error().Wrap(
        kUnhandledError, fmt::format("could not delete the keychain item \"{}\"", account)));
  }
  return {};
}

std::optional<std::string> KeychainItem::CurrentUserId() {
  auto user = lastLoggedInUser();
  if (!user || user->id.empty()) return std::nullopt;
  return user->id;
}

base::Result<void> KeychainItem::saveForCurrentUser(const nlohmann::json& value,
                                                    std::string_view key) {
  auto user_id = CurrentUserId();
  if (!user_id) {
    return base::Fail(kUndefinedService,
                      fmt::format("no signed-in user to save the keychain item \"{}\" for", key));
  }
  return save(value, UserAccount(key, *user_id));
}

void KeychainItem::deleteForCurrentUser(std::string_view key) {
  auto user_id = CurrentUserId();
  if (!user_id) return;
  (void)deleteItem(UserAccount(key, *user_id));
}

std::optional<nlohmann::json> KeychainItem::readForCurrentUser(std::string_view key) {
  auto user_id = CurrentUserId();
  if (!user_id) return std::nullopt;
  auto value = read(UserAccount(key, *user_id));
  if (!value) return std::nullopt;
  return std::move(*value);
}

void KeychainItem::DeleteGlobal(std::string_view account, std::string_view failure_line) {
  if (!deleteItem(account)) Log(failure_line);
}

std::optional<SessionAuthInfo> KeychainItem::currentLoggedInUserAuth() {
  auto value = read(kCurrentLoggedInUserAuth);
  if (!value) {
    Log("no current user saved in keychain");
    return std::nullopt;
  }
  auto auth = SessionAuthInfo::FromJSON(*value);
  if (!auth) return std::nullopt;
  return std::move(*auth);
}

base::Result<void> KeychainItem::saveCurrentLoggedInUserAuth(const SessionAuthInfo& auth) {
  return save(auth.ToJSON(), kCurrentLoggedInUserAuth);
}

void KeychainItem::deleteCurrentLoggedInUserAuth() {
  DeleteGlobal(kCurrentLoggedInUserAuth, "deleting last saved auth from keychain");
}

std::optional<User> KeychainItem::lastLoggedInUser() {
  if (last_user_loaded_) return last_user_;
  auto value = read(kLastLoggedInUser);
  if (!value && value.error().Is(kUnhandledError)) {
    // The store could not answer (a locked keyring): no user for now, asked again next time.
    return std::nullopt;
  }
  last_user_.reset();
  if (value) {
    if (auto user = User::FromJSON(*value)) last_user_ = std::move(*user);
  }
  last_user_loaded_ = true;
  return last_user_;
}

base::Result<void> KeychainItem::saveLastLoggedInUser(const User& user) {
  auto cached = lastLoggedInUser();
  const bool write =
      !cached || cached->id != user.id ||
      (user.updatedAt && (!cached->updatedAt || *user.updatedAt > *cached->updatedAt));
  if (!write) return {};
  if (auto saved = save(user.ToJSON(), kLastLoggedInUser); !saved) return saved;
  last_user_ = user;
  last_user_loaded_ = true;
  return {};
}

void KeychainItem::deleteLastLoggedInUser() {
  if (!deleteItem(kLastLoggedInUser)) {
    Log("deleting last saved user from keychain");
    return;
  }
  last_user_.reset();
  last_user_loaded_ = true;
}

std::optional<JWTInfo> KeychainItem::currentJWTInfo() {
  auto value = read(kCurrentJWTInfo);
  if (!value) {
    Log("no current JWT saved in keychain");
    return std::nullopt;
  }
  auto info = JWTInfo::FromJSON(*value);
  if (!info) return std::nullopt;
  return std::move(*info);
}

base::Result<void> KeychainItem::saveCurrentJWTInfo(const JWTInfo& info) {
  return save(info.ToJSON(), kCurrentJWTInfo);
}

void KeychainItem::deleteCurrentJWTInfo() {
  DeleteGlobal(kCurrentJWTInfo, "deleting last saved JWT from keychain");
}

std::optional<nlohmann::json> KeychainItem::userAPIKeys() {
  auto user_id = CurrentUserId();
  if (!user_id) return std::nullopt;
  const auto account = UserAccount(kUserAPIKeys, *user_id);
  auto keys = read(account);
  if (keys) return std::move(*keys);
  // The older global item moves only into an empty place: keys that cannot be read or decoded
  // now are never replaced by it.
  if (!keys.error().Is(kNoPassword)) return std::nullopt;
  auto older = read(kUserAPIKeys);
  if (!older) return std::nullopt;
  if (auto moved = save(*older, account); !moved) {
    Log(fmt::format("could not move the older provider keys: {}", moved.error().message()));
    return std::move(*older);
  }
  (void)deleteItem(kUserAPIKeys);
  return std::move(*older);
}

base::Result<void> KeychainItem::saveUserAPIKeys(const nlohmann::json& keys) {
  if (auto saved = saveForCurrentUser(keys, kUserAPIKeys); !saved) return saved;
  notifications_.Post(kInferenceCredentialsDidChange);
  return {};
}

std::optional<nlohmann::json> KeychainItem::otherCredentials() {
  return readForCurrentUser(kOtherCredentials);
}

std::optional<OpenAIChatGPTOAuthCredentials> KeychainItem::openAIChatGPTOAuth() {
  auto value = readForCurrentUser(kOpenAIChatGPTOAuth);
  if (!value) return std::nullopt;
  auto credentials = OpenAIChatGPTOAuthCredentials::FromJSON(*value);
  if (!credentials) return std::nullopt;
  return std::move(*credentials);
}

std::optional<nlohmann::json> KeychainItem::claudeCLIConfiguration() {
  return readForCurrentUser(kClaudeCLIConfiguration);
}

std::optional<nlohmann::json> KeychainItem::codexCLIConfiguration() {
  return readForCurrentUser(kCodexCLIConfiguration);
}

std::optional<nlohmann::json> KeychainItem::antigravityCLIConfiguration() {
  return readForCurrentUser(kAntigravityCLIConfiguration);
}

std::optional<nlohmann::json> KeychainItem::piCLIConfiguration() {
  return readForCurrentUser(kPiCLIConfiguration);
}

std::optional<nlohmann::json> KeychainItem::primeVirirCLIConfiguration() {
  return readForCurrentUser(kPrimeVirirCLIConfiguration);
}

std::optional<nlohmann::json> KeychainItem::googleWorkspace() {
  return readForCurrentUser(kGoogleWorkspace);
}

base::Result<void> KeychainItem::saveGoogleWorkspace(const nlohmann::json& credentials) {
  const bool no_client = !credentials.is_object() || !HasMember(credentials, "client");
  const bool no_accounts = credentials.is_object() && credentials.contains("accounts") &&
                           IsEmptyList(credentials["accounts"]);
  if (no_client && no_accounts) {
    deleteForCurrentUser(kGoogleWorkspace);
  } else if (auto saved = saveForCurrentUser(credentials, kGoogleWorkspace); !saved) {
    return saved;
  }
  notifications_.Post(kGoogleWorkspaceCredentialsDidChange);
  return {};
}

nlohmann::json KeychainItem::slackConnections() {
  auto value = readForCurrentUser(kSlackConnections);
  if (!value) return nlohmann::json::array();
  return std::move(*value);
}

base::Result<void> KeychainItem::saveSlackConnections(const nlohmann::json& connections) {
  if (IsEmptyList(connections)) {
    deleteForCurrentUser(kSlackConnections);
  } else if (auto saved = saveForCurrentUser(connections, kSlackConnections); !saved) {
    return saved;
  }
  notifications_.Post(kSlackConnectionsDidChange);
  return {};
}

std::optional<std::string> KeychainItem::contentKeyring(std::string_view user_id) {
  if (user_id.empty()) return std::nullopt;
  auto value = read(UserAccount(kContentKeyring, user_id));
  if (!value || !value->is_string()) return std::nullopt;
  auto bytes = json::DecodeBytes(value->get<std::string>());
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

base::Result<void> KeychainItem::saveContentKeyring(std::string_view bytes,
                                                    std::string_view user_id) {
  if (user_id.empty()) {
    return base::Fail(kUndefinedService, "no user id to save the content keyring for");
  }
  return save(nlohmann::json(json::EncodeBytes(bytes)), UserAccount(kContentKeyring, user_id));
}

}  // namespace core
