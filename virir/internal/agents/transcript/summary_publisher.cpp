#include "virir/internal/agents/transcript/summary_publisher.h"

#include "virir/internal/agents/transcript/summary.h"

namespace transcript {

SummaryPublisher::SummaryPublisher(const base::Context& ctx, BuildFunc build, PublishFunc publish)
    : ctx_(ctx), build_(std::move(build)), publish_(std::move(publish)), timers_(ctx) {}

SummaryPublisher::~SummaryPublisher() { timers_.Cancel(); }

std::uint64_t SummaryPublisher::revision() const {
  std::lock_guard lock(mu_);
  return revision_;
}

void SummaryPublisher::noteSummaryChange() {
  std::lock_guard lock(mu_);
  std::optional<Summary> summary = build_();
  if (!summary) return;
  SummaryParts parts = summaryParts(*summary);
  if (handed_out_ && parts.tile == tile_) {
    if (parts.activity == activity_ || timer_ != 0) return;
    const base::Clock::TimePoint due = sent_at_ + kSummaryThrottle;
    const base::Clock::TimePoint now = ctx_.clock().Now();
    if (now < due) {
      const std::uint64_t timer = ++timers_started_;
      timer_ = timer;
      auto [timer_ctx, cancel] = timers_.context().WithCancel();
      cancel_timer_ = cancel;
      timers_.Start(timer_ctx, [this, timer, wait = due - now](const base::Context& task_ctx) {
        if (!task_ctx.SleepFor(wait)) return;
        sendPendingSummary(timer);
      });
      return;
    }
  }
  sendSummaryLocked(*std::move(summary), std::move(parts.tile), std::move(parts.activity));
}

void SummaryPublisher::sendPendingSummary(std::uint64_t timer) {
  std::lock_guard lock(mu_);
  if (timer_ != timer) return;  // numbered or replaced meanwhile
  timer_ = 0;
  cancel_timer_ = nullptr;
  std::optional<Summary> summary = build_();
  if (!summary) return;
  SummaryParts parts = summaryParts(*summary);
  sendSummaryLocked(*std::move(summary), std::move(parts.tile), std::move(parts.activity));
}

std::optional<SummaryPublisher::Summary> SummaryPublisher::rollCallSummary() {
  std::lock_guard lock(mu_);
  std::optional<Summary> summary = build_();
  if (!summary) return std::nullopt;
  SummaryParts parts = summaryParts(*summary);
  number(*summary, std::move(parts.tile), std::move(parts.activity));
  return summary;
}

void SummaryPublisher::StopTimerLocked() {
  if (timer_ == 0) return;
  timer_ = 0;
  if (cancel_timer_) cancel_timer_();
  cancel_timer_ = nullptr;
}

void SummaryPublisher::number(Summary& summary, std::string tile, std::string activity) {
  StopTimerLocked();
  summary.set_revision(++revision_);
  tile_ = std::move(tile);
  activity_ = std::move(activity);
  handed_out_ = true;
  sent_at_ = ctx_.clock().Now();
}

void SummaryPublisher::sendSummaryLocked(Summary summary, std::string tile, std::string activity) {
  number(summary, std::move(tile), std::move(activity));
  publish_(summary);
}

}  // namespace transcript
