#pragma once

#include <chrono>
#include <string_view>

// The credential channel's line protocol with the desktop app, as both sides speak it. A request
// is one line on the agent's standard output: a newline, kRequestMarker, one space, the kind's
// word and, when the request has an argument, one space and the argument, then a newline. The
// answer is one JSON object on one line of the agent's saved standard input; its "request" names
// the kind it answers (absent or empty: kOpenAIChatGPTOAuth) and "error" a failure text.
namespace config::credential_protocol {

inline constexpr std::string_view kRequestMarker = "@@direri-credential-request";

// Request kinds.
inline constexpr std::string_view kOpenAIChatGPTOAuth = "openAIChatGPTOAuth";
inline constexpr std::string_view kDireriAccessToken = "direriAccessToken";
inline constexpr std::string_view kContentKeyring = "contentKeyring";
inline constexpr std::string_view kSlackToken = "slackToken";
inline constexpr std::string_view kSlackTokenSave = "slackTokenSave";
inline constexpr std::string_view kGoogleWorkspace = "googleWorkspace";
inline constexpr std::string_view kGoogleWorkspaceSave = "googleWorkspaceSave";
inline constexpr std::string_view kGoogleWorkspaceRemove = "googleWorkspaceRemove";
inline constexpr std::string_view kCredentialImport = "credentialImport";
inline constexpr std::string_view kCredentials = "credentials";
inline constexpr std::string_view kCredentialStatus = "credentialStatus";
inline constexpr std::string_view kCredentialSave = "credentialSave";

// How long a request waits for its answer: the kinds that wait for the user to act in the
// desktop app get kUserWait, all others kShortWait.
inline constexpr std::chrono::seconds kShortWait{30};
inline constexpr std::chrono::seconds kUserWait{600};

// Answer keys.
inline constexpr std::string_view kRequestKey = "request";
inline constexpr std::string_view kErrorKey = "error";

// Names of the files that hand data to the desktop app: prefix, random digits, suffix.
inline constexpr std::string_view kGoogleSaveFilePrefix = "direri-google-save-";
inline constexpr std::string_view kCredentialImportFilePrefix = "direri-credential-import-";
inline constexpr std::string_view kHandOverFileSuffix = ".json";

}  // namespace config::credential_protocol
