// Reads a configuration as the command-line client reads its flags and files, then runs it
// through every engine's checks and normal form.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "schemas/rules/coding/configuration.h"
#include "schemas/rules/coding/settings_change.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  auto config = rules::coding::ConfigurationFromJson(json);
  auto settings = rules::coding::SettingsFromJson(json);
  if (!config && settings) config = settings->requested();
  if (!config) return 0;
  for (int engine = 0; engine <= 6; ++engine) {
    const auto e = static_cast<common::v1::CodingEngine>(engine);
    (void)rules::coding::ValidateConfiguration(e, *config, settings ? &*settings : nullptr);
    const auto normal = rules::coding::NormalizeConfiguration(e, *config);
    (void)rules::coding::ConfigurationToJson(normal);
    rules::coding::SettingsChangeRequest request;
    request.engine = e;
    request.current = settings ? &*settings : nullptr;
    request.next = &*config;
    request.status = pubsub::v1::CODING_THREAD_STATUS_IDLE;
    (void)rules::coding::CheckSettingsChange(request);
  }
  return 0;
}
