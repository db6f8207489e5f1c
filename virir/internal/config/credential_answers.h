#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "virir/internal/config/stdin_payload.h"
#include "virir/internal/entities/basics.h"
#include "virir/internal/entities/json.h"

// The records of the credential channel's answers: one JSON object per line, with the common
// keys "request" and "error" and the keys of each kind.
namespace config {

// A Slack connection allowed for the session's workflow.
struct SlackConnection {
  std::string ID;
  std::string Label;
  std::string Token;

  template <typename Self, typename Visitor>
  static void Fields(Self& self, Visitor& visit) {
    visit("id", self.ID);
    visit("label", self.Label);
    visit("token", self.Token);
  }
};

// A Slack connection saved in the desktop app (without its token).
struct SavedSlackConnection {
  std::string ID;
  std::string Label;
  std::string Kind;  // "bot" or "user"
  std::string Workspace;
  std::string ActsAs;

  template <typename Self, typename Visitor>
  static void Fields(Self& self, Visitor& visit) {
    visit("id", self.ID);
    visit("label", self.Label);
    visit("kind", self.Kind);
    visit("workspace", self.Workspace);
    visit("actsAs", self.ActsAs);
  }
};

struct GoogleOAuthClient {
  std::string ProjectID;
  std::string ClientID;
  std::string ClientSecret;

  template <typename Self, typename Visitor>
  static void Fields(Self& self, Visitor& visit) {
    visit("projectId", self.ProjectID);
    visit("clientId", self.ClientID);
    visit("clientSecret", self.ClientSecret);
  }
};

struct GoogleAccount {
  std::string Email;
  std::string RefreshToken;
  std::vector<std::string> Scopes;
  bool IsDefault = false;

  template <typename Self, typename Visitor>
  static void Fields(Self& self, Visitor& visit) {
    visit("email", self.Email);
    visit("refreshToken", self.RefreshToken);
    visit("scopes", self.Scopes);
    visit("isDefault", self.IsDefault);
  }
};

// The Google Workspace client and accounts kept by the desktop app.
struct GoogleWorkspaceCredentials {
  std::optional<GoogleOAuthClient> Client;
  std::vector<GoogleAccount> Accounts;

  template <typename Self, typename Visitor>
  static void Fields(Self& self, Visitor& visit) {
    visit("client", self.Client);
    visit("accounts", self.Accounts);
  }
};

// The keys every answer has.
struct CredentialAnswer {
  std::string Request;
  std::string Error;

  template <typename Self, typename Visitor>
  static void Fields(Self& self, Visitor& visit) {
    visit("request", self.Request);
    visit("error", self.Error);
  }
};

// A JSON object of names to texts. Decoded like a map: a repeated object adds to the earlier one.
struct StringMap {
  std::map<std::string, std::string> Entries;
};
base::Result<void> DecodeJson(const entities::json::Document& document, StringMap& value,
                              const std::string& path);
bool IsEmptyJson(const StringMap& value);

// The answers of each kind.
namespace answers {

struct ChatGPT : CredentialAnswer {  // "openAIChatGPTOAuth"
  std::shared_ptr<OpenAIChatGPTOAuthCredentials> Credentials;
  template <typename Self, typename Visitor>
  static void Fields(Self& self, Visitor& visit) {
    CredentialAnswer::Fields(self, visit);
    visit("openAIChatGPTOAuth", self.Credentials);
  }
};

struct AccessToken : CredentialAnswer {  // "direriAccessToken"
  std::string Token;
  template <typename Self, typename Visitor>
  static void Fields(Self& self, Visitor& visit) {
    CredentialAnswer::Fields(self, visit);
    visit("accessToken", self.Token);
  }
};

struct Keyring : CredentialAnswer {  // "contentKeyring": standard base64 with padding
  entities::Bytes Bytes;
  template <typename Self, typename Visitor>
  static void Fields(Self& self, Visitor& visit) {
    CredentialAnswer::Fields(self, visit);
    visit("keyring", self.Bytes);
  }
};

struct Slack : CredentialAnswer {  // "slackToken", "slackTokenSave"
  std::shared_ptr<SlackConnection> Connection;
  std::vector<SavedSlackConnection> Saved;
  template <typename Self, typename Visitor>
  static void Fields(Self& self, Visitor& visit) {
    CredentialAnswer::Fields(self, visit);
    visit("slack", self.Connection);
    visit("saved", self.Saved);
  }
};

struct GoogleWorkspace : CredentialAnswer {  // "googleWorkspace", "googleWorkspaceSave", ...Remove
  std::shared_ptr<GoogleWorkspaceCredentials> Credentials;
  template <typename Self, typename Visitor>
  static void Fields(Self& self, Visitor& visit) {
    CredentialAnswer::Fields(self, visit);
    visit("googleWorkspace", self.Credentials);
  }
};

struct Saved : CredentialAnswer {  // "credentialImport", "credentialSave"
  bool IsSaved = false;
  template <typename Self, typename Visitor>
  static void Fields(Self& self, Visitor& visit) {
    CredentialAnswer::Fields(self, visit);
    visit("saved", self.IsSaved);
  }
};

struct Values : CredentialAnswer {  // "credentials"
  StringMap Entries;
  template <typename Self, typename Visitor>
  static void Fields(Self& self, Visitor& visit) {
    CredentialAnswer::Fields(self, visit);
    visit("values", self.Entries);
  }
};

struct Status : CredentialAnswer {  // "credentialStatus"
  std::vector<std::string> SavedKeys;
  template <typename Self, typename Visitor>
  static void Fields(Self& self, Visitor& visit) {
    CredentialAnswer::Fields(self, visit);
    visit("saved", self.SavedKeys);
  }
};

}  // namespace answers
}  // namespace config
