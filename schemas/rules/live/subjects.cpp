#include "schemas/rules/live/subjects.h"

#include <fmt/format.h>

#include <vector>

#include "base/go_format.h"

namespace rules::live {

base::Result<void> CheckSubjectPart(std::string_view what, std::string_view id) {
  if (id.empty()) return base::Fail(fmt::format("the {} is empty", what));
  for (char c : id) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '.' || c == '*' || c == '>') {
      return base::Fail(
          fmt::format("the {} {} cannot be part of a subject", what, base::Quote(id)));
    }
  }
  return {};
}

base::Result<std::string> AccountSubject(std::string_view user_id) {
  if (auto ok = CheckSubjectPart("user id", user_id); !ok) return std::unexpected(ok.error());
  return fmt::format("user.{}.workflows", user_id);
}

base::Result<std::string> SessionSubject(std::string_view user_id, std::string_view history_id) {
  if (auto ok = CheckSubjectPart("user id", user_id); !ok) return std::unexpected(ok.error());
  if (auto ok = CheckSubjectPart("history id", history_id); !ok) {
    return std::unexpected(ok.error());
  }
  return fmt::format("user.{}.session.{}", user_id, history_id);
}

std::optional<ParsedSubject> ParseSubject(std::string_view subject) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t dot = subject.find('.', start);
    parts.push_back(subject.substr(start, dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() < 3 || parts[0] != "user") return std::nullopt;
  if (!CheckSubjectPart("user id", parts[1])) return std::nullopt;
  if (parts.size() == 3 && parts[2] == "workflows") {
    return ParsedSubject{SubjectKind::kAccount, std::string(parts[1]), ""};
  }
  if (parts.size() == 4 && parts[2] == "session" && CheckSubjectPart("history id", parts[3])) {
    return ParsedSubject{SubjectKind::kSession, std::string(parts[1]), std::string(parts[3])};
  }
  return std::nullopt;
}

}  // namespace rules::live
