#include "app/core/analytics_event.h"

#include <fmt/format.h>

namespace core {

namespace {

using Kind = AnalyticsEvent::Kind;

// One row per event: its wire name and the property names of its facts, in order.
struct EventRow {
  Kind kind;
  std::string_view name;
  std::array<std::string_view, 3> properties;
};

constexpr std::array<EventRow, AnalyticsEvent::kKindCount> kEvents = {{
    {Kind::screenViewed, "screen_viewed", {"screen"}},
    {Kind::signUpStepViewed, "signup_step_viewed", {"step"}},
    {Kind::signInCompleted, "sign_in_completed", {"method", "new_account"}},
    {Kind::signInFailed, "sign_in_failed", {"method"}},
    {Kind::qrLoginProgress, "qr_login_progress", {"stage"}},
    {Kind::aiSubscriptionSetupFinished,
     "ai_subscription_setup_finished",
     {"chatgpt", "claude_code", "antigravity"}},
    {Kind::harnessSetupAction, "harness_setup_action", {"engine", "action"}},
    {Kind::harnessConnected, "harness_connected", {"engine"}},
    {Kind::harnessConnectFailed, "harness_connect_failed", {"engine"}},
    {Kind::harnessDisconnected, "harness_disconnected", {"engine"}},
    {Kind::apiKeyUpdated, "api_key_updated", {"provider", "change"}},
    {Kind::dashboardTileTapped, "dashboard_tile_tapped", {"section", "target"}},
    {Kind::contextMenuAction, "context_menu_action", {"surface", "action"}},
    {Kind::inboxThreadOpened, "inbox_thread_opened", {"kind", "unread"}},
    {Kind::inboxActionTapped, "inbox_action_tapped", {"action", "mode"}},
    {Kind::harnessSelected, "harness_selected", {"engine", "previous"}},
    {Kind::launchConfigUpdated, "launch_config_updated", {}},
    {Kind::codingSessionStarted, "coding_session_started", {"engine", "voice", "resumed"}},
    {Kind::workflowSessionStarted, "workflow_session_started", {"workflow_id", "forked", "voice"}},
    {Kind::workflowDeleted, "workflow_deleted", {"surface"}},
    {Kind::documentDeleted, "document_deleted", {"surface"}},
    {Kind::historyOpened, "history_opened", {"kind"}},
    {Kind::historyResumed, "history_resumed", {"kind"}},
    {Kind::historyDeleted, "history_deleted", {"kind"}},
    {Kind::listSearched, "list_searched", {"list"}},
    {Kind::appOpened, "app_opened", {"from_background"}},
    {Kind::signUpCompleted, "sign_up_completed", {}},
    {Kind::workflowCreated, "workflow_created", {}},
    {Kind::workflowUpdated, "workflow_updated", {}},
    {Kind::workflowDuplicated, "workflow_duplicated", {}},
    {Kind::documentOpened, "document_opened", {}},
    {Kind::documentCreated, "document_created", {}},
    {Kind::documentUpdated, "document_updated", {}},
    {Kind::loggedOut, "logged_out", {}},
}};

constexpr bool RowsInKindOrder() {
  for (std::size_t i = 0; i < kEvents.size(); ++i) {
    if (static_cast<std::size_t>(kEvents[i].kind) != i) return false;
  }
  return true;
}
static_assert(RowsInKindOrder(), "one row per event, in the order of AnalyticsEvent::Kind");

const EventRow& RowOf(Kind kind) { return kEvents[static_cast<std::size_t>(kind)]; }

AnalyticsValue Text(std::string text) { return AnalyticsValue::string(std::move(text)); }
AnalyticsValue Flag(bool flag) { return AnalyticsValue::boolean(flag); }
AnalyticsValue EngineName(AnalyticsEvent::Engine engine) {
  return AnalyticsValue::string(std::string(CodeLaunchPreferences::Name(engine)));
}

}  // namespace

std::string CodingPermissionModeName(int mode) {
  static constexpr std::array<std::string_view, 8> kNames = {
      "unspecified", "inherit", "manual", "auto", "acceptEdits", "plan", "dontAsk", "bypass"};
  if (mode >= 0 && static_cast<std::size_t>(mode) < kNames.size()) {
    return std::string(kNames[static_cast<std::size_t>(mode)]);
  }
  return fmt::format("UNRECOGNIZED({})", mode);
}

std::string_view AnalyticsEvent::name() const { return RowOf(kind_).name; }

AnalyticsProperties AnalyticsEvent::properties() const {
  AnalyticsProperties out;
  if (kind_ == Kind::launchConfigUpdated) {
    const common::v1::CodingSessionConfiguration& config =
        config_ ? *config_ : common::v1::CodingSessionConfiguration::default_instance();
    auto or_default = [](bool has, const std::string& value) {
      return Text(has ? value : std::string("default"));
    };
    if (facts_[0]) out.emplace("engine", *facts_[0]);
    out.emplace("model", or_default(config.has_model(), config.model().model_id()));
    out.emplace("effort", or_default(config.has_effort(), config.effort()));
    out.emplace("permission_mode", Text(CodingPermissionModeName(config.permission_mode())));
    out.emplace("service_tier", or_default(config.has_service_tier(), config.service_tier()));
    out.emplace("network_access", Text(!config.has_network_access() ? "default"
                                       : config.network_access()    ? "on"
                                                                    : "off"));
    out.emplace("context_files", Flag(!config.context_files_disabled()));
    return out;
  }
  const EventRow& row = RowOf(kind_);
  for (std::size_t i = 0; i < facts_.size(); ++i) {
    if (facts_[i] && !row.properties[i].empty()) {
      out.emplace(std::string(row.properties[i]), *facts_[i]);
    }
  }
  return out;
}

AnalyticsEvent AnalyticsEvent::screenViewed(std::string screen) {
  return {Kind::screenViewed, {Text(std::move(screen))}};
}
AnalyticsEvent AnalyticsEvent::signUpStepViewed(std::string step) {
  return {Kind::signUpStepViewed, {Text(std::move(step))}};
}
AnalyticsEvent AnalyticsEvent::signInCompleted(std::string method, bool new_account) {
  return {Kind::signInCompleted, {Text(std::move(method)), Flag(new_account)}};
}
AnalyticsEvent AnalyticsEvent::signInFailed(std::string method) {
  return {Kind::signInFailed, {Text(std::move(method))}};
}
AnalyticsEvent AnalyticsEvent::qrLoginProgress(std::string stage) {
  return {Kind::qrLoginProgress, {Text(std::move(stage))}};
}
AnalyticsEvent AnalyticsEvent::aiSubscriptionSetupFinished(bool chatgpt, bool claude_code,
                                                           bool antigravity) {
  return {Kind::aiSubscriptionSetupFinished, {Flag(chatgpt), Flag(claude_code), Flag(antigravity)}};
}
AnalyticsEvent AnalyticsEvent::harnessSetupAction(Engine engine, std::string action) {
  return {Kind::harnessSetupAction, {EngineName(engine), Text(std::move(action))}};
}
AnalyticsEvent AnalyticsEvent::harnessConnected(Engine engine) {
  return {Kind::harnessConnected, {EngineName(engine)}};
}
AnalyticsEvent AnalyticsEvent::harnessConnectFailed(Engine engine) {
  return {Kind::harnessConnectFailed, {EngineName(engine)}};
}
AnalyticsEvent AnalyticsEvent::harnessDisconnected(Engine engine) {
  return {Kind::harnessDisconnected, {EngineName(engine)}};
}
AnalyticsEvent AnalyticsEvent::apiKeyUpdated(std::string provider, std::string change) {
  return {Kind::apiKeyUpdated, {Text(std::move(provider)), Text(std::move(change))}};
}
AnalyticsEvent AnalyticsEvent::dashboardTileTapped(std::string section, std::string target) {
  return {Kind::dashboardTileTapped, {Text(std::move(section)), Text(std::move(target))}};
}
AnalyticsEvent AnalyticsEvent::contextMenuAction(std::string surface, std::string action) {
  return {Kind::contextMenuAction, {Text(std::move(surface)), Text(std::move(action))}};
}
AnalyticsEvent AnalyticsEvent::inboxThreadOpened(std::string kind, bool unread) {
  return {Kind::inboxThreadOpened, {Text(std::move(kind)), Flag(unread)}};
}
AnalyticsEvent AnalyticsEvent::inboxActionTapped(std::string action,
                                                 std::optional<std::string> mode) {
  Facts facts{Text(std::move(action))};
  if (mode) facts[1] = Text(std::move(*mode));
  return {Kind::inboxActionTapped, std::move(facts)};
}
AnalyticsEvent AnalyticsEvent::harnessSelected(Engine engine, Engine previous) {
  return {Kind::harnessSelected, {EngineName(engine), EngineName(previous)}};
}
AnalyticsEvent AnalyticsEvent::launchConfigUpdated(Engine engine,
                                                   common::v1::CodingSessionConfiguration config) {
  AnalyticsEvent event(Kind::launchConfigUpdated, {EngineName(engine)});
  event.config_ = std::move(config);
  return event;
}
AnalyticsEvent AnalyticsEvent::codingSessionStarted(Engine engine, bool voice, bool resumed) {
  return {Kind::codingSessionStarted, {EngineName(engine), Flag(voice), Flag(resumed)}};
}
AnalyticsEvent AnalyticsEvent::workflowSessionStarted(std::string workflow_id, bool forked,
                                                      bool voice) {
  return {Kind::workflowSessionStarted, {Text(std::move(workflow_id)), Flag(forked), Flag(voice)}};
}
AnalyticsEvent AnalyticsEvent::workflowDeleted(std::string surface) {
  return {Kind::workflowDeleted, {Text(std::move(surface))}};
}
AnalyticsEvent AnalyticsEvent::documentDeleted(std::string surface) {
  return {Kind::documentDeleted, {Text(std::move(surface))}};
}
AnalyticsEvent AnalyticsEvent::historyOpened(std::string kind) {
  return {Kind::historyOpened, {Text(std::move(kind))}};
}
AnalyticsEvent AnalyticsEvent::historyResumed(std::string kind) {
  return {Kind::historyResumed, {Text(std::move(kind))}};
}
AnalyticsEvent AnalyticsEvent::historyDeleted(std::string kind) {
  return {Kind::historyDeleted, {Text(std::move(kind))}};
}
AnalyticsEvent AnalyticsEvent::listSearched(std::string list) {
  return {Kind::listSearched, {Text(std::move(list))}};
}
AnalyticsEvent AnalyticsEvent::appOpened() { return {Kind::appOpened, {Flag(false)}}; }
AnalyticsEvent AnalyticsEvent::signUpCompleted() { return {Kind::signUpCompleted, {}}; }
AnalyticsEvent AnalyticsEvent::workflowCreated() { return {Kind::workflowCreated, {}}; }
AnalyticsEvent AnalyticsEvent::workflowUpdated() { return {Kind::workflowUpdated, {}}; }
AnalyticsEvent AnalyticsEvent::workflowDuplicated() { return {Kind::workflowDuplicated, {}}; }
AnalyticsEvent AnalyticsEvent::documentOpened() { return {Kind::documentOpened, {}}; }
AnalyticsEvent AnalyticsEvent::documentCreated() { return {Kind::documentCreated, {}}; }
AnalyticsEvent AnalyticsEvent::documentUpdated() { return {Kind::documentUpdated, {}}; }
AnalyticsEvent AnalyticsEvent::loggedOut() { return {Kind::loggedOut, {}}; }

}  // namespace core
