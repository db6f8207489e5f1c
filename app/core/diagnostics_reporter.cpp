#include "app/core/diagnostics_reporter.h"

#include <utility>

#include "app/core/app_context.h"
#include "app/core/dependencies.h"
#include "app/core/grpc_api_client.h"
#include "platform/crash/app_states.h"
#include "platform/crash/handlers.h"
#include "schemas/rules/ids/random.h"

namespace core {

DiagnosticsReporter::DiagnosticsReporter(Options options) : options_(std::move(options)) {}

DiagnosticsReporter::~DiagnosticsReporter() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->alive = false;
  }
  background_.reset();
}

void DiagnosticsReporter::start(Dependencies& dependencies) {
  if (dependencies_ != nullptr) return;
  dependencies_ = &dependencies;
  background_ = std::make_unique<Background>(dependencies.main, dependencies.context);
  store_.emplace(DiagnosticsStore::FolderIn(dependencies.applicationSupport));
  store_->Create();
  {
    std::lock_guard lock(shared_->mutex);
    shared_->store = store_;
    shared_->main = &dependencies.main;
  }
  if (options_.installHandlers) {
    platform::crash::Install({
        .folder = store_->folder(),
        .report_id = rules::diagnostics::NewReportId(rules::ids::SystemRandom()),
        .app_version = options_.appVersion,
    });
  }
  if (!options_.stateReportingDomains.empty()) {
    platform::crash::EnableStateReportingDomains(options_.stateReportingDomains);
  }
  if (options_.makeAppState) app_state_ = options_.makeAppState();
  sendPendingReports();
}

bool DiagnosticsReporter::signedIn() const {
  if (dependencies_ == nullptr || dependencies_->appContext == nullptr) return false;
  // The API client exists from the first restore on, signed in or not: the launching state
  // tells whether a user is signed in.
  return dependencies_->appContext->launchingState() == AppContext::LaunchingState::main &&
         dependencies_->grpcClient() != nullptr;
}

void DiagnosticsReporter::sendPendingReports() {
  if (sending_ || !store_ || !signedIn()) return;
  sending_ = true;
  const auto now = dependencies_->now();
  DiagnosticsUploadInput input{
      .installation_id = options_.installationID ? options_.installationID() : std::string(),
      .utc_offset_seconds = UtcOffsetSeconds(now),
      .now = now,
  };
  const services::Client* client = &dependencies_->grpcClient()->diagnosticsClient;
  background_->Run(
      [store = *store_, client, input = std::move(input)](const base::Context& ctx) {
        return UploadPendingReports(store, *client, input, ctx);
      },
      [this](DiagnosticsUploadResult result) {
        sending_ = false;
        if (onRunEnded) onRunEnded(result);
      });
}

void DiagnosticsReporter::storePayload(std::string data, rules::diagnostics::ReportForm kind) {
  std::optional<DiagnosticsStore> store;
  MainQueue* main = nullptr;
  {
    std::lock_guard lock(shared_->mutex);
    store = shared_->store;
    main = shared_->main;
  }
  if (!store || main == nullptr) return;
  (void)store->Store(data, rules::diagnostics::NewReportId(rules::ids::SystemRandom()), kind);
  main->Post([shared = shared_, this] {
    {
      std::lock_guard lock(shared->mutex);
      if (!shared->alive) return;
    }
    sendPendingReports();
  });
}

}  // namespace core
