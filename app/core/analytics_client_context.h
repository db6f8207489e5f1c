#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// What a batch of analytics events says about the installation that sends it, apart from its
// installation id.
struct AnalyticsClientFacts {
  std::string appVersion;   // the build's short version, "" when it has none
  std::string osVersion;    // "6.8.12": always three numbers
  std::string deviceModel;  // the machine's model name, "unknown" when the system has none
  std::string locale;       // "en_US"
};

// The operating system's version as three numbers from a kernel release text: "6.8.0-45-generic"
// gives "6.8.0", "6.1" gives "6.1.0", text without numbers "0.0.0".
std::string OsVersionFromRelease(std::string_view release);
// The running system's version (uname), read each call.
std::string CurrentOsVersion();

// The machine's model from the firmware's product name file (DMI, as the kernel exposes it):
// its first line, trimmed, invalid UTF-8 replaced, at most 256 bytes read. "unknown" when the
// file is missing, unreadable or blank.
std::string DeviceModelFrom(const std::filesystem::path& product_name_file);
// The model of this machine (/sys/class/dmi/id/product_name), read once per process.
const std::string& CurrentDeviceModel();

// A locale identifier from the locale settings in force (LC_ALL, else LC_MESSAGES, else LANG):
// "de_DE.UTF-8@euro" gives "de_DE"; unset, empty, "C" and "POSIX" give "en_US_POSIX".
std::string LocaleIdentifierFrom(std::optional<std::string_view> lc_all,
                                 std::optional<std::string_view> lc_messages,
                                 std::optional<std::string_view> lang);
std::string CurrentLocaleIdentifier();

}  // namespace core
