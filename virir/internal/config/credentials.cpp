#include "virir/internal/config/credentials.h"

#include <unistd.h>

#include <filesystem>
#include <utility>

#include "base/go_format.h"
#include "base/posix/errno_error.h"
#include "base/posix/files.h"
#include "base/posix/io.h"
#include "base/private_dir.h"
#include "base/text.h"
#include "virir/internal/config/credential_protocol.h"

namespace config {

base::Result<void> DecodeJson(const entities::json::Document& document, StringMap& value,
                              const std::string& path) {
  if (document.is_null()) {
    value.Entries.clear();
    return {};
  }
  if (!document.is_object()) {
    return std::unexpected(entities::json::TypeError(document, path, "map[string]string"));
  }
  for (const auto& [key, element] : document.items()) {
    if (!element.is_string()) {
      return std::unexpected(
          entities::json::TypeError(element, path.empty() ? key : path + "." + key, "string"));
    }
    value.Entries[key] = element.get<std::string>();
  }
  return {};
}

bool IsEmptyJson(const StringMap& value) { return value.Entries.empty(); }

namespace {

namespace protocol = credential_protocol;

// A file that hands data to the desktop app, removed when this goes away.
class HandOverFile {
 public:
  explicit HandOverFile(std::filesystem::path path) : path_(std::move(path)) {}
  HandOverFile(HandOverFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  HandOverFile& operator=(HandOverFile&&) = delete;
  ~HandOverFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Creates a new file "<prefix><random digits>.json" in the private per-user folder, with mode
// 0600, and writes `json` to it.
base::Result<HandOverFile> CreateHandOverFile(std::string_view prefix, std::string_view json) {
  base::Result<std::filesystem::path> dir = base::PrivateDir();
  if (!dir) return std::unexpected(dir.error().Wrap("create temp credential file"));
  base::Result<base::posix::CreatedFile> created =
      base::posix::CreateUniqueFile(*dir, prefix, protocol::kHandOverFileSuffix, 0600);
  if (!created) return std::unexpected(created.error().Wrap("create temp credential file"));
  HandOverFile file(created->path);  // removed on every way out from here on
  if (const int error = base::posix::WriteAll(created->fd.get(), json); error != 0) {
    return std::unexpected(base::posix::ErrnoError("write", file.path(), error));
  }
  if (const int error = created->fd.Close(); error != 0) {
    return std::unexpected(base::posix::ErrnoError("close", file.path(), error));
  }
  return file;
}

// Compact JSON with the keys in sorted order, as the desktop app reads these files.
std::string ClientJson(const GoogleOAuthClient& client) {
  return "{\"clientId\":" + base::JsonQuote(client.ClientID) +
         ",\"clientSecret\":" + base::JsonQuote(client.ClientSecret) +
         ",\"projectId\":" + base::JsonQuote(client.ProjectID) + "}";
}

std::string AccountJson(const GoogleAccount& account) {
  std::string scopes = "[";
  for (std::size_t i = 0; i < account.Scopes.size(); ++i) {
    if (i > 0) scopes += ',';
    scopes += base::JsonQuote(account.Scopes[i]);
  }
  scopes += ']';
  return "{\"email\":" + base::JsonQuote(account.Email) +
         ",\"isDefault\":" + (account.IsDefault ? "true" : "false") +
         ",\"refreshToken\":" + base::JsonQuote(account.RefreshToken) + ",\"scopes\":" + scopes +
         "}";
}

GoogleWorkspaceCredentials CredentialsOf(const answers::GoogleWorkspace& answer) {
  return answer.Credentials ? *answer.Credentials : GoogleWorkspaceCredentials{};
}

// Hands `payload` (a JSON object with a "client" or an "account") to the desktop app to store.
base::Result<GoogleWorkspaceCredentials> SaveGoogleWorkspacePayload(const base::Context& ctx,
                                                                    std::string_view payload,
                                                                    CredentialChannel& channel) {
  base::Result<HandOverFile> file = CreateHandOverFile(protocol::kGoogleSaveFilePrefix, payload);
  if (!file) return std::unexpected(file.error());
  answers::GoogleWorkspace answer;
  if (auto asked = channel.Request(ctx, protocol::kGoogleWorkspaceSave, file->path().string(),
                                   protocol::kShortWait, answer);
      !asked) {
    return std::unexpected(asked.error().Wrap("save Google credentials"));
  }
  if (!answer.Error.empty()) return base::Fail(answer.Error);
  return CredentialsOf(answer);
}

// Maps a "saved" answer the way credentialImport and credentialSave do.
base::Result<void> SavedOutcome(const base::Result<void>& asked, const answers::Saved& answer,
                                std::string_view key) {
  if (!asked) return std::unexpected(asked.error().Wrap(key));
  if (!answer.Error.empty()) return base::Fail(answer.Error);
  if (!answer.IsSaved) return base::Fail("the direri Mac app did not save " + std::string(key));
  return {};
}

std::string JoinKeys(const std::vector<std::string>& keys) {
  std::string joined;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) joined += ',';
    joined += keys[i];
  }
  return joined;
}

}  // namespace

base::Result<std::shared_ptr<OpenAIChatGPTOAuthCredentials>> RequestOpenAIChatGPTOAuth(
    const base::Context& ctx, CredentialChannel& channel) {
  answers::ChatGPT answer;
  if (auto asked =
          channel.Request(ctx, protocol::kOpenAIChatGPTOAuth, "", protocol::kShortWait, answer);
      !asked) {
    return std::unexpected(asked.error().Wrap("ChatGPT credentials"));
  }
  if (!answer.Credentials || !answer.Credentials->IsConfigured()) {
    return base::Fail("direri Mac app could not refresh ChatGPT credentials");
  }
  return answer.Credentials;
}

base::Result<std::string> RequestDireriAccessToken(const base::Context& ctx,
                                                   CredentialChannel& channel) {
  answers::AccessToken answer;
  if (auto asked =
          channel.Request(ctx, protocol::kDireriAccessToken, "", protocol::kShortWait, answer);
      !asked) {
    return std::unexpected(asked.error().Wrap("Direri access token"));
  }
  if (!answer.Error.empty()) return base::Fail(answer.Error);
  if (answer.Token.empty()) return base::Fail("the direri Mac app has no Direri access token");
  return answer.Token;
}

base::Result<std::vector<std::uint8_t>> RequestContentKeyring(const base::Context& ctx,
                                                              CredentialChannel& channel) {
  answers::Keyring answer;
  if (auto asked =
          channel.Request(ctx, protocol::kContentKeyring, "", protocol::kShortWait, answer);
      !asked) {
    return std::unexpected(asked.error());
  }
  if (!answer.Error.empty()) return base::Fail(answer.Error);
  if (answer.Bytes.empty()) return base::Fail("the direri Mac app has no content key");
  return std::move(answer.Bytes);
}

base::Result<SlackConnections> RequestSlackConnection(const base::Context& ctx,
                                                      CredentialChannel& channel) {
  answers::Slack answer;
  if (auto asked = channel.Request(ctx, protocol::kSlackToken, "", protocol::kShortWait, answer);
      !asked) {
    return std::unexpected(asked.error().Wrap("Slack token"));
  }
  SlackConnections result;
  if (answer.Connection && !answer.Connection->Token.empty()) {
    result.Connection = *answer.Connection;
  }
  result.Saved = std::move(answer.Saved);
  return result;
}

base::Result<SlackConnection> SaveSlackConnection(const base::Context& ctx,
                                                  std::string_view connection_id,
                                                  CredentialChannel& channel) {
  answers::Slack answer;
  if (auto asked = channel.Request(ctx, protocol::kSlackTokenSave, connection_id,
                                   protocol::kUserWait, answer);
      !asked) {
    return std::unexpected(asked.error().Wrap("Slack token"));
  }
  if (!answer.Error.empty()) return base::Fail(answer.Error);
  if (!answer.Connection || answer.Connection->Token.empty()) {
    return base::Fail("the direri Mac app saved no Slack token");
  }
  return *answer.Connection;
}

base::Result<GoogleWorkspaceCredentials> RequestGoogleWorkspace(const base::Context& ctx,
                                                                CredentialChannel& channel) {
  answers::GoogleWorkspace answer;
  if (auto asked =
          channel.Request(ctx, protocol::kGoogleWorkspace, "", protocol::kShortWait, answer);
      !asked) {
    return std::unexpected(asked.error().Wrap("Google credentials"));
  }
  if (!answer.Error.empty()) return base::Fail(answer.Error);
  return CredentialsOf(answer);
}

base::Result<void> SaveGoogleOAuthClient(const base::Context& ctx, const GoogleOAuthClient& client,
                                         CredentialChannel& channel) {
  auto saved = SaveGoogleWorkspacePayload(ctx, "{\"client\":" + ClientJson(client) + "}", channel);
  if (!saved) return std::unexpected(saved.error());
  return {};
}

base::Result<void> SaveGoogleAccount(const base::Context& ctx, const GoogleAccount& account,
                                     CredentialChannel& channel) {
  auto saved =
      SaveGoogleWorkspacePayload(ctx, "{\"account\":" + AccountJson(account) + "}", channel);
  if (!saved) return std::unexpected(saved.error());
  return {};
}

base::Result<GoogleWorkspaceCredentials> RemoveGoogleAccount(const base::Context& ctx,
                                                             std::string_view email,
                                                             CredentialChannel& channel) {
  answers::GoogleWorkspace answer;
  if (auto asked = channel.Request(ctx, protocol::kGoogleWorkspaceRemove, base::TrimSpace(email),
                                   protocol::kShortWait, answer);
      !asked) {
    return std::unexpected(asked.error().Wrap("remove Google account"));
  }
  if (!answer.Error.empty()) return base::Fail(answer.Error);
  return CredentialsOf(answer);
}

base::Result<void> ImportCredential(const base::Context& ctx, std::string_view key,
                                    std::string_view title, std::string_view value,
                                    CredentialChannel& channel) {
  const std::string json = "{\"key\":" + base::JsonQuote(key) +
                           ",\"title\":" + base::JsonQuote(base::CollapseSpace(title)) +
                           ",\"value\":" + base::JsonQuote(value) + "}";
  base::Result<HandOverFile> file = CreateHandOverFile(protocol::kCredentialImportFilePrefix, json);
  if (!file) return std::unexpected(file.error());
  answers::Saved answer;
  const base::Result<void> asked = channel.Request(
      ctx, protocol::kCredentialImport, file->path().string(), protocol::kShortWait, answer);
  return SavedOutcome(asked, answer, key);
}

base::Result<std::map<std::string, std::string>> RequestCredentials(
    const base::Context& ctx, const std::vector<std::string>& keys, CredentialChannel& channel) {
  if (keys.empty()) return std::map<std::string, std::string>{};
  answers::Values answer;
  if (auto asked = channel.Request(ctx, protocol::kCredentials, JoinKeys(keys),
                                   protocol::kShortWait, answer);
      !asked) {
    return std::unexpected(asked.error().Wrap("credentials"));
  }
  if (!answer.Error.empty()) return base::Fail(answer.Error);
  return std::move(answer.Entries.Entries);
}

base::Result<std::vector<std::string>> SavedCredentials(const base::Context& ctx,
                                                        const std::vector<std::string>& keys,
                                                        CredentialChannel& channel) {
  if (keys.empty()) return std::vector<std::string>{};
  answers::Status answer;
  if (auto asked = channel.Request(ctx, protocol::kCredentialStatus, JoinKeys(keys),
                                   protocol::kShortWait, answer);
      !asked) {
    return std::unexpected(asked.error().Wrap("credentials"));
  }
  if (!answer.Error.empty()) return base::Fail(answer.Error);
  return std::move(answer.SavedKeys);
}

base::Result<void> SaveCredential(const base::Context& ctx, std::string_view key,
                                  std::string_view title, CredentialChannel& channel) {
  std::string argument(key);
  if (const std::string collapsed = base::CollapseSpace(title); !collapsed.empty()) {
    argument += ' ';
    argument += collapsed;
  }
  answers::Saved answer;
  const base::Result<void> asked =
      channel.Request(ctx, protocol::kCredentialSave, argument, protocol::kUserWait, answer);
  return SavedOutcome(asked, answer, key);
}

}  // namespace config
