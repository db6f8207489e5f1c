#include "platform/updates/feed.h"

#include <gnu/libc-version.h>
#include <sys/utsname.h>

#include <fmt/format.h>
#include <algorithm>
#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/go_format.h"
#include "base/hex.h"

namespace platform::updates {
namespace {

constexpr std::int64_t kMaxBuild = std::int64_t{1} << 53;
constexpr std::size_t kMaxShortText = 64;
constexpr std::size_t kMaxUrlBytes = 4096;

std::unexpected<base::Error> Bad(std::string_view what) {
  return base::Fail(kBadFeed, fmt::format("update feed: {}", what));
}

// The deepest nesting of arrays and objects, counted outside strings; stops counting above
// `stop_above`.
int NestingDepth(std::string_view text, int stop_above) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > stop_above) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

bool Printable(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= 0x20 && c != 0x7f; });
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Reads one item; `where` names it in errors ("item 2").
base::Result<FeedItem> ParseItem(const nlohmann::json& value, const std::string& where) {
  if (!value.is_object()) return Bad(where + ": not an object");
  auto text = [&](std::string_view key, std::size_t limit,
                  bool required) -> base::Result<std::optional<std::string>> {
    const auto found = value.find(key);
    if (found == value.end() || found->is_null()) {
      if (required) return Bad(fmt::format("{}: {} is missing", where, base::Quote(key)));
      return std::optional<std::string>();
    }
    if (!found->is_string()) return Bad(fmt::format("{}: {} is not text", where, base::Quote(key)));
    const auto& s = found->get_ref<const std::string&>();
    if (s.empty() || s.size() > limit) {
      return Bad(
          fmt::format("{}: {} is empty or longer than {} bytes", where, base::Quote(key), limit));
    }
    return std::optional<std::string>(s);
  };
  auto number = [&](std::string_view key, std::uint64_t limit,
                    bool required) -> base::Result<std::optional<std::uint64_t>> {
    const auto found = value.find(key);
    if (found == value.end() || found->is_null()) {
      if (required) return Bad(fmt::format("{}: {} is missing", where, base::Quote(key)));
      return std::optional<std::uint64_t>();
    }
    if (!found->is_number_integer()) {
      return Bad(fmt::format("{}: {} is not a whole number", where, base::Quote(key)));
    }
    if (found->is_number_unsigned()) {
      const auto n = found->get<std::uint64_t>();
      if (n >= 1 && n <= limit) return std::optional<std::uint64_t>(n);
    } else {
      const auto n = found->get<std::int64_t>();
      if (n >= 1 && static_cast<std::uint64_t>(n) <= limit) {
        return std::optional<std::uint64_t>(static_cast<std::uint64_t>(n));
      }
    }
    return Bad(fmt::format("{}: {} is out of range 1 to {}", where, base::Quote(key), limit));
  };

  FeedItem item;
  if (const auto found = value.find("information_only"); found != value.end()) {
    if (!found->is_boolean()) return Bad(where + ": \"information_only\" is not true or false");
    item.information_only = found->get<bool>();
  }
  const bool payload = !item.information_only;

  auto version = text("version", kMaxShortText, true);
  if (!version) return std::unexpected(version.error());
  if (!Printable(**version)) return Bad(where + ": \"version\" holds a control character");
  item.version = **version;

  auto build = number("build", kMaxBuild, true);
  if (!build) return std::unexpected(build.error());
  item.build = static_cast<std::int64_t>(**build);

  auto url = text("url", kMaxUrlBytes, payload);
  if (!url) return std::unexpected(url.error());
  if (*url) {
    if (!IsAllowedAddress(**url)) return Bad(where + ": \"url\" is not an https address");
    item.url = **url;
  }

  auto size = number("size", kMaxArchiveBytes, payload);
  if (!size) return std::unexpected(size.error());
  item.size = size->value_or(0);

  auto sha = text("sha256", 64, payload);
  if (!sha) return std::unexpected(sha.error());
  if (*sha) {
    if ((*sha)->size() != 64 ||
        !std::ranges::all_of(**sha, [](char c) { return base::HexDigitValue(c) >= 0; })) {
      return Bad(where + ": \"sha256\" is not 64 hexadecimal digits");
    }
    item.sha256 = Lower(**sha);
  }

  auto signature = text("signature", 256, payload);
  if (!signature) return std::unexpected(signature.error());
  if (*signature) {
    auto raw = base::DecodeBase64(**signature);
    if (!raw || raw->size() != 64) {
      return Bad(where + ": \"signature\" is not 64 bytes in base64");
    }
    item.signature.assign(raw->begin(), raw->end());
  }

  auto architecture = text("architecture", kMaxShortText, false);
  if (!architecture) return std::unexpected(architecture.error());
  item.architecture = *architecture;

  auto minimum = text("minimum_system_version", kMaxShortText, false);
  if (!minimum) return std::unexpected(minimum.error());
  item.minimum_system_version = *minimum;

  auto notes = text("release_notes", kMaxReleaseNotesBytes, false);
  if (!notes) return std::unexpected(notes.error());
  item.release_notes = *notes;

  auto info = text("info_url", kMaxUrlBytes, item.information_only);
  if (!info) return std::unexpected(info.error());
  if (*info && !IsAllowedAddress(**info)) {
    return Bad(where + ": \"info_url\" is not an https address");
  }
  item.info_url = *info;
  return item;
}

std::string_view HostOf(std::string_view url, std::size_t scheme_length) {
  std::string_view rest = url.substr(scheme_length);
  const auto end = rest.find_first_of("/?#");
  return rest.substr(0, end);
}

}  // namespace

bool IsAllowedAddress(std::string_view url) {
  if (!std::ranges::all_of(url, [](char c) { return c > 0x20 && c < 0x7f; })) return false;
  const bool https = url.starts_with("https://");
  const bool http = url.starts_with("http://");
  if (!https && !http) return false;
  const std::string_view authority = HostOf(url, https ? 8 : 7);
  if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
  if (https) return true;
  std::string_view host = authority;
  if (host.starts_with("[")) {
    host = host.substr(0, host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return host == "127.0.0.1" || host == "[::1]" || host == "localhost";
}

base::Result<std::vector<FeedItem>> ParseFeed(std::string_view document) {
  if (document.size() > kMaxFeedBytes) return Bad("document is larger than 1 MiB");
  if (NestingDepth(document, kMaxFeedDepth) > kMaxFeedDepth) return Bad("document nests too deep");
  const auto root = nlohmann::json::parse(document, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return Bad("not a JSON document");
  if (!root.is_object()) return Bad("not a JSON object");
  const auto format = root.find("format");
  if (format == root.end() || !format->is_number_integer() || format->get<std::int64_t>() != 1) {
    return Bad("\"format\" is not 1");
  }
  const auto items = root.find("items");
  if (items == root.end() || !items->is_array()) return Bad("\"items\" is not a list");
  if (items->size() > kMaxFeedItems) return Bad("more than 256 items");
  std::vector<FeedItem> out;
  out.reserve(items->size());
  for (std::size_t i = 0; i < items->size(); ++i) {
    auto item = ParseItem((*items)[i], fmt::format("item {}", i));
    if (!item) return std::unexpected(item.error());
    out.push_back(std::move(*item));
  }
  return out;
}

int CompareVersions(std::string_view a, std::string_view b) {
  auto next = [](std::string_view& s) -> std::uint64_t {
    const auto dot = s.find('.');
    const std::string_view part = s.substr(0, dot);
    s = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    if (ec != std::errc() || end != part.data() + part.size()) return 0;
    return n;
  };
  while (!a.empty() || !b.empty()) {
    const auto x = next(a);
    const auto y = next(b);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::optional<FeedItem> SelectUpdate(const std::vector<FeedItem>& items, const Host& host) {
  const FeedItem* best = nullptr;
  for (const auto& item : items) {
    if (item.build <= host.build) continue;
    if (item.architecture && *item.architecture != host.architecture) continue;
    if (item.minimum_system_version &&
        CompareVersions(host.system_version, *item.minimum_system_version) < 0) {
      continue;
    }
    if (best == nullptr || item.build > best->build) best = &item;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

Host CurrentHost() {
  Host host;
  utsname name{};
  if (uname(&name) == 0) host.architecture = name.machine;
  host.system_version = gnu_get_libc_version();
  return host;
}

}  // namespace platform::updates
