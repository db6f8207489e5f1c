#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/config/credential_answers.h"
#include "virir/internal/config/credential_channel.h"
#include "virir/internal/config/stdin_payload.h"

// What the agent asks of the desktop app over the credential channel. Every operation takes the
// caller's context (its deadline and cancellation end the wait early) and, for tests, the channel
// (the process's by default). While the channel is not open each one fails at once with an
// error of kind ErrNotLaunchedByApp, wrapped as the operation says.
namespace config {

// Fresh ChatGPT subscription credentials (30 s). Fails with "direri Mac app could not refresh
// ChatGPT credentials" when the answer has no access token (after trimming); channel errors as
// "ChatGPT credentials: %w".
base::Result<std::shared_ptr<OpenAIChatGPTOAuthCredentials>> RequestOpenAIChatGPTOAuth(
    const base::Context& ctx, CredentialChannel& channel = CredentialChannel::Process());

// The account's current access token (30 s). The answer's error text; "the direri Mac app has
// no Direri access token" for an empty one; channel errors as "Direri access token: %w".
base::Result<std::string> RequestDireriAccessToken(
    const base::Context& ctx, CredentialChannel& channel = CredentialChannel::Process());

// The account's content keyring (30 s). Channel errors unchanged; the answer's error text; "the
// direri Mac app has no content key" for an empty one.
base::Result<std::vector<std::uint8_t>> RequestContentKeyring(
    const base::Context& ctx, CredentialChannel& channel = CredentialChannel::Process());

// The Slack connection allowed for the session's workflow, if any, and the saved connections.
struct SlackConnections {
  std::optional<SlackConnection> Connection;  // none when missing or without a token
  std::vector<SavedSlackConnection> Saved;
};
// 30 s; the answer's error is not consulted; channel errors as "Slack token: %w".
base::Result<SlackConnections> RequestSlackConnection(
    const base::Context& ctx, CredentialChannel& channel = CredentialChannel::Process());

// Asks the user to connect Slack to the workflow in the desktop app (600 s), with the saved
// connection `connection_id` picked, or none. The answer's error text; "the direri Mac app saved
// no Slack token" when the connection has no token; channel errors as "Slack token: %w".
base::Result<SlackConnection> SaveSlackConnection(
    const base::Context& ctx, std::string_view connection_id,
    CredentialChannel& channel = CredentialChannel::Process());

// The Google Workspace client and accounts (30 s); an empty record when the answer has none.
// The answer's error text; channel errors as "Google credentials: %w".
base::Result<GoogleWorkspaceCredentials> RequestGoogleWorkspace(
    const base::Context& ctx, CredentialChannel& channel = CredentialChannel::Process());

// Hands a client or an account to the desktop app to store, through a private temporary file
// ("direri-google-save-<digits>.json", removed afterwards) (30 s). "create temp credential file:
// %w" and the file's own errors; the answer's error text; channel errors as "save Google
// credentials: %w".
base::Result<void> SaveGoogleOAuthClient(const base::Context& ctx, const GoogleOAuthClient& client,
                                         CredentialChannel& channel = CredentialChannel::Process());
base::Result<void> SaveGoogleAccount(const base::Context& ctx, const GoogleAccount& account,
                                     CredentialChannel& channel = CredentialChannel::Process());

// Removes the account with this e-mail (trimmed) and returns what is stored then (30 s). The
// answer's error text; channel errors as "remove Google account: %w".
base::Result<GoogleWorkspaceCredentials> RemoveGoogleAccount(
    const base::Context& ctx, std::string_view email,
    CredentialChannel& channel = CredentialChannel::Process());

// Hands a credential to the desktop app to store, through a private temporary file
// ("direri-credential-import-<digits>.json", removed afterwards) holding {"key", "title" (white
// space collapsed), "value"} (30 s). "create temp credential file: %w" and the file's own
// errors; the answer's error text; "the direri Mac app did not save <key>"; channel errors as
// "<key>: %w".
base::Result<void> ImportCredential(const base::Context& ctx, std::string_view key,
                                    std::string_view title, std::string_view value,
                                    CredentialChannel& channel = CredentialChannel::Process());

// The stored values of the named credentials (30 s): names that are not stored are missing. No
// names: an empty map without asking. The answer's error text; channel errors as
// "credentials: %w".
base::Result<std::map<std::string, std::string>> RequestCredentials(
    const base::Context& ctx, const std::vector<std::string>& keys,
    CredentialChannel& channel = CredentialChannel::Process());

// Which of the named credentials are stored (30 s). No names: none without asking. The answer's
// error text; channel errors as "credentials: %w".
base::Result<std::vector<std::string>> SavedCredentials(
    const base::Context& ctx, const std::vector<std::string>& keys,
    CredentialChannel& channel = CredentialChannel::Process());

// Asks the user to save the credential `key` in the desktop app (600 s): the user pastes the
// value there and the agent never sees it. The request names the key and, when the title is not
// empty after collapsing its white space, one space and that title. Errors as ImportCredential.
base::Result<void> SaveCredential(const base::Context& ctx, std::string_view key,
                                  std::string_view title,
                                  CredentialChannel& channel = CredentialChannel::Process());

}  // namespace config
