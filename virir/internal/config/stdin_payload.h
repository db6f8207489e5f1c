#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "virir/internal/entities/time.h"

// The launch payload: the one JSON object that the desktop app writes as the first line of the
// agent's standard input. Every key may be absent; an absent key reads as its empty value.
namespace config {

// The user's provider API keys ("apiKeys"), empty when the user has none.
struct StdinKeys {
  std::string OpenAI;
  std::string Anthropic;
  std::string Gemini;
  std::string DeepSeek;
  std::string Grok;
  std::string Groq;
  std::string Fireworks;
  std::string OpenRouter;
  std::string OpenRouterManagementKey;  // for account queries rather than completions
  std::string ElevenLabs;
  std::string DudoZuzu;

  template <typename Self, typename Visitor>
  static void Fields(Self& self, Visitor& visit) {
    visit("openai", self.OpenAI);
    visit("anthropic", self.Anthropic);
    visit("gemini", self.Gemini);
    visit("deepseek", self.DeepSeek);
    visit("grok", self.Grok);
    visit("groq", self.Groq);
    visit("fireworks", self.Fireworks);
    visit("openrouter", self.OpenRouter);
    visit("openrouterManagementKey", self.OpenRouterManagementKey);
    visit("elevenLabs", self.ElevenLabs);
    visit("dudozuzu", self.DudoZuzu);
  }
};

// ChatGPT subscription credentials.
struct OpenAIChatGPTOAuthCredentials {
  std::string AccessToken;
  std::string ExpiresAt;  // as the desktop app reports it; not interpreted here

  // Whether the access token is not empty after trimming. A missing record is not configured
  // either: callers holding a pointer test it first.
  bool IsConfigured() const;

  template <typename Self, typename Visitor>
  static void Fields(Self& self, Visitor& visit) {
    visit("accessToken", self.AccessToken);
    visit("expiresAt", self.ExpiresAt);
  }
};

// Gemini OAuth credentials.
struct GeminiOAuthCredentials {
  std::string AccessToken;
  std::string ProjectID;
  std::string ExpiresAt;
  std::string Email;  // the signed-in Google account

  // Whether both the access token and the project id are not empty after trimming.
  bool IsConfigured() const;

  template <typename Self, typename Visitor>
  static void Fields(Self& self, Visitor& visit) {
    visit("accessToken", self.AccessToken);
    visit("projectId", self.ProjectID);
    visit("expiresAt", self.ExpiresAt);
    visit("email", self.Email);
  }
};

// The launch of a coding thread.
struct CodingThreadLaunch {
  std::string HistoryID;
  std::string ThreadID;
  std::string RepoKey;          // looked up in the repository paths
  std::string NativeSessionID;  // the coding CLI's own session to resume; empty for a new thread
  std::string InitialPrompt;
  std::string Engine;  // "claudeCode" (also when empty), "codex", "antigravity", "pi", "primeVirir"
  std::string Provider;
  std::string Model;
  std::optional<std::string> Effort;  // none: not chosen
  std::string PermissionMode;
  bool AllowBypass = false;
  std::optional<bool> NetworkAccess;       // none: not chosen
  std::optional<std::string> ServiceTier;  // none: not chosen
  bool RepositoryTrusted = false;
  std::uint64_t ResumeHistoryRevision = 0;  // 0: none
  std::string CustomInstructionDocumentID;
  std::string CustomInstructionTitle;
  std::string CustomInstructionContent;
  bool ContextFilesDisabled = false;
  bool VoiceStreamingEnabled = false;
  std::string SessionName;
  std::string InboxThreadID;
  std::string InboxCodingRequestID;

  template <typename Self, typename Visitor>
  static void Fields(Self& self, Visitor& visit) {
    visit("historyId", self.HistoryID);
    visit("threadId", self.ThreadID);
    visit("repoKey", self.RepoKey);
    visit("nativeSessionId", self.NativeSessionID);
    visit("initialPrompt", self.InitialPrompt);
    visit("engine", self.Engine);
    visit("provider", self.Provider);
    visit("model", self.Model);
    visit("effort", self.Effort);
    visit("permissionMode", self.PermissionMode);
    visit("allowBypass", self.AllowBypass);
    visit("networkAccess", self.NetworkAccess);
    visit("serviceTier", self.ServiceTier);
    visit("repositoryTrusted", self.RepositoryTrusted);
    visit("resumeHistoryRevision", self.ResumeHistoryRevision);
    visit("customInstructionDocumentId", self.CustomInstructionDocumentID);
    visit("customInstructionTitle", self.CustomInstructionTitle);
    visit("customInstructionContent", self.CustomInstructionContent);
    visit("contextFilesDisabled", self.ContextFilesDisabled);
    visit("voiceStreamingEnabled", self.VoiceStreamingEnabled);
    visit("sessionName", self.SessionName);
    visit("inboxThreadId", self.InboxThreadID);
    visit("inboxCodingRequestId", self.InboxCodingRequestID);
  }
};

// The routine run that started a workflow session.
struct RoutineRun {
  std::string RoutineID;
  std::string RunID;
  entities::Time ScheduledAt;  // RFC 3339 in JSON

  template <typename Self, typename Visitor>
  static void Fields(Self& self, Visitor& visit) {
    visit("routineId", self.RoutineID);
    visit("runId", self.RunID);
    visit("scheduledAt", self.ScheduledAt);
  }
};

// Options of a workflow session.
struct WorkflowSessionMetadata {
  bool VoiceStreamingEnabled = false;
  std::shared_ptr<config::RoutineRun> RoutineRun;
  bool FindProjects = false;

  template <typename Self, typename Visitor>
  static void Fields(Self& self, Visitor& visit) {
    visit("voiceStreamingEnabled", self.VoiceStreamingEnabled);
    visit("routineRun", self.RoutineRun);
    visit("findProjects", self.FindProjects);
  }
};

// The session a session is forked from.
struct ForkOrigin {
  std::string SourceHistoryID;
  std::string CheckpointSessionHistoryItemID;  // the history item up to which it is copied
  std::string SourceConversationID;
  std::string SourceWorkflowTitle;

  template <typename Self, typename Visitor>
  static void Fields(Self& self, Visitor& visit) {
    visit("sourceHistoryId", self.SourceHistoryID);
    visit("checkpointSessionHistoryItemId", self.CheckpointSessionHistoryItemID);
    visit("sourceConversationId", self.SourceConversationID);
    visit("sourceWorkflowTitle", self.SourceWorkflowTitle);
  }
};

// One repository of the workstation.
struct RepoPath {
  std::string Key;
  std::string Path;

  template <typename Self, typename Visitor>
  static void Fields(Self& self, Visitor& visit) {
    visit("key", self.Key);
    visit("path", self.Path);
  }
};

struct StdinPayload {
  std::string ClaudeCLIPath;
  std::string CodexCLIPath;
  std::string AntigravityCLIPath;
  std::string PiCLIPath;
  std::string PrimeVirirCLIPath;
  std::string AccessToken;
  StdinKeys APIKeys;
  std::shared_ptr<OpenAIChatGPTOAuthCredentials> OpenAIChatGPTOAuth;
  std::shared_ptr<GeminiOAuthCredentials> GeminiOAuth;
  std::string Env;  // "production", "staging" or "local"
  std::string UserID;
  std::string ServiceName;
  std::string ClientBuild;
  std::string HistoryID;
  std::shared_ptr<config::CodingThreadLaunch> CodingThreadLaunch;
  std::shared_ptr<config::WorkflowSessionMetadata> WorkflowSessionMetadata;
  std::shared_ptr<config::ForkOrigin> ForkOrigin;
  bool ResumeWorkflow = false;
  std::vector<RepoPath> DefaultRepoPaths;
  std::string WorkstationUse;  // "building_software" or "other_work"; not parsed here

  template <typename Self, typename Visitor>
  static void Fields(Self& self, Visitor& visit) {
    visit("claudeCLIPath", self.ClaudeCLIPath);
    visit("codexCLIPath", self.CodexCLIPath);
    visit("antigravityCLIPath", self.AntigravityCLIPath);
    visit("piCLIPath", self.PiCLIPath);
    visit("primeVirirCLIPath", self.PrimeVirirCLIPath);
    visit("accessToken", self.AccessToken);
    visit("apiKeys", self.APIKeys);
    visit("openAIChatGPTOAuth", self.OpenAIChatGPTOAuth);
    visit("geminiOAuth", self.GeminiOAuth);
    visit("env", self.Env);
    visit("userId", self.UserID);
    visit("serviceName", self.ServiceName);
    visit("clientBuild", self.ClientBuild);
    visit("historyId", self.HistoryID);
    visit("codingThreadLaunch", self.CodingThreadLaunch);
    visit("workflowSessionMetadata", self.WorkflowSessionMetadata);
    visit("forkOrigin", self.ForkOrigin);
    visit("resumeWorkflow", self.ResumeWorkflow);
    visit("defaultRepoPaths", self.DefaultRepoPaths);
    visit("workstationUse", self.WorkstationUse);
  }
};

// Decodes one payload line (a trailing newline is fine).
base::Result<StdinPayload> DecodeStdinPayload(std::string_view line);

// Refuses a payload whose "accessToken", "serviceName" or "clientBuild", each sent as call
// metadata, holds a character that metadata cannot carry (services::IsSendableMetadataValue):
// "%s holds a character that cannot be sent" with the key, never the value.
base::Result<void> CheckSendableValues(const StdinPayload& payload);

}  // namespace config
