#include "app/core/appstate/app_state_reporting.h"

#include <algorithm>

#include "platform/crash/app_states.h"

namespace appstate {

TransitionSink CrashReportSink() {
  return [](const Transition& transition) {
    platform::crash::StateReporter(transition.domain)
        .ReportTransition(transition.state, transition.metadata);
  };
}

const std::set<std::string>& AppStateReporting::reportingDomains() {
  static const std::set<std::string> domains = {"window", "display"};
  return domains;
}

AppStateReporting::AppStateReporting(WindowSource& source, core::MainQueue& main,
                                     TransitionSink sink)
    : source_(source), main_(main), sink_(std::move(sink)) {
  std::weak_ptr<bool> alive = alive_;
  auto later = [this, alive] {
    main_.Post([this, alive] {
      if (alive.lock()) reportWindowState();
    });
  };
  source_.observe({
      .keyWindowChanged = later,
      .windowWillClose = later,
      .screensChanged =
          [this, alive] {
            if (alive.lock()) reportDisplayState();
          },
  });
  reportWindowState();
  reportDisplayState();
}

AppStateReporting::~AppStateReporting() {
  *alive_ = false;
  alive_.reset();
}

void AppStateReporting::reportWindowState() {
  std::vector<std::string> kinds;
  for (const WindowInfo& window : source_.windows()) {
    if (window.visible && window.titled && !window.panel) kinds.push_back(window.kind);
  }
  std::sort(kinds.begin(), kinds.end());
  kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
  std::string open;
  for (const std::string& kind : kinds) {
    if (!open.empty()) open += ",";
    open += kind;
  }
  const std::optional<std::string> label = source_.keyWindowKind();
  if (window_state_ && window_state_->label == label && window_state_->open == open) return;
  window_state_ = WindowState{label, open};
  sink_({.domain = "window", .state = label.value_or("none"), .metadata = {{"open", open}}});
}

void AppStateReporting::reportDisplayState() {
  const std::string text = std::to_string(source_.screenCount()) + " displays";
  if (display_label_ == text) return;
  display_label_ = text;
  sink_({.domain = "display", .state = text, .metadata = {}});
}

}  // namespace appstate
