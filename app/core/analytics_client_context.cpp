#include "app/core/analytics_client_context.h"

#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>

#include <fmt/format.h>

#include "base/posix/files.h"
#include "base/text.h"
#include "base/utf8.h"

namespace core {

std::string OsVersionFromRelease(std::string_view release) {
  unsigned long parts[3] = {0, 0, 0};
  std::size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    if (pos >= release.size() || !std::isdigit(static_cast<unsigned char>(release[pos]))) break;
    unsigned long value = 0;
    while (pos < release.size() && std::isdigit(static_cast<unsigned char>(release[pos]))) {
      if (value < 100000000) value = value * 10 + static_cast<unsigned long>(release[pos] - '0');
      ++pos;
    }
    parts[i] = value;
    if (pos < release.size() && release[pos] == '.') {
      ++pos;
    } else {
      break;
    }
  }
  return fmt::format("{}.{}.{}", parts[0], parts[1], parts[2]);
}

std::string CurrentOsVersion() {
  struct utsname name {};
  if (uname(&name) != 0) return "0.0.0";
  return OsVersionFromRelease(name.release);
}

std::string DeviceModelFrom(const std::filesystem::path& product_name_file) {
  constexpr std::size_t kLimit = 256;
  auto bytes = base::posix::ReadFile(product_name_file, 64 * 1024);
  if (!bytes) return "unknown";
  std::string_view text = *bytes;
  if (text.size() > kLimit) text = text.substr(0, kLimit);
  if (auto end = text.find_first_of("\n\0", 0, 2); end != std::string_view::npos) {
    text = text.substr(0, end);
  }
  text = base::TrimAsciiSpace(text);
  if (text.empty()) return "unknown";
  return base::ReplaceInvalidUtf8Subsequences(text);
}

const std::string& CurrentDeviceModel() {
  static const std::string model = DeviceModelFrom("/sys/class/dmi/id/product_name");
  return model;
}

std::string LocaleIdentifierFrom(std::optional<std::string_view> lc_all,
                                 std::optional<std::string_view> lc_messages,
                                 std::optional<std::string_view> lang) {
  std::string_view value;
  for (const auto& candidate : {lc_all, lc_messages, lang}) {
    if (candidate && !candidate->empty()) {
      value = *candidate;
      break;
    }
  }
  value = value.substr(0, value.find_first_of(".@"));
  if (value.empty() || value == "C" || value == "POSIX") return "en_US_POSIX";
  std::string out;
  for (char c : value.substr(0, 64)) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') out.push_back(c);
  }
  return out.empty() ? "en_US_POSIX" : out;
}

std::string CurrentLocaleIdentifier() {
  auto env = [](const char* name) -> std::optional<std::string_view> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
  };
  return LocaleIdentifierFrom(env("LC_ALL"), env("LC_MESSAGES"), env("LANG"));
}

}  // namespace core
