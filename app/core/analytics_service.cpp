#include "app/core/analytics_service.h"

#include <algorithm>
#include <system_error>
#include <unordered_set>

#include "analytics/v1/analytics_api.pb.h"
#include "app/core/app_context.h"
#include "app/core/app_environment.h"
#include "app/core/dependencies.h"
#include "app/core/grpc_api_client.h"
#include "base/posix/files.h"
#include "schemas/rules/ids/uuid.h"
#include "schemas/services/client.h"

namespace core {

namespace {

void SetTimestamp(google::protobuf::Timestamp& out, platform::json::TimePoint t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch());
  auto seconds = std::chrono::floor<std::chrono::seconds>(ns);
  out.set_seconds(seconds.count());
  out.set_nanos(static_cast<std::int32_t>((ns - seconds).count()));
}

AnalyticsClientFacts SystemFacts() {
  return {.appVersion = BundleInfo::Main().String("CFBundleShortVersionString").value_or(""),
          .osVersion = CurrentOsVersion(),
          .deviceModel = CurrentDeviceModel(),
          .locale = CurrentLocaleIdentifier()};
}

}  // namespace

const services::Client* SignedInAnalyticsClient(const Dependencies& dependencies) {
  if (dependencies.appContext == nullptr ||
      dependencies.appContext->launchingState() != AppContext::LaunchingState::main) {
    return nullptr;
  }
  GrpcAPIv1Client* client = dependencies.grpcClient();
  return client == nullptr ? nullptr : &client->analyticsClient;
}

analytics::v1::CaptureConfig AnalyticsService::LaunchConfig() {
  analytics::v1::CaptureConfig config;
  config.set_enabled(true);
  config.set_flush_at(20);
  config.set_flush_interval_seconds(30);
  config.set_max_batch_size(50);
  return config;
}

AnalyticsService::AnalyticsService(Dependencies& dependencies)
    : AnalyticsService(dependencies, Options()) {}

AnalyticsService::AnalyticsService(Dependencies& dependencies, Options options)
    : deps_(dependencies),
      options_(std::move(options)),
      config_(LaunchConfig()),
      background_(dependencies.main) {
  const auto folder = deps_.applicationSupport / "Analytics";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  state_path_ = folder / "state.json";
  auto bytes = base::posix::ReadFile(state_path_, kMaxStateFileBytes);
  auto decoded = bytes ? DecodeAnalyticsState(*bytes) : std::unexpected(bytes.error());
  state_ = decoded ? std::move(*decoded) : AnalyticsState::Fresh();
}

AnalyticsService::~AnalyticsService() {
  *alive_ = false;
  if (periodic_timer_ != 0) deps_.scheduler.Cancel(periodic_timer_);
}

void AnalyticsService::start(Dependencies& dependencies) {
  dependencies_ = &dependencies;
  track(AnalyticsEvent::appOpened());
  if (periodic_timer_ != 0) deps_.scheduler.Cancel(periodic_timer_);
  periodic_timer_ = 0;
  SchedulePeriodic(++periodic_generation_);
}

std::chrono::seconds AnalyticsService::flushInterval() const {
  return std::chrono::seconds(std::max<std::uint32_t>(config_.flush_interval_seconds(), 5));
}

void AnalyticsService::SchedulePeriodic(std::uint64_t generation) {
  std::weak_ptr<bool> weak = alive_;
  periodic_timer_ = deps_.scheduler.After(flushInterval(), [this, weak, generation] {
    auto alive = weak.lock();
    if (!alive || !*alive || generation != periodic_generation_) return;
    periodic_timer_ = 0;
    flush([this, weak, generation] {
      auto alive = weak.lock();
      if (!alive || !*alive || generation != periodic_generation_) return;
      SchedulePeriodic(generation);
    });
  });
}

void AnalyticsService::track(const AnalyticsEvent& event) {
  if (!config_.enabled()) return;
  const auto now = deps_.now();
  if (state_.lastEventAt && now - *state_.lastEventAt > kSessionIdleLimit) {
    state_.sessionID = rules::ids::NewUpperCaseUuid();
  }
  state_.lastEventAt = now;
  state_.queue.push_back({.id = rules::ids::NewUpperCaseUuid(),
                          .name = std::string(event.name()),
                          .timestamp = now,
                          .sessionID = state_.sessionID,
                          .properties = event.properties(),
                          .stored = {}});
  while (state_.queue.size() > kMaxQueuedEvents) state_.queue.pop_front();
  Save();
  if (state_.queue.size() >= config_.flush_at()) {
    background_.Later([this] { flush(); });
  }
}

void AnalyticsService::flush(std::function<void()> done) {
  if (done) flush_waiters_.push_back(std::move(done));
  if (flushing_) return;
  flushing_ = true;
  background_.Later([this] { SendNextBatch(); });
}

void AnalyticsService::resetForLogout() {
  state_.queue.clear();
  state_.sessionID = rules::ids::NewUpperCaseUuid();
  Save();
}

const services::Client* AnalyticsService::AnalyticsClient() const {
  if (dependencies_ == nullptr) return nullptr;
  return options_.client ? options_.client() : SignedInAnalyticsClient(*dependencies_);
}

analytics::v1::CaptureRequest AnalyticsService::BuildRequest(std::size_t count) const {
  analytics::v1::CaptureRequest request;
  SetTimestamp(*request.mutable_sent_at(), deps_.now());
  const AnalyticsClientFacts facts = options_.facts ? options_.facts() : SystemFacts();
  auto& context = *request.mutable_context();
  context.set_installation_id(state_.installationID);
  context.set_app_version(facts.appVersion);
  context.set_os_version(facts.osVersion);
  context.set_device_model(facts.deviceModel);
  context.set_locale(facts.locale);
  for (std::size_t i = 0; i < count; ++i) {
    const AnalyticsQueuedEvent& queued = state_.queue[i];
    auto& event = *request.add_events();
    event.set_id(queued.id);
    event.set_name(queued.name);
    SetTimestamp(*event.mutable_timestamp(), queued.timestamp);
    event.set_session_id(queued.sessionID);
    *event.mutable_properties() = ToProtobufStruct(queued.properties);
  }
  return request;
}

void AnalyticsService::SendNextBatch() {
  if (state_.queue.empty()) return FinishFlush();
  const services::Client* client = AnalyticsClient();
  if (client == nullptr) return FinishFlush();
  const std::size_t batch_size = std::max<std::uint32_t>(config_.max_batch_size(), 1);
  const std::size_t count = std::min(batch_size, state_.queue.size());
  std::vector<std::string> ids;
  ids.reserve(count);
  for (std::size_t i = 0; i < count; ++i) ids.push_back(state_.queue[i].id);
  services::CallOptions call_options = client->default_call_options();
  if (!call_options.timeout) call_options.timeout = options_.captureTimeout;
  background_.Run(
      [client, request = BuildRequest(count),
       call_options = std::move(call_options)](const base::Context& ctx) mutable {
        call_options.context = ctx;
        return client->Call<analytics::v1::CaptureResponse>("Capture", request, call_options);
      },
      [this, ids = std::move(ids)](services::CallResult<analytics::v1::CaptureResponse> result) {
        if (result.status.ok()) {
          config_ = result.response.config();
          RemoveEvents(ids);
          if (!config_.enabled()) state_.queue.clear();
          Save();
          return SendNextBatch();
        }
        if (result.status.error_code() == grpc::StatusCode::INVALID_ARGUMENT) {
          RemoveEvents(ids);
          Save();
          return SendNextBatch();
        }
        FinishFlush();
      });
}

void AnalyticsService::RemoveEvents(const std::vector<std::string>& ids) {
  const std::unordered_set<std::string> sent(ids.begin(), ids.end());
  std::erase_if(state_.queue, [&](const AnalyticsQueuedEvent& e) { return sent.contains(e.id); });
}

void AnalyticsService::FinishFlush() {
  flushing_ = false;
  auto waiters = std::exchange(flush_waiters_, {});
  for (auto& done : waiters) done();
}

void AnalyticsService::Save() {
  // A failed write leaves the old file; the state in memory stays and the next save tries again.
  (void)base::posix::ReplaceFile(state_path_, EncodeAnalyticsState(state_));
}

}  // namespace core
