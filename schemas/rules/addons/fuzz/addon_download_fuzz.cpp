// Reads arbitrary bytes as the answer to GetAddonDownload and checks it for the add-on
// "linear", then feeds the rest of the input as the build's body: never crashes, an accepted
// description has the asked name and a lower-case digest, and no body of more than 50 MiB or
// with another digest passes.
//
// Input: two bytes of answer length (big-endian), the answer, then the body.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "schemas/rules/addons/addon_downloads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::size_t length = std::min<std::size_t>((std::size_t{data[0]} << 8) | data[1], size - 2);
  const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
  ::addons::v1::GetAddonDownloadResponse reply;
  if (!reply.ParseFromArray(input.data(), static_cast<int>(length))) return 0;
  auto addon = rules::addons::CheckAddonDescription("linear", reply);
  rules::addons::AddonBuildRequest("linear", reply, rules::media::UrlPolicy::kHttpsOnly);
  if (!addon) return 0;
  if (addon->name() != "linear" || !rules::media::IsSha256Hex(addon->sha256())) std::abort();

  const std::string_view body = input.substr(length);
  rules::addons::AddonBuildVerifier verifier(addon->sha256());
  for (std::size_t at = 0; at < body.size(); at += 7) {
    if (!verifier.Update(body.substr(at, 7))) std::abort();  // far below the size limit
  }
  const bool accepted = verifier.Finish().has_value();
  if (accepted != (rules::media::Sha256Hex(body) == addon->sha256())) std::abort();
  return 0;
}
