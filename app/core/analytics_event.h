#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/analytics_value.h"
#include "app/core/code_launch_preferences.h"
#include "common/v1/coding_types.pb.h"

namespace core {

// One product-analytics event of the app's closed set: which event it is and the facts it
// carries. Built with the factory named after the event; a plain value, copied freely.
class AnalyticsEvent {
 public:
  using Engine = CodeLaunchPreferences::Engine;

  enum class Kind {
    screenViewed,
    signUpStepViewed,
    signInCompleted,
    signInFailed,
    qrLoginProgress,
    aiSubscriptionSetupFinished,
    harnessSetupAction,
    harnessConnected,
    harnessConnectFailed,
    harnessDisconnected,
    apiKeyUpdated,
    dashboardTileTapped,
    contextMenuAction,
    inboxThreadOpened,
    inboxActionTapped,
    harnessSelected,
    launchConfigUpdated,
    codingSessionStarted,
    workflowSessionStarted,
    workflowDeleted,
    documentDeleted,
    historyOpened,
    historyResumed,
    historyDeleted,
    listSearched,
    appOpened,
    signUpCompleted,
    workflowCreated,
    workflowUpdated,
    workflowDuplicated,
    documentOpened,
    documentCreated,
    documentUpdated,
    loggedOut,
  };
  static constexpr std::size_t kKindCount = static_cast<std::size_t>(Kind::loggedOut) + 1;

  static AnalyticsEvent screenViewed(std::string screen);
  static AnalyticsEvent signUpStepViewed(std::string step);
  static AnalyticsEvent signInCompleted(std::string method, bool new_account);
  static AnalyticsEvent signInFailed(std::string method);
  static AnalyticsEvent qrLoginProgress(std::string stage);
  static AnalyticsEvent aiSubscriptionSetupFinished(bool chatgpt, bool claude_code,
                                                    bool antigravity);
  static AnalyticsEvent harnessSetupAction(Engine engine, std::string action);
  static AnalyticsEvent harnessConnected(Engine engine);
  static AnalyticsEvent harnessConnectFailed(Engine engine);
  static AnalyticsEvent harnessDisconnected(Engine engine);
  static AnalyticsEvent apiKeyUpdated(std::string provider, std::string change);
  static AnalyticsEvent dashboardTileTapped(std::string section, std::string target);
  static AnalyticsEvent contextMenuAction(std::string surface, std::string action);
  static AnalyticsEvent inboxThreadOpened(std::string kind, bool unread);
  static AnalyticsEvent inboxActionTapped(std::string action, std::optional<std::string> mode);
  static AnalyticsEvent harnessSelected(Engine engine, Engine previous);
  static AnalyticsEvent launchConfigUpdated(Engine engine,
                                            common::v1::CodingSessionConfiguration config);
  static AnalyticsEvent codingSessionStarted(Engine engine, bool voice, bool resumed);
  static AnalyticsEvent workflowSessionStarted(std::string workflow_id, bool forked, bool voice);
  static AnalyticsEvent workflowDeleted(std::string surface);
  static AnalyticsEvent documentDeleted(std::string surface);
  static AnalyticsEvent historyOpened(std::string kind);
  static AnalyticsEvent historyResumed(std::string kind);
  static AnalyticsEvent historyDeleted(std::string kind);
  static AnalyticsEvent listSearched(std::string list);
  static AnalyticsEvent appOpened();
  static AnalyticsEvent signUpCompleted();
  static AnalyticsEvent workflowCreated();
  static AnalyticsEvent workflowUpdated();
  static AnalyticsEvent workflowDuplicated();
  static AnalyticsEvent documentOpened();
  static AnalyticsEvent documentCreated();
  static AnalyticsEvent documentUpdated();
  static AnalyticsEvent loggedOut();

  Kind kind() const { return kind_; }
  // The wire name ("screen_viewed", "signup_step_viewed", "sign_up_completed", …).
  std::string_view name() const;
  // The properties, built anew on every call.
  AnalyticsProperties properties() const;

 private:
  // The facts of an event in the order its event carries them, already in property form; an
  // absent one (an inbox action without a mode) gives no property.
  using Facts = std::array<std::optional<AnalyticsValue>, 3>;

  AnalyticsEvent(Kind kind, Facts facts) : kind_(kind), facts_(std::move(facts)) {}

  Kind kind_;
  Facts facts_;
  std::optional<common::v1::CodingSessionConfiguration> config_;  // launchConfigUpdated
};

// "unspecified", "inherit", "manual", "auto", "acceptEdits", "plan", "dontAsk", "bypass", or
// "UNRECOGNIZED(<n>)" for any other number.
std::string CodingPermissionModeName(int mode);

}  // namespace core
