#include "virir/internal/entities/serializers/artifacts.h"

#include "virir/internal/entities/serializers/content.h"

namespace serializers {
namespace {

using google::protobuf::RepeatedPtrField;

std::optional<entities::Time> OptionalTime(bool has, const google::protobuf::Timestamp& time) {
  if (!has) return std::nullopt;
  return entities::Time::FromTimestamp(time);
}

common::v1::ChartAxis AxisToProto(const entities::ChartAxis& axis) {
  common::v1::ChartAxis message;
  message.set_label(axis.Label);
  message.set_scale(static_cast<common::v1::ChartScale>(axis.Scale));
  message.set_unit(axis.Unit);
  message.set_time_unit(static_cast<common::v1::ChartTimeUnit>(axis.TimeUnit));
  return message;
}

entities::ChartAxis AxisFromProto(const common::v1::ChartAxis& axis) {
  entities::ChartAxis entity;
  entity.Label = axis.label();
  entity.Scale = static_cast<entities::ChartScale>(axis.scale());
  entity.Unit = axis.unit();
  entity.TimeUnit = static_cast<entities::ChartTimeUnit>(axis.time_unit());
  return entity;
}

common::v1::SubscriptionUsageWindow WindowToProto(const entities::SubscriptionUsageWindow& window) {
  common::v1::SubscriptionUsageWindow message;
  message.set_id(window.ID);
  message.set_label(window.Label);
  if (window.UsedPercent) message.set_used_percent(*window.UsedPercent);
  if (window.ResetsAt) *message.mutable_resets_at() = window.ResetsAt->ToTimestamp();
  if (window.DurationMinutes) message.set_duration_minutes(*window.DurationMinutes);
  if (window.UsedAmount) message.set_used_amount(*window.UsedAmount);
  if (window.LimitAmount) message.set_limit_amount(*window.LimitAmount);
  if (window.RemainingAmount) message.set_remaining_amount(*window.RemainingAmount);
  message.set_unit(window.Unit);
  return message;
}

Ref<entities::SubscriptionUsageWindow> WindowFromProto(
    const common::v1::SubscriptionUsageWindow& window) {
  auto entity = std::make_shared<entities::SubscriptionUsageWindow>();
  entity->ID = window.id();
  entity->Label = window.label();
  if (window.has_used_percent()) entity->UsedPercent = window.used_percent();
  entity->ResetsAt = OptionalTime(window.has_resets_at(), window.resets_at());
  if (window.has_duration_minutes()) entity->DurationMinutes = window.duration_minutes();
  if (window.has_used_amount()) entity->UsedAmount = window.used_amount();
  if (window.has_limit_amount()) entity->LimitAmount = window.limit_amount();
  if (window.has_remaining_amount()) entity->RemainingAmount = window.remaining_amount();
  entity->Unit = window.unit();
  return entity;
}

common::v1::SubscriptionResetCredits CreditsToProto(
    const entities::SubscriptionResetCredits& credits) {
  common::v1::SubscriptionResetCredits message;
  message.set_available_count(credits.AvailableCount);
  message.set_details_available(credits.DetailsAvailable);
  for (const Ref<entities::SubscriptionResetCredit>& credit : credits.Credits) {
    if (!credit) continue;
    common::v1::SubscriptionResetCredit* added = message.add_credits();
    added->set_title(credit->Title);
    added->set_status(credit->Status);
    if (credit->GrantedAt) *added->mutable_granted_at() = credit->GrantedAt->ToTimestamp();
    if (credit->ExpiresAt) *added->mutable_expires_at() = credit->ExpiresAt->ToTimestamp();
  }
  return message;
}

Ref<entities::SubscriptionResetCredits> CreditsFromProto(
    const common::v1::SubscriptionResetCredits& credits) {
  auto entity = std::make_shared<entities::SubscriptionResetCredits>();
  entity->AvailableCount = credits.available_count();
  entity->DetailsAvailable = credits.details_available();
  for (const common::v1::SubscriptionResetCredit& credit : credits.credits()) {
    auto added = std::make_shared<entities::SubscriptionResetCredit>();
    added->Title = credit.title();
    added->Status = credit.status();
    added->GrantedAt = OptionalTime(credit.has_granted_at(), credit.granted_at());
    added->ExpiresAt = OptionalTime(credit.has_expires_at(), credit.expires_at());
    entity->Credits.push_back(std::move(added));
  }
  return entity;
}

common::v1::DiffHunk HunkToProto(const entities::DiffHunk& hunk) {
  common::v1::DiffHunk message;
  message.set_old_start(hunk.OldStart);
  message.set_old_lines(hunk.OldLines);
  message.set_new_start(hunk.NewStart);
  message.set_new_lines(hunk.NewLines);
  message.set_section(hunk.Section);
  for (auto& line : DiffLinesToProto(hunk.Lines)) *message.add_lines() = std::move(line);
  for (auto& line : DiffLinesToProto(hunk.ContextBefore)) {
    *message.add_context_before() = std::move(line);
  }
  for (auto& line : DiffLinesToProto(hunk.ContextAfter)) {
    *message.add_context_after() = std::move(line);
  }
  return message;
}

Ref<entities::DiffHunk> HunkFromProto(const common::v1::DiffHunk& hunk) {
  auto entity = std::make_shared<entities::DiffHunk>();
  entity->OldStart = hunk.old_start();
  entity->OldLines = hunk.old_lines();
  entity->NewStart = hunk.new_start();
  entity->NewLines = hunk.new_lines();
  entity->Section = hunk.section();
  entity->Lines = DiffLinesFromProto(hunk.lines());
  entity->ContextBefore = DiffLinesFromProto(hunk.context_before());
  entity->ContextAfter = DiffLinesFromProto(hunk.context_after());
  return entity;
}

common::v1::DiffFile FileToProto(const entities::DiffFile& file) {
  common::v1::DiffFile message;
  message.set_path(file.Path);
  message.set_old_path(file.OldPath);
  message.set_status(static_cast<common::v1::DiffFileStatus>(file.Status));
  message.set_binary(file.Binary);
  message.set_additions(file.Additions);
  message.set_deletions(file.Deletions);
  message.set_language(file.Language);
  for (const Ref<entities::DiffHunk>& hunk : file.Hunks) {
    if (hunk) *message.add_hunks() = HunkToProto(*hunk);
  }
  message.set_truncated(file.Truncated);
  return message;
}

Ref<entities::DiffFile> FileFromProto(const common::v1::DiffFile& file) {
  auto entity = std::make_shared<entities::DiffFile>();
  entity->Path = file.path();
  entity->OldPath = file.old_path();
  entity->Status = static_cast<entities::DiffFileStatus>(file.status());
  entity->Binary = file.binary();
  entity->Additions = file.additions();
  entity->Deletions = file.deletions();
  entity->Language = file.language();
  for (const common::v1::DiffHunk& hunk : file.hunks())
    entity->Hunks.push_back(HunkFromProto(hunk));
  entity->Truncated = file.truncated();
  return entity;
}

}  // namespace

std::vector<common::v1::DiffLine> DiffLinesToProto(
    const std::vector<Ref<entities::DiffLine>>& lines) {
  std::vector<common::v1::DiffLine> messages;
  for (const Ref<entities::DiffLine>& line : lines) {
    if (!line) continue;
    common::v1::DiffLine& message = messages.emplace_back();
    message.set_kind(static_cast<common::v1::DiffLineKind>(line->Kind));
    message.set_old_number(line->OldNumber);
    message.set_new_number(line->NewNumber);
    message.set_text(line->Text);
    message.set_no_newline(line->NoNewline);
    for (const entities::SyntaxTokenSpan& span : line->Spans) {
      *message.add_spans() = SyntaxTokenSpanToProto(span);
    }
    for (const entities::DiffRange& change : line->Changes) {
      common::v1::DiffRange* range = message.add_changes();
      range->set_start_utf8(change.StartUTF8);
      range->set_length_utf8(change.LengthUTF8);
    }
  }
  return messages;
}

std::vector<Ref<entities::DiffLine>> DiffLinesFromProto(
    const RepeatedPtrField<common::v1::DiffLine>& lines) {
  std::vector<Ref<entities::DiffLine>> entities_out;
  for (const common::v1::DiffLine& line : lines) {
    auto entity = std::make_shared<entities::DiffLine>();
    entity->Kind = static_cast<entities::DiffLineKind>(line.kind());
    entity->OldNumber = line.old_number();
    entity->NewNumber = line.new_number();
    entity->Text = line.text();
    entity->NoNewline = line.no_newline();
    for (const common::v1::SyntaxTokenSpan& span : line.spans()) {
      entity->Spans.push_back(SyntaxTokenSpanFromProto(span));
    }
    for (const common::v1::DiffRange& change : line.changes()) {
      entity->Changes.push_back(entities::DiffRange{change.start_utf8(), change.length_utf8()});
    }
    entities_out.push_back(std::move(entity));
  }
  return entities_out;
}

std::optional<common::v1::DiffArtifact> DiffArtifactToProto(const entities::DiffArtifact* diff) {
  if (diff == nullptr) return std::nullopt;
  common::v1::DiffArtifact message;
  message.set_repo(diff->Repo);
  message.set_command(diff->Command);
  for (const Ref<entities::DiffFile>& file : diff->Files) {
    if (file) *message.add_files() = FileToProto(*file);
  }
  message.set_additions(diff->Additions);
  message.set_deletions(diff->Deletions);
  message.set_truncated(diff->Truncated);
  if (diff->PullRequest) {
    common::v1::DiffPullRequest* pull_request = message.mutable_pull_request();
    pull_request->set_number(diff->PullRequest->Number);
    pull_request->set_title(diff->PullRequest->Title);
    pull_request->set_body(diff->PullRequest->Body);
    pull_request->set_url(diff->PullRequest->URL);
  }
  return message;
}

Ref<entities::DiffArtifact> DiffArtifactFromProto(const common::v1::DiffArtifact* diff) {
  if (diff == nullptr) return nullptr;
  auto entity = std::make_shared<entities::DiffArtifact>();
  entity->Repo = diff->repo();
  entity->Command = diff->command();
  for (const common::v1::DiffFile& file : diff->files())
    entity->Files.push_back(FileFromProto(file));
  entity->Additions = diff->additions();
  entity->Deletions = diff->deletions();
  entity->Truncated = diff->truncated();
  if (diff->has_pull_request()) {
    const common::v1::DiffPullRequest& pull_request = diff->pull_request();
    entity->PullRequest = std::make_shared<entities::DiffPullRequest>();
    entity->PullRequest->Number = pull_request.number();
    entity->PullRequest->Title = pull_request.title();
    entity->PullRequest->Body = pull_request.body();
    entity->PullRequest->URL = pull_request.url();
  }
  return entity;
}

std::optional<common::v1::SubscriptionUsageArtifact> SubscriptionUsageToProto(
    const entities::SubscriptionUsageArtifact* usage) {
  if (usage == nullptr) return std::nullopt;
  common::v1::SubscriptionUsageArtifact message;
  message.set_workstation_id(usage->WorkstationID);
  message.set_workstation_name(usage->WorkstationName);
  *message.mutable_checked_at() = usage->CheckedAt.ToTimestamp();
  for (const Ref<entities::SubscriptionProviderUsage>& provider : usage->Providers) {
    if (!provider) continue;
    common::v1::SubscriptionProviderUsage* added = message.add_providers();
    added->set_provider(provider->Provider);
    added->set_display_name(provider->DisplayName);
    added->set_plan(provider->Plan);
    added->set_connection_status(provider->ConnectionStatus);
    added->set_usage_status(provider->UsageStatus);
    if (provider->ObservedAt) *added->mutable_observed_at() = provider->ObservedAt->ToTimestamp();
    added->set_message(provider->Message);
    for (const Ref<entities::SubscriptionUsageWindow>& window : provider->Windows) {
      if (window) *added->add_windows() = WindowToProto(*window);
    }
    if (provider->ResetCredits) {
      *added->mutable_reset_credits() = CreditsToProto(*provider->ResetCredits);
    }
  }
  return message;
}

Ref<entities::SubscriptionUsageArtifact> SubscriptionUsageFromProto(
    const common::v1::SubscriptionUsageArtifact* usage) {
  if (usage == nullptr) return nullptr;
  auto entity = std::make_shared<entities::SubscriptionUsageArtifact>();
  entity->WorkstationID = usage->workstation_id();
  entity->WorkstationName = usage->workstation_name();
  if (usage->has_checked_at())
    entity->CheckedAt = entities::Time::FromTimestamp(usage->checked_at());
  for (const common::v1::SubscriptionProviderUsage& provider : usage->providers()) {
    auto added = std::make_shared<entities::SubscriptionProviderUsage>();
    added->Provider = provider.provider();
    added->DisplayName = provider.display_name();
    added->Plan = provider.plan();
    added->ConnectionStatus = provider.connection_status();
    added->UsageStatus = provider.usage_status();
    added->ObservedAt = OptionalTime(provider.has_observed_at(), provider.observed_at());
    added->Message = provider.message();
    for (const common::v1::SubscriptionUsageWindow& window : provider.windows()) {
      added->Windows.push_back(WindowFromProto(window));
    }
    if (provider.has_reset_credits())
      added->ResetCredits = CreditsFromProto(provider.reset_credits());
    entity->Providers.push_back(std::move(added));
  }
  return entity;
}

std::optional<common::v1::ChartArtifact> ChartArtifactToProto(
    const entities::ChartArtifact* chart) {
  if (chart == nullptr) return std::nullopt;
  common::v1::ChartArtifact message;
  message.set_subtitle(chart->Subtitle);
  *message.mutable_x_axis() = AxisToProto(chart->XAxis);
  *message.mutable_y_axis() = AxisToProto(chart->YAxis);
  for (const Ref<entities::ChartSeries>& series : chart->Series) {
    if (!series) continue;
    common::v1::ChartSeries* added = message.add_series();
    added->set_name(series->Name);
    added->set_mark(static_cast<common::v1::ChartMark>(series->Mark));
    for (const Ref<entities::ChartPoint>& point : series->Points) {
      if (!point) continue;
      common::v1::ChartPoint* added_point = added->add_points();
      added_point->set_y(point->Y);
      if (point->Category) {
        added_point->set_category(*point->Category);
      } else if (point->Number) {
        added_point->set_number(*point->Number);
      } else if (point->Time) {
        *added_point->mutable_time() = point->Time->ToTimestamp();
      }
    }
  }
  message.set_truncated(chart->Truncated);
  return message;
}

Ref<entities::ChartArtifact> ChartArtifactFromProto(const common::v1::ChartArtifact* chart) {
  if (chart == nullptr) return nullptr;
  auto entity = std::make_shared<entities::ChartArtifact>();
  entity->Subtitle = chart->subtitle();
  entity->XAxis = AxisFromProto(chart->x_axis());
  entity->YAxis = AxisFromProto(chart->y_axis());
  for (const common::v1::ChartSeries& series : chart->series()) {
    auto added = std::make_shared<entities::ChartSeries>();
    added->Name = series.name();
    added->Mark = static_cast<entities::ChartMark>(series.mark());
    for (const common::v1::ChartPoint& point : series.points()) {
      auto added_point = std::make_shared<entities::ChartPoint>();
      added_point->Y = point.y();
      switch (point.x_case()) {
        case common::v1::ChartPoint::kCategory:
          added_point->Category = point.category();
          break;
        case common::v1::ChartPoint::kNumber:
          added_point->Number = point.number();
          break;
        case common::v1::ChartPoint::kTime:
          added_point->Time = entities::Time::FromTimestamp(point.time());
          break;
        default:
          break;
      }
      added->Points.push_back(std::move(added_point));
    }
    entity->Series.push_back(std::move(added));
  }
  entity->Truncated = chart->truncated();
  return entity;
}

std::optional<common::v1::ImageArtifact> ImageArtifactToProto(
    const entities::ImageArtifact* image) {
  if (image == nullptr) return std::nullopt;
  common::v1::ImageArtifact message;
  message.set_caption(image->Caption);
  for (const Ref<entities::ImageArtifactItem>& item : image->Images) {
    if (!item || item->MediaID.empty()) continue;
    common::v1::ImageArtifactItem* added = message.add_images();
    added->set_media_id(item->MediaID);
    added->set_mime_type(item->MimeType);
    added->set_width(item->Width);
    added->set_height(item->Height);
    added->set_alt(item->Alt);
  }
  return message;
}

Ref<entities::ImageArtifact> ImageArtifactFromProto(const common::v1::ImageArtifact* image) {
  if (image == nullptr) return nullptr;
  auto entity = std::make_shared<entities::ImageArtifact>();
  entity->Caption = image->caption();
  for (const common::v1::ImageArtifactItem& item : image->images()) {
    if (item.media_id().empty()) continue;
    auto added = std::make_shared<entities::ImageArtifactItem>();
    added->MediaID = item.media_id();
    added->MimeType = item.mime_type();
    added->Width = item.width();
    added->Height = item.height();
    added->Alt = item.alt();
    entity->Images.push_back(std::move(added));
  }
  return entity;
}

std::vector<common::v1::Artifact> ArtifactsToProto(
    const std::vector<Ref<entities::Artifact>>& artifacts) {
  std::vector<common::v1::Artifact> messages;
  for (const Ref<entities::Artifact>& artifact : artifacts) {
    if (!artifact) continue;
    common::v1::Artifact& message = messages.emplace_back();
    message.set_title(artifact->Title);
    message.set_media_id(artifact->MediaID);
    message.set_replace_key(artifact->ReplaceKey);
    // Each present body takes the choice in turn, so the last one present stays.
    if (auto diff = DiffArtifactToProto(artifact->Diff.get())) {
      *message.mutable_diff() = *std::move(diff);
    }
    if (auto usage = SubscriptionUsageToProto(artifact->SubscriptionUsage.get())) {
      *message.mutable_subscription_usage() = *std::move(usage);
    }
    if (auto chart = ChartArtifactToProto(artifact->Chart.get())) {
      *message.mutable_chart() = *std::move(chart);
    }
    if (const entities::SessionMessageArtifact* session_message = artifact->SessionMessage.get()) {
      common::v1::SessionMessageArtifact* body = message.mutable_session_message();
      if (auto recipient = SessionPeerToProto(session_message->Recipient.get())) {
        *body->mutable_recipient() = *std::move(recipient);
      }
      body->set_text(session_message->Text);
    }
    if (const entities::HtmlArtifact* html = artifact->Html.get()) {
      common::v1::HtmlArtifact* body = message.mutable_html();
      body->set_template_media_id(html->TemplateMediaID);
      body->set_data_schema(html->DataSchema);
      body->set_data_json(html->DataJSON);
      body->set_summary(html->Summary);
    }
    if (auto image = ImageArtifactToProto(artifact->Image.get())) {
      *message.mutable_image() = *std::move(image);
    }
  }
  return messages;
}

std::vector<Ref<entities::Artifact>> ArtifactsFromProto(
    const RepeatedPtrField<common::v1::Artifact>& artifacts) {
  std::vector<Ref<entities::Artifact>> entities_out;
  for (const common::v1::Artifact& artifact : artifacts) {
    auto entity = std::make_shared<entities::Artifact>();
    entity->Title = artifact.title();
    entity->MediaID = artifact.media_id();
    entity->ReplaceKey = artifact.replace_key();
    switch (artifact.body_case()) {
      case common::v1::Artifact::kDiff:
        entity->Diff = DiffArtifactFromProto(&artifact.diff());
        break;
      case common::v1::Artifact::kSubscriptionUsage:
        entity->SubscriptionUsage = SubscriptionUsageFromProto(&artifact.subscription_usage());
        break;
      case common::v1::Artifact::kChart:
        entity->Chart = ChartArtifactFromProto(&artifact.chart());
        break;
      case common::v1::Artifact::kSessionMessage: {
        entity->SessionMessage = std::make_shared<entities::SessionMessageArtifact>();
        const common::v1::SessionMessageArtifact& body = artifact.session_message();
        entity->SessionMessage->Recipient =
            SessionPeerFromProto(Present(body.has_recipient(), body.recipient()));
        entity->SessionMessage->Text = body.text();
        break;
      }
      case common::v1::Artifact::kHtml: {
        const common::v1::HtmlArtifact& body = artifact.html();
        entity->Html = std::make_shared<entities::HtmlArtifact>();
        entity->Html->TemplateMediaID = body.template_media_id();
        entity->Html->DataSchema = body.data_schema();
        entity->Html->DataJSON = body.data_json();
        entity->Html->Summary = body.summary();
        break;
      }
      case common::v1::Artifact::kImage:
        entity->Image = ImageArtifactFromProto(&artifact.image());
        break;
      default:
        break;
    }
    entities_out.push_back(std::move(entity));
  }
  return entities_out;
}

}  // namespace serializers
