#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "virir/internal/entities/basics.h"
#include "virir/internal/entities/json.h"
#include "virir/internal/entities/time.h"

// Artifacts: what a tool or task hands back for display beside its text output (images, a
// chart, a diff, an HTML page, a message to another session, provider subscription usage), and
// the session peer by which an artifact, a user message or feedback names another session.
namespace entities {

// The numbers of common.v1.SessionPeerKind.
enum class SessionPeerKind : std::int32_t { kUnspecified = 0, kWorkflow = 1, kCoding = 2 };

struct SessionPeer {
  std::string HistoryID;
  SessionPeerKind Kind = SessionPeerKind::kUnspecified;
  std::string Name;  // the session's title
  std::string WorkflowID;
  std::int32_t Engine = 0;  // the coding engine, numbered as common.v1.CodingEngine
  std::string RepoKey;
  std::string RepoPath;

  friend bool operator==(const SessionPeer&, const SessionPeer&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("history_id", s.HistoryID);
    v("kind", s.Kind, json::kOmitEmpty);
    v("name", s.Name, json::kOmitEmpty);
    v("workflow_id", s.WorkflowID, json::kOmitEmpty);
    v("engine", s.Engine, json::kOmitEmpty);
    v("repo_key", s.RepoKey, json::kOmitEmpty);
    v("repo_path", s.RepoPath, json::kOmitEmpty);
  }
};

// Syntax highlighting.

struct SyntaxTokenSpan {
  std::uint32_t StartUTF8 = 0;   // byte offset into the UTF-8 text
  std::uint32_t LengthUTF8 = 0;  // bytes
  std::string Kind;              // the token class

  friend bool operator==(const SyntaxTokenSpan&, const SyntaxTokenSpan&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("start_utf8", s.StartUTF8);
    v("length_utf8", s.LengthUTF8);
    v("kind", s.Kind);
  }
};

struct SyntaxArtifact {
  std::string SourceFingerprint;  // identifies the highlighted text
  std::string Language;
  std::string Tokenizer;
  std::string TokenizerVersion;
  std::vector<SyntaxTokenSpan> Spans;

  friend bool operator==(const SyntaxArtifact&, const SyntaxArtifact&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("source_fingerprint", s.SourceFingerprint);
    v("language", s.Language);
    v("tokenizer", s.Tokenizer);
    v("tokenizer_version", s.TokenizerVersion);
    v("spans", s.Spans);
  }
};

// Images.

struct ImageArtifactItem {
  std::string MediaID;
  std::string MimeType;
  std::uint32_t Width = 0;   // pixels
  std::uint32_t Height = 0;  // pixels
  std::string Alt;           // the alternative text

  friend bool operator==(const ImageArtifactItem&, const ImageArtifactItem&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("media_id", s.MediaID);
    v("mime_type", s.MimeType, json::kOmitEmpty);
    v("width", s.Width, json::kOmitEmpty);
    v("height", s.Height, json::kOmitEmpty);
    v("alt", s.Alt, json::kOmitEmpty);
  }
};

struct ImageArtifact {
  std::vector<Ref<ImageArtifactItem>> Images;
  std::string Caption;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("images", s.Images);
    v("caption", s.Caption, json::kOmitEmpty);
  }
};

// Charts (enumerations numbered as the common.v1 enumerations of the same names).

enum class ChartScale : std::int32_t { kUnspecified = 0, kCategory = 1, kNumber = 2, kTime = 3 };
enum class ChartTimeUnit : std::int32_t {
  kUnspecified = 0,
  kHour = 1,
  kDay = 2,
  kWeek = 3,
  kMonth = 4
};
enum class ChartMark : std::int32_t {
  kUnspecified = 0,
  kLine = 1,
  kBar = 2,
  kArea = 3,
  kPoint = 4
};

struct ChartAxis {
  std::string Label;
  ChartScale Scale = ChartScale::kUnspecified;
  std::string Unit;
  ChartTimeUnit TimeUnit = ChartTimeUnit::kUnspecified;

  friend bool operator==(const ChartAxis&, const ChartAxis&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("label", s.Label, json::kOmitEmpty);
    v("scale", s.Scale);
    v("unit", s.Unit, json::kOmitEmpty);
    v("time_unit", s.TimeUnit, json::kOmitEmpty);
  }
};

// One point: exactly one x value, matching the x axis's scale.
struct ChartPoint {
  std::optional<std::string> Category;
  std::optional<double> Number;
  std::optional<entities::Time> Time;
  double Y = 0;

  friend bool operator==(const ChartPoint&, const ChartPoint&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("category", s.Category, json::kOmitEmpty);
    v("number", s.Number, json::kOmitEmpty);
    v("time", s.Time, json::kOmitEmpty);
    v("y", s.Y);
  }
};

struct ChartSeries {
  std::string Name;
  ChartMark Mark = ChartMark::kUnspecified;
  std::vector<Ref<ChartPoint>> Points;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("name", s.Name, json::kOmitEmpty);
    v("mark", s.Mark);
    v("points", s.Points);
  }
};

struct ChartArtifact {
  std::string Subtitle;
  ChartAxis XAxis;
  ChartAxis YAxis;
  std::vector<Ref<ChartSeries>> Series;
  bool Truncated = false;  // points were left out

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("subtitle", s.Subtitle, json::kOmitEmpty);
    v("x_axis", s.XAxis);
    v("y_axis", s.YAxis);
    v("series", s.Series);
    v("truncated", s.Truncated, json::kOmitEmpty);
  }
};

// Diffs (enumerations numbered as the common.v1 enumerations of the same names).

enum class DiffFileStatus : std::int32_t {
  kUnspecified = 0,
  kModified = 1,
  kAdded = 2,
  kDeleted = 3,
  kRenamed = 4,
  kCopied = 5
};
enum class DiffLineKind : std::int32_t { kUnspecified = 0, kContext = 1, kAdded = 2, kRemoved = 3 };

// A changed part of a line.
struct DiffRange {
  std::uint32_t StartUTF8 = 0;
  std::uint32_t LengthUTF8 = 0;

  friend bool operator==(const DiffRange&, const DiffRange&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("start_utf8", s.StartUTF8);
    v("length_utf8", s.LengthUTF8);
  }
};

struct DiffLine {
  DiffLineKind Kind = DiffLineKind::kUnspecified;
  std::uint32_t OldNumber = 0;
  std::uint32_t NewNumber = 0;
  std::string Text;
  std::vector<SyntaxTokenSpan> Spans;
  std::vector<DiffRange> Changes;
  bool NoNewline = false;  // the line ends the file without a newline

  friend bool operator==(const DiffLine&, const DiffLine&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("kind", s.Kind);
    v("old_number", s.OldNumber, json::kOmitEmpty);
    v("new_number", s.NewNumber, json::kOmitEmpty);
    v("text", s.Text);
    v("spans", s.Spans, json::kOmitEmpty);
    v("changes", s.Changes, json::kOmitEmpty);
    v("no_newline", s.NoNewline, json::kOmitEmpty);
  }
};

struct DiffHunk {
  std::uint32_t OldStart = 0;
  std::uint32_t OldLines = 0;
  std::uint32_t NewStart = 0;
  std::uint32_t NewLines = 0;
  std::string Section;  // the heading text of the hunk line
  std::vector<Ref<DiffLine>> Lines;
  std::vector<Ref<DiffLine>> ContextBefore;  // context lines outside the hunk
  std::vector<Ref<DiffLine>> ContextAfter;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("old_start", s.OldStart);
    v("old_lines", s.OldLines);
    v("new_start", s.NewStart);
    v("new_lines", s.NewLines);
    v("section", s.Section, json::kOmitEmpty);
    v("lines", s.Lines);
    v("context_before", s.ContextBefore, json::kOmitEmpty);
    v("context_after", s.ContextAfter, json::kOmitEmpty);
  }
};

struct DiffFile {
  std::string Path;
  std::string OldPath;  // before a rename or copy
  DiffFileStatus Status = DiffFileStatus::kUnspecified;
  bool Binary = false;
  std::uint32_t Additions = 0;
  std::uint32_t Deletions = 0;
  std::string Language;
  std::vector<Ref<DiffHunk>> Hunks;
  bool Truncated = false;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("path", s.Path);
    v("old_path", s.OldPath, json::kOmitEmpty);
    v("status", s.Status);
    v("binary", s.Binary, json::kOmitEmpty);
    v("additions", s.Additions);
    v("deletions", s.Deletions);
    v("language", s.Language, json::kOmitEmpty);
    v("hunks", s.Hunks);
    v("truncated", s.Truncated, json::kOmitEmpty);
  }
};

struct DiffPullRequest {
  std::uint32_t Number = 0;
  std::string Title;
  std::string Body;
  std::string URL;

  friend bool operator==(const DiffPullRequest&, const DiffPullRequest&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("number", s.Number);
    v("title", s.Title);
    v("body", s.Body, json::kOmitEmpty);
    v("url", s.URL);
  }
};

struct DiffArtifact {
  std::string Repo;
  std::string Command;  // the command that produced the diff
  std::vector<Ref<DiffFile>> Files;
  std::uint32_t Additions = 0;
  std::uint32_t Deletions = 0;
  bool Truncated = false;
  Ref<DiffPullRequest> PullRequest;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("repo", s.Repo);
    v("command", s.Command);
    v("files", s.Files);
    v("additions", s.Additions);
    v("deletions", s.Deletions);
    v("truncated", s.Truncated, json::kOmitEmpty);
    v("pull_request", s.PullRequest, json::kOmitEmpty);
  }
};

// An HTML page drawn from a template and JSON data.
struct HtmlArtifact {
  std::string TemplateMediaID;
  std::string DataSchema;
  std::string DataJSON;
  std::string Summary;

  friend bool operator==(const HtmlArtifact&, const HtmlArtifact&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("template_media_id", s.TemplateMediaID);
    v("data_schema", s.DataSchema);
    v("data_json", s.DataJSON);
    v("summary", s.Summary, json::kOmitEmpty);
  }
};

// A message sent to another session.
struct SessionMessageArtifact {
  Ref<SessionPeer> Recipient;
  std::string Text;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("recipient", s.Recipient, json::kOmitEmpty);
    v("text", s.Text);
  }
};

// The usage of the user's provider subscriptions as seen from one workstation.

struct SubscriptionUsageWindow {
  std::optional<double> UsedAmount;
  std::optional<double> LimitAmount;
  std::optional<double> RemainingAmount;
  std::string Unit;
  std::string ID;
  std::string Label;
  std::optional<double> UsedPercent;
  std::optional<Time> ResetsAt;
  std::optional<std::uint32_t> DurationMinutes;

  friend bool operator==(const SubscriptionUsageWindow&, const SubscriptionUsageWindow&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("used_amount", s.UsedAmount, json::kOmitEmpty);
    v("limit_amount", s.LimitAmount, json::kOmitEmpty);
    v("remaining_amount", s.RemainingAmount, json::kOmitEmpty);
    v("unit", s.Unit, json::kOmitEmpty);
    v("id", s.ID);
    v("label", s.Label);
    v("used_percent", s.UsedPercent, json::kOmitEmpty);
    v("resets_at", s.ResetsAt, json::kOmitEmpty);
    v("duration_minutes", s.DurationMinutes, json::kOmitEmpty);
  }
};

struct SubscriptionResetCredit {
  std::string Title;
  std::string Status;
  std::optional<Time> GrantedAt;
  std::optional<Time> ExpiresAt;

  friend bool operator==(const SubscriptionResetCredit&, const SubscriptionResetCredit&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("title", s.Title);
    v("status", s.Status);
    v("granted_at", s.GrantedAt, json::kOmitEmpty);
    v("expires_at", s.ExpiresAt, json::kOmitEmpty);
  }
};

struct SubscriptionResetCredits {
  std::int64_t AvailableCount = 0;
  bool DetailsAvailable = false;
  std::vector<Ref<SubscriptionResetCredit>> Credits;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("available_count", s.AvailableCount);
    v("details_available", s.DetailsAvailable);
    v("credits", s.Credits);
  }
};

struct SubscriptionProviderUsage {
  std::string Provider;
  std::string DisplayName;
  std::string Plan;
  std::string ConnectionStatus;
  std::string UsageStatus;
  std::optional<Time> ObservedAt;
  std::string Message;
  std::vector<Ref<SubscriptionUsageWindow>> Windows;
  Ref<SubscriptionResetCredits> ResetCredits;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("provider", s.Provider);
    v("display_name", s.DisplayName);
    v("plan", s.Plan, json::kOmitEmpty);
    v("connection_status", s.ConnectionStatus);
    v("usage_status", s.UsageStatus);
    v("observed_at", s.ObservedAt, json::kOmitEmpty);
    v("message", s.Message, json::kOmitEmpty);
    v("windows", s.Windows, json::kOmitEmpty);
    v("reset_credits", s.ResetCredits, json::kOmitEmpty);
  }
};

struct SubscriptionUsageArtifact {
  std::string WorkstationID;
  std::string WorkstationName;
  Time CheckedAt;
  std::vector<Ref<SubscriptionProviderUsage>> Providers;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("workstation_id", s.WorkstationID);
    v("workstation_name", s.WorkstationName);
    v("checked_at", s.CheckedAt);
    v("providers", s.Providers);
  }
};

// An artifact with at most one body.
struct Artifact {
  std::string Title;
  std::string MediaID;     // a stored media file that belongs to the artifact
  std::string ReplaceKey;  // a later artifact with the same non-empty key replaces this one
  Ref<SubscriptionUsageArtifact> SubscriptionUsage;
  Ref<DiffArtifact> Diff;
  Ref<ChartArtifact> Chart;
  Ref<SessionMessageArtifact> SessionMessage;
  Ref<HtmlArtifact> Html;
  Ref<ImageArtifact> Image;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("title", s.Title);
    v("media_id", s.MediaID, json::kOmitEmpty);
    v("replace_key", s.ReplaceKey, json::kOmitEmpty);
    v("subscription_usage", s.SubscriptionUsage, json::kOmitEmpty);
    v("diff", s.Diff, json::kOmitEmpty);
    v("chart", s.Chart, json::kOmitEmpty);
    v("session_message", s.SessionMessage, json::kOmitEmpty);
    v("html", s.Html, json::kOmitEmpty);
    v("image", s.Image, json::kOmitEmpty);
  }
};

}  // namespace entities
