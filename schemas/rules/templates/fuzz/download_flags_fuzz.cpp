#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "schemas/rules/templates/download_request.h"

// The input is the three flag texts and the choices file, separated by NUL bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view parts[4];
  for (int i = 0; i < 4; ++i) {
    const std::size_t end = input.find('\0');
    parts[i] = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  rules::templates::DownloadFlags flags;
  flags.template_id = "t";
  flags.connections = std::string(parts[0]);
  flags.voice_providers = std::string(parts[1]);
  flags.voice_response_off = std::string(parts[2]);
  if (!parts[3].empty()) flags.model_choices_json = std::string(parts[3]);
  (void)rules::templates::BuildDownloadRequest(flags);
  return 0;
}
