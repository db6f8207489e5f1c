#include <gtest/gtest.h>

#include "virir/internal/entities/serializers/pubsub.h"

namespace serializers {
namespace {

using entities::SessionHistoryItem;
using entities::Time;

const PubSubSerializer kPubSub;

SessionHistoryItem ItemWith(std::string id, entities::SessionHistoryItemDetails details) {
  SessionHistoryItem item;
  item.ID = std::move(id);
  item.Details = std::move(details);
  return item;
}

entities::SessionHistoryItemStepStart StepStart(std::string step) {
  entities::SessionHistoryItemStepStart start;
  start.StepID = std::move(step);
  return start;
}

TEST(HistoryConversion, TheDetailsChooseTheCase) {
  SessionHistoryItem item = ItemWith("i1", entities::SessionHistoryItemStepCompleted{});
  item.Type = "llm_conversation";
  std::get<entities::SessionHistoryItemStepCompleted>(item.Details).CompletedIntent =
      std::make_shared<entities::StepCompletedIntent>(
          entities::StepCompletedIntent{"wf", "s1", "h", true, "s2"});
  const auto message = kPubSub.SessionHistoryItemToProto(&item);
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ((*message)->type_case(), pubsub::v1::SessionHistoryItem::kStepCompleted);
  EXPECT_EQ((*message)->event_time().seconds(), Time::kZeroUnixSeconds);

  const auto back = kPubSub.SessionHistoryItemFromProto(&**message);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ((*back)->Type, "step_completed");
  EXPECT_TRUE((*back)->EventTime.IsZero());
  EXPECT_EQ(*std::get<entities::SessionHistoryItemStepCompleted>((*back)->Details).CompletedIntent,
            (entities::StepCompletedIntent{"wf", "s1", "h", true, "s2"}));
}

TEST(HistoryConversion, NestedFailuresNameEachPosition) {
  entities::SessionHistoryItemActivityGroup group;
  group.Items = {ItemWith("a", StepStart("x")), ItemWith("b", StepStart("y")),
                 ItemWith("c", std::monostate{})};
  std::vector<SessionHistoryItem> items(5, ItemWith("ok", StepStart("s")));
  items.push_back(ItemWith("group", group));  // item 5

  const auto single = kPubSub.SessionHistoryItemToProto(&group.Items[2]);
  ASSERT_FALSE(single.has_value());
  EXPECT_EQ(single.error().message(), "unknown session history item details type: <nil>");

  const auto list = kPubSub.SessionHistoryItemsToProto(items);
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error().message(),
            "failed to convert session history item 5: failed to convert activity group item 2: "
            "unknown session history item details type: <nil>");

  entities::StepHistoryUpdateIntent update;
  update.HistoryItems = items;
  const auto failed_update = kPubSub.StepHistoryUpdateIntentToProto(&update);
  ASSERT_FALSE(failed_update.has_value());
  EXPECT_EQ(failed_update.error().message(),
            "failed to convert session history items: failed to convert session history item 5: "
            "failed to convert activity group item 2: unknown session history item details "
            "type: <nil>");
}

TEST(HistoryConversion, ItemsWithoutAnEntityFormAreLeftOut) {
  google::protobuf::RepeatedPtrField<pubsub::v1::SessionHistoryItem> schema;
  schema.Add()->mutable_session_start()->set_history_id("h");
  pubsub::v1::SessionHistoryItem* coding = schema.Add();
  coding->mutable_coding_thread();
  schema.Add()->mutable_step_start()->set_step_id("s");
  pubsub::v1::SessionHistoryItem* group = schema.Add();
  group->mutable_activity_group()->add_items()->set_id("no case");
  group->mutable_activity_group()->add_items()->mutable_chat_summary()->set_summary("sum");

  const auto items = kPubSub.SessionHistoryItemsFromProto(schema);
  ASSERT_TRUE(items.has_value());
  ASSERT_EQ(items->size(), 3u);
  EXPECT_EQ((*items)[0].Type, "session_start");
  EXPECT_EQ((*items)[0].EventTime, Time::FromUnix(0));
  EXPECT_EQ((*items)[1].Type, "step_start");
  const auto& activity = std::get<entities::SessionHistoryItemActivityGroup>((*items)[2].Details);
  ASSERT_EQ(activity.Items.size(), 1u);
  EXPECT_EQ(activity.Items[0].Type, "chat_summary");
}

TEST(HistoryConversion, ToolCallStartIntentLosesItsHistoryId) {
  entities::SessionHistoryItemToolCall call;
  call.HistoryId = "h-call";
  call.StartIntent = std::make_shared<entities::StepToolStartIntent>();
  call.StartIntent->HistoryId = "h-start";
  call.StartIntent->ToolName = "build";
  call.StartIntent->Cancelable = true;
  call.OutputIntent = std::make_shared<entities::StepToolOutputIntent>();
  call.OutputIntent->Outcome = static_cast<entities::ToolCallOutcome>(7);
  call.Metadata = std::make_shared<entities::SessionHistoryItemToolCallMetadata>();
  call.Metadata->Args = {"-v"};
  const SessionHistoryItem item = ItemWith("t", call);
  const auto message = kPubSub.SessionHistoryItemToProto(&item);
  const auto back = kPubSub.SessionHistoryItemFromProto(&**message);
  const auto& read = std::get<entities::SessionHistoryItemToolCall>((*back)->Details);
  EXPECT_EQ(read.HistoryId, "h-call");
  EXPECT_EQ(read.StartIntent->HistoryId, "");
  EXPECT_EQ(read.StartIntent->ToolName, "build");
  EXPECT_TRUE(read.StartIntent->Cancelable);
  EXPECT_EQ(read.OutputIntent->Outcome, static_cast<entities::ToolCallOutcome>(7));
  EXPECT_EQ(*read.Metadata, *call.Metadata);
}

TEST(HistoryConversion, CompactionTimes) {
  entities::SessionHistoryItemCompaction compaction;
  compaction.HistoryID = "h";
  compaction.StartIntent = std::make_shared<entities::CompactionStartIntent>();
  compaction.StartIntent->Reason = entities::CompactionReason::kThreshold;
  compaction.StartIntent->RetainedHistoryItemIDs = {"a", "b"};
  compaction.CompletedIntent = std::make_shared<entities::CompactionCompletedIntent>();
  compaction.CompletedIntent->Status = entities::CompactionStatus::kAborted;
  compaction.CompletedIntent->SummaryCost = std::make_shared<entities::LLMCost>();
  compaction.CompletedIntent->SummaryCost->InputTokens = 10;
  const SessionHistoryItem item = ItemWith("c", compaction);
  const auto message = kPubSub.SessionHistoryItemToProto(&item);
  const pubsub::v1::SessionHistoryItemCompaction& written = (*message)->compaction();
  EXPECT_EQ(written.start_intent().started_at().seconds(), -62135596800);
  EXPECT_EQ(written.completed_intent().completed_at().seconds(), -62135596800);
  EXPECT_FALSE(written.completed_intent().has_summary_model());

  pubsub::v1::SessionHistoryItem schema = **message;
  schema.mutable_compaction()->mutable_start_intent()->clear_started_at();
  const auto back = kPubSub.SessionHistoryItemFromProto(&schema);
  const auto& read = std::get<entities::SessionHistoryItemCompaction>((*back)->Details);
  EXPECT_TRUE(read.StartIntent->StartedAt.IsZero());
  EXPECT_EQ(*read.StartIntent, *compaction.StartIntent);
  EXPECT_EQ(read.CompletedIntent->Status, entities::CompactionStatus::kAborted);
  EXPECT_EQ(read.CompletedIntent->SummaryCost->InputTokens, 10);
  EXPECT_EQ(read.CompletedIntent->SummaryModel, nullptr);
}

TEST(HistoryConversion, LLMConversationGroupSkipsNullEntries) {
  entities::SessionHistoryItemLLMConversationGroup group;
  auto conversation = std::make_shared<entities::SessionHistoryItemLLMConversation>();
  conversation->LLMConversationIntent = std::make_shared<entities::StepLLMConversationIntent>();
  conversation->LLMConversationIntent->OutputItemID = "o";
  conversation->LLMConversationIntent->LLMConversation =
      std::make_shared<entities::LLMConversation>();
  conversation->LLMConversationIntent->LLMConversation->ID = "c";
  group.Conversations = {nullptr, conversation};
  group.HistoryId = "h";
  const SessionHistoryItem item = ItemWith("g", group);
  const auto message = kPubSub.SessionHistoryItemToProto(&item);
  ASSERT_EQ((*message)->llm_conversation_group().conversations_size(), 1);
  const auto back = kPubSub.SessionHistoryItemFromProto(&**message);
  const auto& read = std::get<entities::SessionHistoryItemLLMConversationGroup>((*back)->Details);
  ASSERT_EQ(read.Conversations.size(), 1u);
  EXPECT_EQ(read.Conversations[0]->LLMConversationIntent->LLMConversation->ID, "c");
  EXPECT_EQ((*back)->Type, "llm_conversation_group");
}

TEST(HistoryConversion, UpdateIntent) {
  entities::StepHistoryUpdateIntent update;
  update.WorkflowID = "wf";
  update.HistoryID = "h";
  update.Revision = 9;
  update.HistoryItemRefs = {{"i1", Time()}};
  update.BackgroundToolItemIDs = {"t1"};
  entities::WorkflowQueuedUserMessage queued;
  queued.CommandID = "cmd";
  queued.Delivery = static_cast<entities::WorkflowUserMessageDelivery>(7);
  update.QueuedUserMessages = {queued};
  entities::SessionModelOverride override_entry;
  override_entry.OutputItemID = "o";
  update.SessionModelOverrides = {override_entry};

  const auto message = kPubSub.StepHistoryUpdateIntentToProto(&update);
  ASSERT_TRUE(message.has_value());
  const pubsub::v1::StepHistoryUpdateIntent& m = **message;
  EXPECT_FALSE(m.has_compaction_availability());
  EXPECT_EQ(m.history_item_refs(0).event_time().seconds(), -62135596800);
  EXPECT_EQ(m.queued_user_messages(0).queued_at().seconds(), -62135596800);
  EXPECT_EQ(m.queued_user_messages(0).delivery(), 7);
  EXPECT_FALSE(m.session_model_overrides(0).has_model());
  EXPECT_EQ(m.revision(), 9u);
  EXPECT_EQ(m.history_items_size(), 0);
  EXPECT_FALSE(m.has_workstation_setup());

  update.CompactionAvailability = std::make_shared<entities::CompactionAvailability>();
  update.CompactionAvailability->UnavailableReason =
      entities::CompactionUnavailableReason::kLLMActive;
  const auto with_availability = kPubSub.StepHistoryUpdateIntentToProto(&update);
  EXPECT_EQ((*with_availability)->compaction_availability().unavailable_reason(),
            pubsub::v1::COMPACTION_UNAVAILABLE_REASON_LLM_ACTIVE);
  EXPECT_FALSE(kPubSub.StepHistoryUpdateIntentToProto(nullptr)->has_value());
}

TEST(IntentConversion, ChannelUsers) {
  const Time now = Time::FromUnix(1800000000);
  const entities::Clock clock = [now] { return now; };
  pubsub::v1::WorkflowChannelUser user;
  user.set_id("u");
  user.set_history_id("ignored");
  user.mutable_viewing_session()->set_history_id("viewed");
  user.add_capabilities(pubsub::v1::CHANNEL_CAPABILITY_LEAN_CODING_SUMMARY);
  user.add_capabilities(pubsub::v1::CHANNEL_CAPABILITY_WORKFLOW_SESSION_SUMMARY);
  const entities::WorkflowChannelUser read = ChannelUserFromProto(&user, clock);
  EXPECT_EQ(read.LastSeen, now);
  EXPECT_EQ(read.HistoryID, "");
  EXPECT_EQ(read.ViewingHistoryID, "viewed");
  EXPECT_TRUE(read.SessionSummaries);
  EXPECT_FALSE(read.SessionSubject);
  EXPECT_TRUE(read.LeanCodingSummary);
  const entities::WorkflowChannelUser absent = ChannelUserFromProto(nullptr, clock);
  EXPECT_EQ(absent.ID, "");
  EXPECT_EQ(absent.LastSeen, now);
  // A member's own last-seen time is kept, not replaced by the time it arrived.
  *user.mutable_last_seen() = Time::FromUnix(1700000000).ToTimestamp();
  EXPECT_EQ(ChannelUserFromProto(&user, clock).LastSeen, Time::FromUnix(1700000000));
  user.mutable_last_seen()->set_seconds(0);
  EXPECT_EQ(ChannelUserFromProto(&user, clock).LastSeen, Time::FromUnix(0));

  entities::StartingWorkflowIntent starting;
  starting.Virir = std::make_shared<entities::WorkflowChannelUser>();
  starting.Virir->HistoryID = "h";
  starting.Virir->ViewingHistoryID = "not carried";
  const auto message = kPubSub.StartingWorkflowIntentToProto(&starting);
  EXPECT_EQ(message->virir().last_seen().seconds(), -62135596800);
  EXPECT_EQ(message->virir().history_id(), "h");
  EXPECT_FALSE(message->has_workstation());
  EXPECT_FALSE(message->has_session_metadata());
  pubsub::v1::StartingWorkflowIntent schema = *message;
  schema.mutable_virir()->clear_last_seen();
  const auto back = kPubSub.StartingWorkflowIntentFromProto(&schema);
  EXPECT_EQ(back->Virir->LastSeen, Time::FromUnix(0));
  EXPECT_EQ(back->Virir->ViewingHistoryID, "");
  EXPECT_EQ(back->WorkStation, nullptr);
}

TEST(IntentConversion, RoutineRunTimeAndUnnamedNumbers) {
  entities::WorkflowSessionMetadata metadata;
  metadata.RoutineRun = std::make_shared<entities::RoutineRunRef>();
  metadata.RoutineRun->RunID = "run";
  const auto message = WorkflowSessionMetadataToProto(&metadata);
  EXPECT_FALSE(message->routine_run().has_scheduled_at());
  EXPECT_TRUE(WorkflowSessionMetadataFromProto(&*message)->RoutineRun->ScheduledAt.IsZero());

  entities::StepUserFeedbackIntent feedback;
  feedback.Type = static_cast<entities::UserFeedbackType>(7);
  feedback.Source = static_cast<entities::UserInputSource>(7);
  feedback.ToolItemIDs = {"t1", "t2"};
  feedback.Origin = std::make_shared<entities::SessionPeer>();
  const auto feedback_message = kPubSub.StepUserFeedbackIntentToProto(&feedback);
  EXPECT_TRUE(feedback_message->has_origin());
  const auto feedback_back = kPubSub.StepUserFeedbackIntentFromProto(&*feedback_message);
  EXPECT_EQ(feedback_back->Type, feedback.Type);
  EXPECT_EQ(feedback_back->Source, feedback.Source);
  EXPECT_EQ(feedback_back->ToolItemIDs, feedback.ToolItemIDs);
  EXPECT_EQ(feedback_back->Origin, nullptr);  // the origin had no history id
}

TEST(IntentConversion, NeedUserFeedbackKindsAndCitations) {
  pubsub::v1::StepNeedUserFeedbackIntent schema;
  for (const auto kind : {common::v1::CONTENT_KIND_UNSPECIFIED})
    schema.add_accepted_content_kinds(kind);
  schema.add_citations()->set_url("https://a");
  schema.mutable_voice_recognition_context()->add_contextual_string_set_keys("names");
  schema.set_is_pause_checkpoint(true);
  const auto read = kPubSub.StepNeedUserFeedbackIntentFromProto(&schema);
  EXPECT_TRUE(read->AcceptedContentKinds.empty());
  ASSERT_EQ(read->Citations.size(), 1u);
  EXPECT_EQ(read->VoiceRecognitionContext->ContextualStringSetKeys.front(), "names");
  const auto written = kPubSub.StepNeedUserFeedbackIntentToProto(read.get());
  EXPECT_EQ(written->accepted_content_kinds_size(), 0);
  EXPECT_TRUE(written->is_pause_checkpoint());
  EXPECT_EQ(written->citations(0).url(), "https://a");
}

TEST(IntentConversion, UserMessageAndToolOutputRoundTrips) {
  entities::WorkflowUserMessageIntent message;
  message.WorkflowID = "wf";
  message.HistoryId = "h";
  message.CommandID = "cmd";
  message.Text = "ship it";
  message.Source = entities::UserInputSource::kVoiceTranscript;
  message.Delivery = entities::WorkflowUserMessageDelivery::kFollowUp;
  message.MultimodalContent = std::make_shared<entities::MultimodalContent>();
  message.MultimodalContent->Parts = {std::make_shared<entities::ContentPart>()};
  message.MultimodalContent->Parts[0]->Text = "see attached";
  message.Origin = std::make_shared<entities::SessionPeer>();
  message.Origin->HistoryID = "other";
  message.Origin->Kind = entities::SessionPeerKind::kWorkflow;
  const auto message_proto = kPubSub.WorkflowUserMessageIntentToProto(&message);
  const auto read = kPubSub.WorkflowUserMessageIntentFromProto(&*message_proto);
  EXPECT_EQ(read->Text, "ship it");
  EXPECT_EQ(read->Source, message.Source);
  EXPECT_EQ(read->Delivery, message.Delivery);
  EXPECT_EQ(read->MultimodalContent->TextContent(), "see attached");
  EXPECT_EQ(*read->Origin, *message.Origin);

  entities::StepToolOutputIntent output;
  output.ToolName = "build";
  output.RawToolOutput = "ok";
  output.Outcome = entities::ToolCallOutcome::kFailed;
  output.DisplaySource = std::make_shared<entities::RenderSource>();
  output.DisplaySource->Kind = "terminalANSI";
  auto artifact = std::make_shared<entities::Artifact>();
  artifact->Title = "page";
  artifact->Html = std::make_shared<entities::HtmlArtifact>(
      entities::HtmlArtifact{"tpl", "schema", "{}", "sum"});
  output.Artifacts = {nullptr, artifact};
  const auto written = kPubSub.StepToolOutputIntentToProto(&output);
  ASSERT_EQ(written->artifacts_size(), 1);
  const auto back = kPubSub.StepToolOutputIntentFromProto(&*written);
  EXPECT_EQ(back->Outcome, entities::ToolCallOutcome::kFailed);
  EXPECT_EQ(back->DisplaySource->Kind, "terminalANSI");
  ASSERT_EQ(back->Artifacts.size(), 1u);
  EXPECT_EQ(*back->Artifacts[0]->Html, *artifact->Html);
}

TEST(IntentConversion, ModelOverrides) {
  pubsub::v1::SessionModelOverrideIntent schema;
  schema.set_output_item_id("o");
  const auto without_model = kPubSub.SessionModelOverrideIntentFromProto(&schema);
  ASSERT_TRUE(without_model.has_value());
  EXPECT_EQ((*without_model)->Model, nullptr);
  schema.mutable_model()->mutable_grok_metadata()->set_raw_model_name("grok-4");
  const auto with_model = kPubSub.SessionModelOverrideIntentFromProto(&schema);
  EXPECT_EQ((*with_model)->Model->GrokMetadata->RawModelName, "grok-4");
  EXPECT_EQ((*with_model)->Model->GetModelParams().Provider, "xai");
}

}  // namespace
}  // namespace serializers
