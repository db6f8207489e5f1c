#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/v1/models_admin_api.pb.h"
#include "models/v1/models_api.pb.h"
#include "notifications/v1/notifications_api.pb.h"
#include "routines/v1/routines_api.pb.h"
#include "testkit/text_proto.h"
#include "users/v1/users_api.pb.h"
#include "virir/core/grpc/status_error.h"
#include "virir/internal/networking/zeru/models_service.h"
#include "virir/internal/networking/zeru/notifications_service.h"
#include "virir/internal/networking/zeru/routines_service.h"
#include "virir/internal/networking/zeru/tests/service_test_support.h"
#include "virir/internal/networking/zeru/users_service.h"

namespace zeru {
namespace {

namespace mv = models::v1;
namespace nv = notifications::v1;
namespace rv = routines::v1;
namespace uv = users::v1;
using testing::OnlyRequest;
using testkit::ParseTextProto;

constexpr std::string_view kGetModels = "/models.v1.ModelsAPI/GetModels";
constexpr std::string_view kUpdateModel = "/models.v1.ModelsAdminAPI/UpdateModel";

std::vector<std::string> Paths(const google::protobuf::FieldMask& mask) {
  return {mask.paths().begin(), mask.paths().end()};
}

std::optional<base::Error> ErrorOf(const auto& result) {
  if (result) return std::nullopt;
  return result.error();
}

TEST(ModelsService, ListingsNarrowToTheProviderNamedExactly) {
  testing::ServerFixture fx;
  ModelsService models(fx.channel, fx.token);
  fx.server.Reply(kGetModels, ParseTextProto<mv::GetModelsResponse>(R"pb(
                    models { id: "m1" name: "First" provider: MODEL_PROVIDER_OPENAI }
                    models { id: "m2" name: "Second" provider: MODEL_PROVIDER_ANTHROPIC }
                  )pb"));
  const std::vector<std::pair<std::string, mv::ModelProvider>> cases = {
      {"openai", mv::MODEL_PROVIDER_OPENAI},
      {"anthropic", mv::MODEL_PROVIDER_ANTHROPIC},
      {"google", mv::MODEL_PROVIDER_GOOGLE},
      {"xai", mv::MODEL_PROVIDER_XAI},
      {"groq", mv::MODEL_PROVIDER_GROQ},
      {"deepseek", mv::MODEL_PROVIDER_DEEPSEEK},
      {"fireworks", mv::MODEL_PROVIDER_FIREWORKS},
      {"ollama", mv::MODEL_PROVIDER_OLLAMA},
      {"openrouter", mv::MODEL_PROVIDER_OPENROUTER},
      {"claude-cli", mv::MODEL_PROVIDER_CLAUDE_CLI},
      {"codex-cli", mv::MODEL_PROVIDER_UNSPECIFIED},
      {"antigravity-cli", mv::MODEL_PROVIDER_UNSPECIFIED},
      {"OpenAI", mv::MODEL_PROVIDER_UNSPECIFIED},
      {"llama", mv::MODEL_PROVIDER_UNSPECIFIED},
      {"", mv::MODEL_PROVIDER_UNSPECIFIED},
      {" openai", mv::MODEL_PROVIDER_UNSPECIFIED},
  };
  for (const auto& [text, provider] : cases) {
    SCOPED_TRACE(text);
    auto listed = models.GetModels(fx.ctx, text);
    ASSERT_TRUE(listed) << listed.error().message();
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0].ID, "m1");
    EXPECT_EQ((*listed)[0].Provider, "openai");
    EXPECT_EQ((*listed)[1].Name, "Second");
    const auto& request =
        static_cast<const mv::GetModelsRequest&>(*fx.server.CallsTo(kGetModels).back().request);
    EXPECT_EQ(request.provider(), provider);
  }

  ASSERT_TRUE(models.GetAllModels(fx.ctx));
  EXPECT_EQ(static_cast<const mv::GetModelsRequest&>(*fx.server.CallsTo(kGetModels).back().request)
                .provider(),
            mv::MODEL_PROVIDER_UNSPECIFIED);

  fx.server.Reset(kGetModels);
  fx.server.Fail(kGetModels, grpc::StatusCode::UNAVAILABLE, "later");
  auto as_is = models.GetModels(fx.ctx, "openai");
  ASSERT_FALSE(as_is);
  EXPECT_EQ(as_is.error().message(), "rpc error: code = Unavailable desc = later");
  auto wrapped = models.GetAllModels(fx.ctx);
  ASSERT_FALSE(wrapped);
  EXPECT_EQ(wrapped.error().message(),
            "failed to get models: rpc error: code = Unavailable desc = later");
  EXPECT_EQ(core::grpc::CodeOf(wrapped.error()), grpc::StatusCode::UNAVAILABLE);
}

TEST(ModelsAdminService, CreateReadsProviderIdsAndFillsTheCatalogueFields) {
  testing::ServerFixture fx;
  ModelsAdminService admin(fx.channel, fx.token);
  fx.server.Reply("/models.v1.ModelsAdminAPI/CreateModel",
                  ParseTextProto<mv::CreateModelResponse>(R"pb(model { id: "new" name: "N" })pb"));
  entities::CreateModelParams params;
  params.Name = "N";
  params.Description = "D";
  params.Provider = "codex-cli";
  params.Pricing = std::make_shared<entities::ModelPricing>();
  params.Pricing->Source = "list";
  params.ReleaseDate = "2025-01-01";
  params.InputModalities = {"text", "image"};
  params.ResponseModalities = {"voice"};
  params.ContextLimit = 128000;
  params.RawModelName = "gpt-x";
  params.Capabilities = std::make_shared<entities::ModelCapabilities>();
  params.Capabilities->SupportsWebSearch = true;
  auto created = admin.CreateModel(fx.ctx, params);
  ASSERT_TRUE(created && *created);
  EXPECT_EQ((*created)->ID, "new");

  const auto request =
      OnlyRequest<mv::CreateModelRequest>(fx.server, "/models.v1.ModelsAdminAPI/CreateModel");
  EXPECT_EQ(request.name(), "N");
  EXPECT_EQ(request.description(), "D");
  EXPECT_EQ(request.provider(), mv::MODEL_PROVIDER_OPENAI);
  EXPECT_EQ(request.pricing().source(), "list");
  EXPECT_EQ(request.model_release_date(), "2025-01-01");
  EXPECT_EQ(request.input_modalities_size(), 2);
  ASSERT_EQ(request.response_modalities_size(), 1);
  EXPECT_EQ(request.response_modalities(0), mv::MODEL_RESPONSE_MODALITY_VOICE);
  EXPECT_EQ(request.context_limit(), 128000);
  EXPECT_EQ(request.raw_model_name(), "gpt-x");
  EXPECT_TRUE(request.capabilities().supports_web_search());
  EXPECT_EQ(request.model_metadata_case(), mv::CreateModelRequest::MODEL_METADATA_NOT_SET);
  EXPECT_EQ(request.minimum_cli_version(), "");
  EXPECT_EQ(request.supported_credential_sources_size(), 0);
}

TEST(ModelsAdminService, UpdateWritesAndMasksExactlyTheGivenFields) {
  testing::ServerFixture fx;
  ModelsAdminService admin(fx.channel, fx.token);
  fx.server.Reply(kUpdateModel,
                  ParseTextProto<mv::UpdateModelResponse>(R"pb(model { id: "m1" })pb"));

  struct Case {
    std::string name;
    std::function<void(entities::UpdateModelParams&)> set;
    std::vector<std::string> paths;
    std::function<void(const mv::Model&)> check;
  };
  const std::vector<Case> cases = {
      {"context limit only",
       [](auto& p) { p.ContextLimit = 4096; },
       {"context_limit"},
       [](const mv::Model& m) {
         mv::Model rest = m;
         EXPECT_EQ(rest.context_limit(), 4096);
         rest.clear_context_limit();
         EXPECT_EQ(rest.ByteSizeLong(), 0u);
       }},
      {"zero context limit",
       [](auto& p) { p.ContextLimit = 0; },
       {"context_limit"},
       [](const mv::Model& m) { EXPECT_EQ(m.ByteSizeLong(), 0u); }},
      {"empty input modalities",
       [](auto& p) { p.InputModalities.emplace(); },
       {"input_modalities"},
       [](const mv::Model& m) { EXPECT_EQ(m.input_modalities_size(), 0); }},
      {"empty name and provider id",
       [](auto& p) {
         p.Name = "";
         p.Provider = "antigravity-cli";
       },
       {"name", "provider"},
       [](const mv::Model& m) { EXPECT_EQ(m.provider(), mv::MODEL_PROVIDER_GOOGLE); }},
      {"every field",
       [](auto& p) {
         p.Capabilities = std::make_shared<entities::ModelCapabilities>();
         p.ModelReleaseDate = "2025-02-02";
         p.ResponseModalities = std::vector<std::string>{"text"};
         p.InputModalities = std::vector<std::string>{"image"};
         p.ContextLimit = 9;
         p.Pricing = std::make_shared<entities::ModelPricing>();
         p.RawModelName = "raw";
         p.Provider = "claude-cli";
         p.Description = "d";
         p.Name = "n";
       },
       {"name", "description", "provider", "raw_model_name", "pricing", "context_limit",
        "input_modalities", "response_modalities", "model_release_date", "capabilities"},
       [](const mv::Model& m) {
         EXPECT_EQ(m.name(), "n");
         EXPECT_EQ(m.description(), "d");
         EXPECT_EQ(m.provider(), mv::MODEL_PROVIDER_CLAUDE_CLI);
         EXPECT_EQ(m.raw_model_name(), "raw");
         EXPECT_TRUE(m.has_pricing());
         EXPECT_EQ(m.context_limit(), 9);
         ASSERT_EQ(m.input_modalities_size(), 1);
         EXPECT_EQ(m.input_modalities(0), mv::MODEL_INPUT_MODALITY_IMAGE);
         EXPECT_EQ(m.response_modalities_size(), 1);
         EXPECT_EQ(m.model_release_date(), "2025-02-02");
         EXPECT_TRUE(m.has_capabilities());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    entities::UpdateModelParams params;
    params.ModelID = "m1";
    c.set(params);
    auto updated = admin.UpdateModel(fx.ctx, params);
    ASSERT_TRUE(updated && *updated) << (updated ? "" : updated.error().message());
    EXPECT_EQ((*updated)->ID, "m1");
    const auto& request =
        static_cast<const mv::UpdateModelRequest&>(*fx.server.CallsTo(kUpdateModel).back().request);
    EXPECT_EQ(request.model_id(), "m1");
    EXPECT_EQ(Paths(request.update_mask()), c.paths);
    c.check(request.model());
  }
  const std::size_t calls = fx.server.CallsTo(kUpdateModel).size();

  // The argument checks fail before any call.
  entities::UpdateModelParams no_id;
  no_id.Name = "n";
  auto missing = admin.UpdateModel(fx.ctx, no_id);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "model_id is required");
  entities::UpdateModelParams nothing;
  nothing.ModelID = "m1";
  auto empty = admin.UpdateModel(fx.ctx, nothing);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(),
            "no fields provided for update; at least one field must be specified");
  auto no_delete = admin.DeleteModel(fx.ctx, "");
  ASSERT_FALSE(no_delete);
  EXPECT_EQ(no_delete.error().message(), "model_id is required");
  EXPECT_EQ(fx.server.CallsTo(kUpdateModel).size(), calls);
  EXPECT_TRUE(fx.server.CallsTo("/models.v1.ModelsAdminAPI/DeleteModel").empty());

  ASSERT_TRUE(admin.DeleteModel(fx.ctx, "m1"));
  EXPECT_EQ(OnlyRequest<mv::DeleteModelRequest>(fx.server, "/models.v1.ModelsAdminAPI/DeleteModel")
                .model_id(),
            "m1");
}

TEST(UsersService, VoiceSettingsAndCorrections) {
  testing::ServerFixture fx;
  UsersService users(fx.channel, fx.token);
  const std::string input = "/users.v1.UsersAPI/GetCodingVoiceInputConfig";
  const std::string response = "/users.v1.UsersAPI/GetCodingVoiceResponseConfig";
  const std::string corrections = "/users.v1.UsersAPI/GetRecentVoiceTranscriptCorrections";

  // No configuration, then a configuration without a transform, then one with a transform.
  fx.server.Reply(input, uv::GetCodingVoiceInputConfigResponse());
  fx.server.Reply(input, ParseTextProto<uv::GetCodingVoiceInputConfigResponse>(
                             R"pb(config { user_id: "u" })pb"));
  fx.server.Reply(input, ParseTextProto<uv::GetCodingVoiceInputConfigResponse>(R"pb(
                    config { transform { instruction_document_id: "doc" auto_submit: true } }
                  )pb"));
  for (int i = 0; i < 2; ++i) {
    auto none = users.GetCodingVoiceInputConfig(fx.ctx);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, nullptr);
  }
  auto transform = users.GetCodingVoiceInputConfig(fx.ctx);
  ASSERT_TRUE(transform && *transform);
  EXPECT_EQ((*transform)->InstructionDocumentID, "doc");
  EXPECT_TRUE((*transform)->AutoSubmit);

  fx.server.Reply(response, uv::GetCodingVoiceResponseConfigResponse());
  fx.server.Reply(response, ParseTextProto<uv::GetCodingVoiceResponseConfigResponse>(R"pb(
                    config {
                      response { enabled: true }
                      instruction_document_id: "voice-doc"
                    }
                  )pb"));
  auto no_response = users.GetCodingVoiceResponseConfig(fx.ctx);
  ASSERT_TRUE(no_response);
  EXPECT_FALSE(*no_response);
  auto spoken = users.GetCodingVoiceResponseConfig(fx.ctx);
  ASSERT_TRUE(spoken && *spoken);
  ASSERT_TRUE((*spoken)->Response);
  EXPECT_TRUE((*spoken)->Response->Enabled);
  EXPECT_EQ((*spoken)->InstructionDocumentID, "voice-doc");

  fx.server.Reply(corrections, ParseTextProto<uv::GetRecentVoiceTranscriptCorrectionsResponse>(R"pb(
                    corrections { raw_transcript: "r1" transformed_text: "t1" corrected_text: "c1" }
                    corrections { raw_transcript: "r2" }
                    corrections { raw_transcript: "r3" corrected_text: "c3" }
                  )pb"));
  auto by_workflow = users.GetRecentVoiceTranscriptCorrections(fx.ctx, "wf-1");
  ASSERT_TRUE(by_workflow);
  EXPECT_EQ(*by_workflow, (std::vector<entities::VoiceTranscriptCorrection>{
                              {"r1", "t1", "c1"}, {"r2", "", ""}, {"r3", "", "c3"}}));
  auto by_repo = users.GetRecentCodingVoiceTranscriptCorrections(fx.ctx, "ws-1", "repo");
  ASSERT_TRUE(by_repo);
  EXPECT_EQ(by_repo->size(), 3u);
  const auto calls = fx.server.CallsTo(corrections);
  ASSERT_EQ(calls.size(), 2u);
  const auto& workflow_request =
      static_cast<const uv::GetRecentVoiceTranscriptCorrectionsRequest&>(*calls[0].request);
  EXPECT_EQ(workflow_request.workflow_id(), "wf-1");
  EXPECT_EQ(workflow_request.workstation_id(), "");
  const auto& repo_request =
      static_cast<const uv::GetRecentVoiceTranscriptCorrectionsRequest&>(*calls[1].request);
  EXPECT_EQ(repo_request.workflow_id(), "");
  EXPECT_EQ(repo_request.workstation_id(), "ws-1");
  EXPECT_EQ(repo_request.repo_key(), "repo");
}

TEST(UsersService, AccountAndSignedInUser) {
  testing::ServerFixture fx;
  UsersService users(fx.channel, fx.token);
  fx.server.Reply("/users.v1.UsersAPI/GetWebAccount", ParseTextProto<uv::GetWebAccountResponse>(
                                                          R"pb(username: "ada" is_admin: true)pb"));
  auto account = users.GetWebAccount(fx.ctx);
  ASSERT_TRUE(account);
  EXPECT_TRUE(account->is_admin());
  EXPECT_EQ(account->username(), "ada");

  auto nobody = users.GetMe(fx.ctx);
  ASSERT_TRUE(nobody);
  EXPECT_FALSE(*nobody);
  fx.server.Reply("/users.v1.UsersAPI/GetMe",
                  ParseTextProto<uv::GetMeResponse>(R"pb(user { id: "u-1" })pb"));
  auto me = users.GetMe(fx.ctx);
  ASSERT_TRUE(me && *me);
  EXPECT_EQ((*me)->id(), "u-1");
}

TEST(NotificationsAndRoutines, SendTheirFieldsAndReadAbsentAnswersAsEmpty) {
  testing::ServerFixture fx;
  NotificationsService notifications(fx.channel, fx.token);
  RoutinesService routines(fx.channel, fx.token);

  pubsub::v1::SessionNotification notification;
  notification.set_id("n-1");
  notification.set_title("Done");
  ASSERT_TRUE(notifications.Send(fx.ctx, notification, {"inst-1", "inst-2"}));
  const auto sent = OnlyRequest<nv::SendSessionNotificationRequest>(
      fx.server, "/notifications.v1.NotificationsAPI/SendSessionNotification");
  EXPECT_EQ(sent.notification().id(), "n-1");
  EXPECT_EQ(sent.notification().title(), "Done");
  EXPECT_EQ(sent.foreground_installation_ids_size(), 2);

  pubsub::v1::SessionRef session;
  session.set_history_id("h-1");
  ASSERT_TRUE(notifications.Resolve(fx.ctx, session, {"n-1"}, {"inst-3"}));
  const auto resolved = OnlyRequest<nv::ResolveSessionNotificationsRequest>(
      fx.server, "/notifications.v1.NotificationsAPI/ResolveSessionNotifications");
  EXPECT_EQ(resolved.session().history_id(), "h-1");
  EXPECT_EQ(resolved.notification_ids(0), "n-1");
  EXPECT_EQ(resolved.foreground_installation_ids(0), "inst-3");

  const auto schedule_request =
      ParseTextProto<nv::ScheduleNotificationRequest>(R"pb(key: "k"
                                                           title: "Stand up"
                                                           deliver_at { seconds: 100 }
                                                           time_sensitive: true)pb");
  fx.server.Reply(
      "/notifications.v1.NotificationsAPI/ScheduleNotification",
      ParseTextProto<nv::ScheduleNotificationResponse>(R"pb(notification { id: "s-1" }
                                                            replaced_notification_id: "s-0")pb"));
  auto scheduled = notifications.Schedule(fx.ctx, schedule_request);
  ASSERT_TRUE(scheduled);
  EXPECT_EQ(scheduled->notification().id(), "s-1");
  EXPECT_EQ(scheduled->replaced_notification_id(), "s-0");
  EXPECT_EQ(OnlyRequest<nv::ScheduleNotificationRequest>(
                fx.server, "/notifications.v1.NotificationsAPI/ScheduleNotification")
                .SerializeAsString(),
            schedule_request.SerializeAsString());

  auto listed = notifications.ListScheduled(fx.ctx);
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
  auto canceled = notifications.CancelScheduled(fx.ctx, "s-1");
  ASSERT_TRUE(canceled);
  EXPECT_FALSE(*canceled);
  EXPECT_EQ(OnlyRequest<nv::CancelScheduledNotificationRequest>(
                fx.server, "/notifications.v1.NotificationsAPI/CancelScheduledNotification")
                .notification_id(),
            "s-1");

  auto no_run =
      routines.ReportRoutineRunState(fx.ctx, "run-1", rv::ROUTINE_RUN_STATE_FINISHED, "all good");
  ASSERT_TRUE(no_run);
  EXPECT_FALSE(*no_run);
  const auto reported = OnlyRequest<rv::ReportRoutineRunStateRequest>(
      fx.server, "/routines.v1.RoutinesAPI/ReportRoutineRunState");
  EXPECT_EQ(reported.run_id(), "run-1");
  EXPECT_EQ(reported.state(), rv::ROUTINE_RUN_STATE_FINISHED);
  EXPECT_EQ(reported.message(), "all good");

  fx.server.Reply("/routines.v1.RoutinesAPI/PostRoutineRunAlert",
                  ParseTextProto<rv::PostRoutineRunAlertResponse>(R"pb(thread_id: "t-1")pb"));
  auto thread = routines.PostRoutineRunAlert(fx.ctx, "run-1", "Blocked", "needs you");
  ASSERT_TRUE(thread);
  EXPECT_EQ(*thread, "t-1");
  const auto alert = OnlyRequest<rv::PostRoutineRunAlertRequest>(
      fx.server, "/routines.v1.RoutinesAPI/PostRoutineRunAlert");
  EXPECT_EQ(alert.run_id(), "run-1");
  EXPECT_EQ(alert.title(), "Blocked");
  EXPECT_EQ(alert.body(), "needs you");
}

TEST(Clients, FailedCallsKeepTheirStatusBehindTheOperationsText) {
  testing::ServerFixture fx;
  ModelsAdminService admin(fx.channel, fx.token);
  UsersService users(fx.channel, fx.token);
  NotificationsService notifications(fx.channel, fx.token);
  RoutinesService routines(fx.channel, fx.token);
  entities::UpdateModelParams update;
  update.ModelID = "m1";
  update.Name = "n";

  struct Case {
    std::string path;
    std::string prefix;  // empty: the call's error unchanged
    std::function<std::optional<base::Error>()> run;
  };
  const std::vector<Case> cases = {
      {"/models.v1.ModelsAdminAPI/CreateModel",
       "failed to create model: ", [&] { return ErrorOf(admin.CreateModel(fx.ctx, {})); }},
      {std::string(kUpdateModel),
       "failed to update model: ", [&] { return ErrorOf(admin.UpdateModel(fx.ctx, update)); }},
      {"/models.v1.ModelsAdminAPI/DeleteModel",
       "failed to delete model: ", [&] { return ErrorOf(admin.DeleteModel(fx.ctx, "m1")); }},
      {"/notifications.v1.NotificationsAPI/SendSessionNotification",
       "failed to send session notification: ",
       [&] { return ErrorOf(notifications.Send(fx.ctx, {}, {})); }},
      {"/notifications.v1.NotificationsAPI/ResolveSessionNotifications",
       "failed to resolve session notifications: ",
       [&] { return ErrorOf(notifications.Resolve(fx.ctx, {}, {}, {})); }},
      {"/notifications.v1.NotificationsAPI/ScheduleNotification",
       "failed to schedule notification: ",
       [&] { return ErrorOf(notifications.Schedule(fx.ctx, {})); }},
      {"/notifications.v1.NotificationsAPI/ListScheduledNotifications",
       "failed to list scheduled notifications: ",
       [&] { return ErrorOf(notifications.ListScheduled(fx.ctx)); }},
      {"/notifications.v1.NotificationsAPI/CancelScheduledNotification",
       "failed to cancel scheduled notification: ",
       [&] { return ErrorOf(notifications.CancelScheduled(fx.ctx, "s")); }},
      {"/routines.v1.RoutinesAPI/ReportRoutineRunState", "ReportRoutineRunState: ",
       [&] {
         return ErrorOf(
             routines.ReportRoutineRunState(fx.ctx, "r", rv::ROUTINE_RUN_STATE_FAILED, ""));
       }},
      {"/routines.v1.RoutinesAPI/PostRoutineRunAlert", "PostRoutineRunAlert: ",
       [&] { return ErrorOf(routines.PostRoutineRunAlert(fx.ctx, "r", "t", "b")); }},
      {"/users.v1.UsersAPI/GetCodingVoiceInputConfig", "",
       [&] { return ErrorOf(users.GetCodingVoiceInputConfig(fx.ctx)); }},
      {"/users.v1.UsersAPI/GetCodingVoiceResponseConfig", "",
       [&] { return ErrorOf(users.GetCodingVoiceResponseConfig(fx.ctx)); }},
      {"/users.v1.UsersAPI/GetRecentVoiceTranscriptCorrections", "",
       [&] { return ErrorOf(users.GetRecentVoiceTranscriptCorrections(fx.ctx, "w")); }},
      {"/users.v1.UsersAPI/GetWebAccount", "",
       [&] { return ErrorOf(users.GetWebAccount(fx.ctx)); }},
      {"/users.v1.UsersAPI/GetMe", "GetMe: ", [&] { return ErrorOf(users.GetMe(fx.ctx)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    fx.server.Fail(c.path, grpc::StatusCode::FAILED_PRECONDITION, "not now");
    const auto error = c.run();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), c.prefix + "rpc error: code = FailedPrecondition desc = not now");
    EXPECT_EQ(core::grpc::CodeOf(*error), grpc::StatusCode::FAILED_PRECONDITION);
  }

  // Every call carried the token once; a replaced token is carried from the next call on.
  for (const auto& call : fx.server.Calls()) {
    EXPECT_EQ(testing::Authorizations(call), std::vector<std::string>{"Bearer test-token"});
  }
  fx.token->Set("fresh");
  fx.server.AcceptToken("fresh");
  fx.server.Reset("/users.v1.UsersAPI/GetMe");
  ASSERT_TRUE(users.GetMe(fx.ctx));
  EXPECT_EQ(testing::Authorizations(fx.server.CallsTo("/users.v1.UsersAPI/GetMe").back()),
            std::vector<std::string>{"Bearer fresh"});
}

}  // namespace
}  // namespace zeru
