// Parses command-line connection lists: any text either gives connections that name known
// providers and sources, or the error.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "schemas/rules/pricing/model_connection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto connections = rules::pricing::ParseConnections(text);
  if (connections.has_value()) {
    for (const models::v1::ModelConnection& connection : *connections) {
      if (!models::v1::ModelProvider_IsValid(connection.provider()) ||
          !models::v1::ModelCredentialSource_IsValid(connection.credential_source())) {
        std::abort();
      }
      rules::pricing::SettingsRecord record{.provider = connection.provider(),
                                            .credential_source = connection.credential_source(),
                                            .raw_model_name = std::string(text)};
      rules::pricing::CanRunOn(record, connection);
    }
  } else if (!connections.error().message().starts_with("connection ")) {
    std::abort();
  }
  return 0;
}
