// Runs the text rules of notifications and subjects over arbitrary text: terminal output with
// escape sequences, invalid UTF-8, ids from other members.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "base/utf8.h"
#include "schemas/rules/live/ansi.h"
#include "schemas/rules/live/notifications.h"
#include "schemas/rules/live/subjects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string stripped = rules::live::StripAnsi(text);
  if (stripped.find('\x1b') != std::string::npos) __builtin_trap();
  const size_t half = text.size() / 2;
  const std::string_view head = text.substr(0, half);
  const std::string_view tail = text.substr(half);
  const std::string_view parts[] = {head, tail};
  (void)rules::live::NotificationTitle(parts, tail);
  (void)rules::live::CodingNotificationTitle(common::v1::CODING_ENGINE_CODEX, "", "", text, head);
  const std::string cut = rules::live::CutCodingBody(text);
  if (base::CountCodePoints(cut) > 300) __builtin_trap();
  (void)rules::live::ApprovalBody(head, tail);
  (void)base::CollapseSpace(text);
  if (auto subject = rules::live::SessionSubject(head, tail)) {
    const auto parsed = rules::live::ParseSubject(*subject);
    if (!parsed || parsed->user_id != head || parsed->history_id != tail) __builtin_trap();
  }
  (void)rules::live::ParseSubject(text);
  return 0;
}
