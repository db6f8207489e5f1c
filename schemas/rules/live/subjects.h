#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

// The two kinds of live-channel subject of an account: "user.<user id>.workflows", on which
// every member publishes, and "user.<user id>.session.<history id>", on which Direri follows a
// session it views.
namespace rules::live {

// Checks that an id can be one part of a subject: not empty, and free of the separator ".",
// the wildcards "*" and ">", white space and control characters, which would make the subject
// name other subjects or none.
base::Result<void> CheckSubjectPart(std::string_view what, std::string_view id);

// "user." + user id + ".workflows"
base::Result<std::string> AccountSubject(std::string_view user_id);

// "user." + user id + ".session." + history id
base::Result<std::string> SessionSubject(std::string_view user_id, std::string_view history_id);

enum class SubjectKind { kAccount, kSession };

struct ParsedSubject {
  SubjectKind kind = SubjectKind::kAccount;
  std::string user_id;
  std::string history_id;  // Empty for the account subject.
};

// Recognises an account or session subject; nothing for any other text.
std::optional<ParsedSubject> ParseSubject(std::string_view subject);

}  // namespace rules::live
