#include "virir/internal/config/credentials.h"

#include <utility>

#include "base/go_format.h"
#include "base/text.h"
#include "virir/internal/config/credential_protocol.h"
#include "virir/internal/config/hand_over_files.h"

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
  base::Result<base::posix::FileRemovedAtExit> file =
      CreateHandOverFile(protocol::kGoogleSaveFilePrefix, payload);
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
  base::Result<base::posix::FileRemovedAtExit> file =
      CreateHandOverFile(protocol::kCredentialImportFilePrefix, json);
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
