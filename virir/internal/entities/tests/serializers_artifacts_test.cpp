#include <gtest/gtest.h>

#include "virir/internal/entities/serializers/artifacts.h"

namespace serializers {
namespace {

using entities::Artifact;
using entities::Time;

Ref<Artifact> Titled(std::string title) {
  auto artifact = std::make_shared<Artifact>();
  artifact->Title = std::move(title);
  return artifact;
}

TEST(ArtifactConversion, LaterBodiesWinAndNullsAreSkipped) {
  auto diff_and_image = Titled("a");
  diff_and_image->Diff = std::make_shared<entities::DiffArtifact>();
  diff_and_image->Image = std::make_shared<entities::ImageArtifact>();
  auto chart_and_message = Titled("b");
  chart_and_message->Chart = std::make_shared<entities::ChartArtifact>();
  chart_and_message->SessionMessage = std::make_shared<entities::SessionMessageArtifact>();
  auto bare = Titled("c");
  bare->MediaID = "m";
  bare->ReplaceKey = "k";

  const auto messages = ArtifactsToProto({diff_and_image, nullptr, chart_and_message, bare});
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].body_case(), common::v1::Artifact::kImage);
  EXPECT_EQ(messages[1].body_case(), common::v1::Artifact::kSessionMessage);
  EXPECT_EQ(messages[2].body_case(), common::v1::Artifact::BODY_NOT_SET);
  EXPECT_EQ(messages[2].title(), "c");
  EXPECT_EQ(messages[2].media_id(), "m");
  EXPECT_EQ(messages[2].replace_key(), "k");

  google::protobuf::RepeatedPtrField<common::v1::Artifact> schema(messages.begin(), messages.end());
  const auto back = ArtifactsFromProto(schema);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_NE(back[0]->Image, nullptr);
  EXPECT_EQ(back[0]->Diff, nullptr);
  EXPECT_NE(back[1]->SessionMessage, nullptr);
  EXPECT_EQ(back[1]->Chart, nullptr);
}

TEST(ArtifactConversion, ImagesWithoutMediaIdAreLeftOut) {
  entities::ImageArtifact image;
  for (const char* id : {"one", "", "three"}) {
    auto item = std::make_shared<entities::ImageArtifactItem>();
    item->MediaID = id;
    item->Width = 640;
    image.Images.push_back(item);
  }
  image.Images.insert(image.Images.begin() + 1, nullptr);
  const auto message = ImageArtifactToProto(&image);
  ASSERT_EQ(message->images_size(), 2);
  EXPECT_EQ(message->images(1).media_id(), "three");

  common::v1::ImageArtifact schema;
  schema.add_images()->set_media_id("a");
  schema.add_images();
  schema.add_images()->set_media_id("c");
  const auto back = ImageArtifactFromProto(&schema);
  ASSERT_EQ(back->Images.size(), 2u);
  EXPECT_EQ(back->Images[1]->MediaID, "c");
}

TEST(ArtifactConversion, ChartAxesAndPoints) {
  entities::ChartArtifact chart;
  auto series = std::make_shared<entities::ChartSeries>();
  auto both = std::make_shared<entities::ChartPoint>();
  both->Category = "Mon";
  both->Number = 4;
  both->Y = 1;
  auto none = std::make_shared<entities::ChartPoint>();
  none->Y = 2;
  auto timed = std::make_shared<entities::ChartPoint>();
  timed->Time = Time();
  series->Points = {both, nullptr, none, timed};
  series->Mark = static_cast<entities::ChartMark>(17);
  chart.Series = {series};
  const auto message = ChartArtifactToProto(&chart);
  EXPECT_TRUE(message->has_x_axis());
  EXPECT_TRUE(message->has_y_axis());
  ASSERT_EQ(message->series(0).points_size(), 3);
  EXPECT_EQ(message->series(0).points(0).x_case(), common::v1::ChartPoint::kCategory);
  EXPECT_EQ(message->series(0).points(1).x_case(), common::v1::ChartPoint::X_NOT_SET);
  EXPECT_EQ(message->series(0).points(2).time().seconds(), Time::kZeroUnixSeconds);
  EXPECT_EQ(message->series(0).mark(), 17);

  common::v1::ChartArtifact schema;
  schema.mutable_x_axis()->set_label("day");
  schema.mutable_x_axis()->set_scale(common::v1::CHART_SCALE_TIME);
  schema.add_series()->add_points()->set_number(0);
  const auto back = ChartArtifactFromProto(&schema);
  EXPECT_EQ(back->XAxis.Label, "day");
  EXPECT_EQ(back->YAxis, entities::ChartAxis{});
  const auto& point = *back->Series[0]->Points[0];
  EXPECT_EQ(point.Number, 0.0);
  EXPECT_FALSE(point.Category.has_value());
  EXPECT_FALSE(point.Time.has_value());
}

TEST(ArtifactConversion, UsageCardTimesAndOptionalNumbers) {
  entities::SubscriptionUsageArtifact usage;
  auto provider = std::make_shared<entities::SubscriptionProviderUsage>();
  auto empty_window = std::make_shared<entities::SubscriptionUsageWindow>();
  auto zero_window = std::make_shared<entities::SubscriptionUsageWindow>();
  zero_window->UsedPercent = 0;
  zero_window->DurationMinutes = 300;
  zero_window->ResetsAt = Time::FromUnix(1700000000, 5);
  provider->Windows = {empty_window, zero_window};
  provider->ResetCredits = std::make_shared<entities::SubscriptionResetCredits>();
  auto credit = std::make_shared<entities::SubscriptionResetCredit>();
  credit->ExpiresAt = Time::FromUnix(1);
  provider->ResetCredits->Credits = {credit};
  usage.Providers = {provider};

  const auto message = SubscriptionUsageToProto(&usage);
  EXPECT_EQ(message->checked_at().seconds(), -62135596800);
  EXPECT_EQ(message->checked_at().nanos(), 0);
  const auto& windows = message->providers(0).windows();
  EXPECT_FALSE(windows[0].has_used_percent());
  EXPECT_FALSE(windows[0].has_resets_at());
  ASSERT_TRUE(windows[1].has_used_percent());
  EXPECT_EQ(windows[1].used_percent(), 0);
  EXPECT_FALSE(message->providers(0).has_observed_at());
  EXPECT_FALSE(message->providers(0).reset_credits().credits(0).has_granted_at());

  const auto back = SubscriptionUsageFromProto(&*message);
  EXPECT_TRUE(back->CheckedAt.IsZero());
  EXPECT_EQ(*back->Providers[0]->Windows[0], *empty_window);
  EXPECT_EQ(*back->Providers[0]->Windows[1], *zero_window);
  EXPECT_EQ(*back->Providers[0]->ResetCredits->Credits[0], *credit);
  EXPECT_FALSE(back->Providers[0]->ObservedAt.has_value());

  common::v1::SubscriptionUsageArtifact unchecked;
  EXPECT_TRUE(SubscriptionUsageFromProto(&unchecked)->CheckedAt.IsZero());
}

TEST(ArtifactConversion, SessionMessageRecipientNeedsAHistoryIdToComeBack) {
  auto artifact = Titled("msg");
  artifact->SessionMessage = std::make_shared<entities::SessionMessageArtifact>();
  artifact->SessionMessage->Text = "hello";
  artifact->SessionMessage->Recipient = std::make_shared<entities::SessionPeer>();
  artifact->SessionMessage->Recipient->Name = "Other";
  const auto messages = ArtifactsToProto({artifact});
  ASSERT_TRUE(messages[0].session_message().has_recipient());
  EXPECT_EQ(messages[0].session_message().recipient().name(), "Other");
  google::protobuf::RepeatedPtrField<common::v1::Artifact> schema(messages.begin(), messages.end());
  const auto back = ArtifactsFromProto(schema);
  EXPECT_EQ(back[0]->SessionMessage->Recipient, nullptr);
  EXPECT_EQ(back[0]->SessionMessage->Text, "hello");
}

TEST(ArtifactConversion, DiffRoundTrip) {
  entities::DiffArtifact diff;
  diff.Repo = "app";
  diff.Command = "git diff";
  diff.Additions = 2;
  diff.PullRequest = std::make_shared<entities::DiffPullRequest>();
  diff.PullRequest->Number = 12;
  diff.PullRequest->URL = "https://example.invalid/pr/12";
  auto file = std::make_shared<entities::DiffFile>();
  file->Path = "a.go";
  file->OldPath = "b.go";
  file->Status = entities::DiffFileStatus::kRenamed;
  auto hunk = std::make_shared<entities::DiffHunk>();
  hunk->OldStart = 1;
  hunk->Section = "func main()";
  auto line = std::make_shared<entities::DiffLine>();
  line->Kind = entities::DiffLineKind::kAdded;
  line->NewNumber = 3;
  line->Text = "x := 1";
  line->NoNewline = true;
  line->Spans = {{0, 1, "variable"}, {2, 2, "operator"}};
  line->Changes = {{5, 1}};
  hunk->Lines = {line, nullptr};
  file->Hunks = {hunk};
  diff.Files = {file, nullptr};

  const auto message = DiffArtifactToProto(&diff);
  ASSERT_EQ(message->files_size(), 1);
  const common::v1::DiffHunk& hunk_message = message->files(0).hunks(0);
  EXPECT_EQ(hunk_message.lines_size(), 1);
  EXPECT_EQ(hunk_message.context_before_size(), 0);
  EXPECT_EQ(hunk_message.context_after_size(), 0);

  const auto back = DiffArtifactFromProto(&*message);
  EXPECT_EQ(back->Repo, "app");
  EXPECT_EQ(*back->PullRequest, *diff.PullRequest);
  EXPECT_EQ(back->Files[0]->Status, entities::DiffFileStatus::kRenamed);
  EXPECT_EQ(back->Files[0]->OldPath, "b.go");
  EXPECT_EQ(back->Files[0]->Hunks[0]->Section, "func main()");
  EXPECT_EQ(*back->Files[0]->Hunks[0]->Lines[0], *line);
  EXPECT_TRUE(back->Files[0]->Hunks[0]->ContextBefore.empty());
  EXPECT_TRUE(DiffLinesToProto({}).empty());
}

}  // namespace
}  // namespace serializers
