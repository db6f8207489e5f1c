#include "app/core/analytics_event.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace core {
namespace {

using Engine = AnalyticsEvent::Engine;
using V = AnalyticsValue;

AnalyticsValue S(std::string text) { return V::string(std::move(text)); }
AnalyticsValue B(bool flag) { return V::boolean(flag); }

struct EventCase {
  AnalyticsEvent event;
  std::string_view name;
  AnalyticsProperties properties;
};

TEST(AnalyticsEvent, EveryEventHasItsWireNameAndProperties) {
  const std::vector<EventCase> cases = {
      {AnalyticsEvent::screenViewed("dashboard"), "screen_viewed", {{"screen", S("dashboard")}}},
      {AnalyticsEvent::signUpStepViewed("qr_login"),
       "signup_step_viewed",
       {{"step", S("qr_login")}}},
      {AnalyticsEvent::signInCompleted("apple", true),
       "sign_in_completed",
       {{"method", S("apple")}, {"new_account", B(true)}}},
      {AnalyticsEvent::signInFailed("qr"), "sign_in_failed", {{"method", S("qr")}}},
      {AnalyticsEvent::qrLoginProgress("scanned"), "qr_login_progress", {{"stage", S("scanned")}}},
      {AnalyticsEvent::aiSubscriptionSetupFinished(true, false, true),
       "ai_subscription_setup_finished",
       {{"chatgpt", B(true)}, {"claude_code", B(false)}, {"antigravity", B(true)}}},
      {AnalyticsEvent::harnessSetupAction(Engine::codex, "log_in_terminal"),
       "harness_setup_action",
       {{"engine", S("codex")}, {"action", S("log_in_terminal")}}},
      {AnalyticsEvent::harnessConnected(Engine::claudeCode),
       "harness_connected",
       {{"engine", S("claudeCode")}}},
      {AnalyticsEvent::harnessConnectFailed(Engine::antigravity),
       "harness_connect_failed",
       {{"engine", S("antigravity")}}},
      {AnalyticsEvent::harnessDisconnected(Engine::pi),
       "harness_disconnected",
       {{"engine", S("pi")}}},
      {AnalyticsEvent::apiKeyUpdated("openai", "added"),
       "api_key_updated",
       {{"provider", S("openai")}, {"change", S("added")}}},
      {AnalyticsEvent::dashboardTileTapped("recent", "workflow"),
       "dashboard_tile_tapped",
       {{"section", S("recent")}, {"target", S("workflow")}}},
      {AnalyticsEvent::contextMenuAction("dashboard", "delete"),
       "context_menu_action",
       {{"surface", S("dashboard")}, {"action", S("delete")}}},
      {AnalyticsEvent::inboxThreadOpened("offer", false),
       "inbox_thread_opened",
       {{"kind", S("offer")}, {"unread", B(false)}}},
      {AnalyticsEvent::inboxActionTapped("accept", std::nullopt),
       "inbox_action_tapped",
       {{"action", S("accept")}}},
      {AnalyticsEvent::inboxActionTapped("accept", ""),
       "inbox_action_tapped",
       {{"action", S("accept")}, {"mode", S("")}}},
      {AnalyticsEvent::harnessSelected(Engine::primeVirir, Engine::primeVirir),
       "harness_selected",
       {{"engine", S("primeVirir")}, {"previous", S("primeVirir")}}},
      {AnalyticsEvent::codingSessionStarted(Engine::codex, true, false),
       "coding_session_started",
       {{"engine", S("codex")}, {"voice", B(true)}, {"resumed", B(false)}}},
      {AnalyticsEvent::workflowSessionStarted("wf-1", false, true),
       "workflow_session_started",
       {{"workflow_id", S("wf-1")}, {"forked", B(false)}, {"voice", B(true)}}},
      {AnalyticsEvent::workflowDeleted("list"), "workflow_deleted", {{"surface", S("list")}}},
      {AnalyticsEvent::documentDeleted("detail"), "document_deleted", {{"surface", S("detail")}}},
      {AnalyticsEvent::historyOpened("coding"), "history_opened", {{"kind", S("coding")}}},
      {AnalyticsEvent::historyResumed("workflow"), "history_resumed", {{"kind", S("workflow")}}},
      {AnalyticsEvent::historyDeleted("coding"), "history_deleted", {{"kind", S("coding")}}},
      {AnalyticsEvent::listSearched("documents"), "list_searched", {{"list", S("documents")}}},
      {AnalyticsEvent::appOpened(), "app_opened", {{"from_background", B(false)}}},
      {AnalyticsEvent::signUpCompleted(), "sign_up_completed", {}},
      {AnalyticsEvent::workflowCreated(), "workflow_created", {}},
      {AnalyticsEvent::workflowUpdated(), "workflow_updated", {}},
      {AnalyticsEvent::workflowDuplicated(), "workflow_duplicated", {}},
      {AnalyticsEvent::documentOpened(), "document_opened", {}},
      {AnalyticsEvent::documentCreated(), "document_created", {}},
      {AnalyticsEvent::documentUpdated(), "document_updated", {}},
      {AnalyticsEvent::loggedOut(), "logged_out", {}},
  };
  std::set<AnalyticsEvent::Kind> seen;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seen.insert(c.event.kind());
    EXPECT_EQ(c.event.name(), c.name);
    EXPECT_EQ(c.event.properties(), c.properties);
  }
  // launchConfigUpdated has a table of its own below.
  EXPECT_EQ(seen.size() + 1, AnalyticsEvent::kKindCount);
  EXPECT_EQ(AnalyticsEvent::launchConfigUpdated(Engine::pi, {}).name(), "launch_config_updated");
}

TEST(AnalyticsEvent, LaunchConfigurationProperties) {
  using Config = common::v1::CodingSessionConfiguration;
  Config empty;
  Config full;
  full.mutable_model()->set_model_id("gpt-5");
  full.set_effort("");
  full.set_permission_mode(common::v1::CODING_PERMISSION_MODE_ACCEPT_EDITS);
  full.set_service_tier("fast");
  full.set_network_access(false);
  full.set_context_files_disabled(true);
  Config empty_model = empty;
  empty_model.mutable_model()->set_provider("openai");  // a selection without a model id
  Config network_on = empty;
  network_on.set_network_access(true);
  Config unknown_mode = empty;
  unknown_mode.set_permission_mode(static_cast<common::v1::CodingPermissionMode>(12));

  struct Case {
    std::string_view label;
    Config config;
    AnalyticsProperties want;
  };
  const std::vector<Case> cases = {
      {"empty",
       empty,
       {{"engine", S("codex")},
        {"model", S("default")},
        {"effort", S("default")},
        {"permission_mode", S("unspecified")},
        {"service_tier", S("default")},
        {"network_access", S("default")},
        {"context_files", B(true)}}},
      {"full",
       full,
       {{"engine", S("codex")},
        {"model", S("gpt-5")},
        {"effort", S("")},
        {"permission_mode", S("acceptEdits")},
        {"service_tier", S("fast")},
        {"network_access", S("off")},
        {"context_files", B(false)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(AnalyticsEvent::launchConfigUpdated(Engine::codex, c.config).properties(), c.want);
  }
  auto one = [](const Config& config, std::string_view property) {
    return AnalyticsEvent::launchConfigUpdated(Engine::pi, config)
        .properties()
        .at(std::string(property));
  };
  EXPECT_EQ(one(empty_model, "model"), S(""));
  EXPECT_EQ(one(network_on, "network_access"), S("on"));
  EXPECT_EQ(one(unknown_mode, "permission_mode"), S("UNRECOGNIZED(12)"));
}

TEST(AnalyticsEvent, PermissionModeNames) {
  const std::vector<std::pair<int, std::string_view>> cases = {
      {0, "unspecified"},     {1, "inherit"},
      {2, "manual"},          {3, "auto"},
      {4, "acceptEdits"},     {5, "plan"},
      {6, "dontAsk"},         {7, "bypass"},
      {8, "UNRECOGNIZED(8)"}, {-1, "UNRECOGNIZED(-1)"}};
  for (const auto& [mode, name] : cases) EXPECT_EQ(CodingPermissionModeName(mode), name) << mode;
}

TEST(AnalyticsValue, StoredFormRoundTrips) {
  const std::vector<std::pair<AnalyticsValue, std::string_view>> cases = {
      {S("dashboard"), R"({"string":{"_0":"dashboard"}})"},
      {S(""), R"({"string":{"_0":""}})"},
      {V::integer(-7), R"({"int":{"_0":-7}})"},
      {V::integer(std::numeric_limits<std::int64_t>::max()),
       R"({"int":{"_0":9223372036854775807}})"},
      {B(true), R"({"bool":{"_0":true}})"},
      {B(false), R"({"bool":{"_0":false}})"},
  };
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(text);
    const nlohmann::json encoded = EncodeAnalyticsValue(value);
    EXPECT_EQ(encoded.dump(), text);
    auto decoded = DecodeAnalyticsValue(nlohmann::json::parse(encoded.dump()), "p");
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_EQ(*decoded, value);
  }
}

TEST(AnalyticsValue, DecodingRules) {
  const std::string kKeys =
      "type mismatch for AnalyticsValue at queue[0].properties.x: Invalid number of keys found, "
      "expected one.";
  struct Case {
    std::string_view json;
    std::optional<AnalyticsValue> value;  // else `error`
    std::string error;
  };
  const std::vector<Case> cases = {
      {R"({"string":{"_0":"a"},"bool":{"_0":true}})", std::nullopt, kKeys},
      {R"({})", std::nullopt, kKeys},
      {R"({"other":{"_0":"a"}})", std::nullopt, kKeys},
      {R"({"int":{"_0":4},"other":1})", V::integer(4), ""},
      {R"({"bool":{"_0":true,"_1":false}})", B(true), ""},
      {R"({"int":{}})", std::nullopt, "missing key \"_0\" at queue[0].properties.x.int"},
      {R"({"int":{"_0":1.5}})", std::nullopt,
       "type mismatch at queue[0].properties.x.int._0: expected an integer"},
      {R"({"int":{"_0":18446744073709551615}})", std::nullopt,
       "type mismatch at queue[0].properties.x.int._0: expected an integer"},
      {R"({"string":{"_0":3}})", std::nullopt,
       "type mismatch at queue[0].properties.x.string._0: expected a string"},
      {R"({"bool":{"_0":"true"}})", std::nullopt,
       "type mismatch at queue[0].properties.x.bool._0: expected a boolean"},
      {R"({"bool":true})", std::nullopt,
       "type mismatch at queue[0].properties.x.bool: expected an object"},
      {R"("text")", std::nullopt, "type mismatch at queue[0].properties.x: expected an object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto decoded = DecodeAnalyticsValue(nlohmann::json::parse(c.json), "queue[0].properties.x");
    if (c.value) {
      ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
      EXPECT_EQ(*decoded, *c.value);
    } else {
      ASSERT_FALSE(decoded.has_value());
      EXPECT_EQ(decoded.error().message(), c.error);
    }
  }
}

TEST(AnalyticsValue, SentForm) {
  const AnalyticsProperties properties = {
      {"s", S("x")}, {"i", V::integer((std::int64_t{1} << 53) + 1)}, {"b", B(true)}};
  const google::protobuf::Struct sent = ToProtobufStruct(properties);
  ASSERT_EQ(sent.fields_size(), 3);
  EXPECT_EQ(sent.fields().at("s").string_value(), "x");
  EXPECT_EQ(sent.fields().at("b").bool_value(), true);
  // Sent as a double: large integers lose precision here only.
  EXPECT_EQ(sent.fields().at("i").number_value(), 9007199254740992.0);
}

}  // namespace
}  // namespace core
