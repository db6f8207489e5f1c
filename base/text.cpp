#include "base/text.h"

#include <algorithm>

#include "base/utf8.h"

namespace base {

namespace {

// U+0000 to U+001F and U+007F to U+009F.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

bool IsSpace(char32_t c) {
  switch (c) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view TrimSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const CodePoint c = DecodeCodePoint(text, begin);
    if (!IsSpace(c.value)) break;
    begin += c.width;
  }
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    const CodePoint c = DecodeCodePoint(text, pos);
    pos += c.width;
    if (!IsSpace(c.value)) end = pos;
  }
  return text.substr(begin, end - begin);
}

bool IsBlank(std::string_view text) { return TrimSpace(text).empty(); }

std::string CollapseSpace(std::string_view text) {
  std::string out;
  bool pending_space = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const CodePoint c = DecodeCodePoint(text, pos);
    if (IsSpace(c.value)) {
      pending_space = !out.empty();
    } else {
      if (pending_space) out.push_back(' ');
      pending_space = false;
      out.append(text.substr(pos, c.width));
    }
    pos += c.width;
  }
  return out;
}

bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view TrimAsciiSpace(std::string_view text) {
  while (!text.empty() && IsAsciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsAsciiSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool HasControlCharacter(std::string_view text, bool allow_tab_and_line_feed) {
  for (std::size_t pos = 0; pos < text.size();) {
    const CodePoint c = DecodeCodePoint(text, pos);
    pos += c.width;
    if (allow_tab_and_line_feed && (c.value == U'\t' || c.value == U'\n')) continue;
    if (IsControl(c.value)) return true;
  }
  return false;
}

std::string PrintableLine(std::string_view text) {
  static constexpr std::string_view kReplacement = "\uFFFD";
  const std::string cut = CutWithEllipsis(text, kMaxPrintedLine);
  std::string out;
  out.reserve(cut.size());
  for (std::size_t pos = 0; pos < cut.size();) {
    const CodePoint c = DecodeCodePoint(cut, pos);
    const bool unsafe =
        c.IsInvalidByte() || IsControl(c.value) || c.value == 0x2028 || c.value == 0x2029;
    if (unsafe) {
      out += kReplacement;
    } else {
      out.append(cut, pos, c.width);
    }
    pos += c.width;
  }
  return out;
}

std::string PrintableOutputLine(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  return PrintableLine(line) + "\n";
}

void WriteOutputLine(std::FILE* output, std::string_view line) {
  const std::string safe = PrintableOutputLine(line);
  std::fwrite(safe.data(), 1, safe.size(), output);
  std::fflush(output);
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         EqualsIgnoringAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace base
