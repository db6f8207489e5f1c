#include "base/go_format.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <system_error>

#include "base/text.h"
#include "base/utf8.h"

namespace base {
namespace {

// Whether Go counts the code point as printable. Go uses the Unicode tables; this keeps the
// control and format ranges that matter in practice out.
bool IsPrintable(char32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return false;
  if (cp >= 0x80 && cp < 0xA0) return false;   // C1 controls
  if (cp == 0xAD) return false;                // soft hyphen
  if (cp != ' ' && IsSpace(cp)) return false;  // only the ASCII space of the white space
  if (cp >= 0x200B && cp <= 0x200F) return false;
  if (cp >= 0x2028 && cp <= 0x202E) return false;
  if (cp >= 0x2060 && cp <= 0x206F) return false;
  if (cp == 0xFEFF) return false;
  if (cp >= 0xFFF9 && cp <= 0xFFFB) return false;
  if ((cp & 0xFFFE) == 0xFFFE) return false;  // noncharacters U+xxFFFE, U+xxFFFF
  if (cp >= 0xFDD0 && cp <= 0xFDEF) return false;
  if (cp >= 0xE000 && cp <= 0xF8FF) return false;  // private use
  if (cp >= 0xF0000) return false;                 // supplementary private use
  return true;
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const CodePoint decoded = DecodeCodePoint(text, i);
    if (decoded.IsInvalidByte()) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    const char32_t cp = decoded.value;
    const std::size_t length = decoded.width;
    switch (cp) {
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        if (IsPrintable(cp)) {
          out.append(text.substr(i, length));
        } else if (cp < 0x80) {
          out += fmt::format("\\x{:02x}", static_cast<uint32_t>(cp));
        } else if (cp < 0x10000) {
          out += fmt::format("\\u{:04x}", static_cast<uint32_t>(cp));
        } else {
          out += fmt::format("\\U{:08x}", static_cast<uint32_t>(cp));
        }
    }
    i += length;
  }
  out += '"';
  return out;
}

ValueForError CutForError(std::string_view value) {
  if (value.size() <= kMaxQuotedValue) return {std::string(value), {}};
  ValueForError cut;
  cut.text = value.substr(0, BoundaryAtOrBefore(value, kMaxQuotedValue));
  cut.text += "…";
  cut.note = fmt::format(" ({} bytes)", value.size());
  return cut;
}

std::string QuoteForError(std::string_view value) {
  const ValueForError cut = CutForError(value);
  return Quote(cut.text) + cut.note;
}

std::string JsonQuote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const CodePoint decoded = DecodeCodePoint(text, i);
    if (decoded.IsInvalidByte()) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    const char32_t cp = decoded.value;
    const std::size_t length = decoded.width;
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '<':
      case '>':
      case '&':
      case 0x2028:
      case 0x2029:
        out += fmt::format("\\u{:04x}", static_cast<uint32_t>(cp));
        break;
      default:
        if (cp < 0x20) {
          out += "\\u00";
          out += kHex[cp >> 4];
          out += kHex[cp & 0xF];
        } else {
          out.append(text.substr(i, length));
        }
    }
    i += length;
  }
  out += '"';
  return out;
}

namespace {

// The shortest round-trip digits of `value` (positive, finite, not zero) and the decimal
// exponent of the first digit: value = 0.d1d2d3... x 10^(exponent + 1).
template <typename Float>
std::pair<std::string, int> ShortestDigits(Float value) {
  std::array<char, 64> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                       std::chars_format::scientific);
  const std::string_view text(buffer.data(), ec == std::errc() ? end - buffer.data() : 0);
  const size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exponent_text = text.substr(e + 1);
  if (!exponent_text.empty() && exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  return {digits, exponent};
}

template <typename Float>
std::optional<std::string> JsonFloat(Float value) {
  if (!std::isfinite(value)) return std::nullopt;
  std::string out = std::signbit(value) ? "-" : "";
  const Float magnitude = std::fabs(value);
  if (magnitude == 0) return out + "0";
  const auto [digits, exponent] = ShortestDigits(magnitude);
  if (magnitude < Float(1e-6) || magnitude >= Float(1e21)) {
    out += digits.front();
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += exponent < 0 ? "e-" : "e+";
    const int shown = std::abs(exponent);
    // Go writes at least two exponent digits and JSON then drops the leading zero of a
    // negative one ("e-07" becomes "e-7").
    out += exponent < 0 || shown >= 10 ? std::to_string(shown) : "0" + std::to_string(shown);
    return out;
  }
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }
  const size_t integer_digits = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= integer_digits) {
    out += digits;
    out.append(integer_digits - digits.size(), '0');
    return out;
  }
  out.append(digits, 0, integer_digits);
  out += '.';
  out.append(digits, integer_digits);
  return out;
}

// The fraction of `value` in `digits` digits, without trailing zeros, after a ".".
std::string DurationFraction(std::uint64_t value, int digits) {
  std::string text = fmt::format("{:0{}}", value, digits);
  while (!text.empty() && text.back() == '0') text.pop_back();
  return text.empty() ? text : "." + text;
}

}  // namespace

std::optional<std::string> JsonFloat32(float value) { return JsonFloat(value); }
std::optional<std::string> JsonFloat64(double value) { return JsonFloat(value); }

std::optional<std::string> Rfc3339Nano(std::int64_t unix_seconds, std::int32_t nanos) {
  constexpr std::int64_t kYear0 = -62167219200;      // 0000-01-01T00:00:00Z
  constexpr std::int64_t kYear10000 = 253402300800;  // 10000-01-01T00:00:00Z
  if (unix_seconds < kYear0 || unix_seconds >= kYear10000 || nanos < 0 || nanos >= 1'000'000'000) {
    return std::nullopt;
  }
  using std::chrono::days;
  using std::chrono::seconds;
  std::int64_t day = unix_seconds / 86400;
  std::int64_t second_of_day = unix_seconds % 86400;
  if (second_of_day < 0) {
    second_of_day += 86400;
    --day;
  }
  const std::chrono::year_month_day date{std::chrono::sys_days{days{day}}};
  std::string out =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  second_of_day / 3600, second_of_day / 60 % 60, second_of_day % 60);
  if (nanos != 0) {
    std::string fraction = fmt::format("{:09}", nanos);
    while (fraction.back() == '0') fraction.pop_back();
    out += '.';
    out += fraction;
  }
  out += 'Z';
  return out;
}

std::string GoDuration(std::chrono::nanoseconds duration) {
  const std::int64_t ns = duration.count();
  if (ns == 0) return "0s";
  const std::string sign = ns < 0 ? "-" : "";
  const std::uint64_t u =
      ns < 0 ? 0 - static_cast<std::uint64_t>(ns) : static_cast<std::uint64_t>(ns);
  if (u < 1'000) return fmt::format("{}{}ns", sign, u);
  if (u < 1'000'000)
    return fmt::format("{}{}{}µs", sign, u / 1'000, DurationFraction(u % 1'000, 3));
  if (u < 1'000'000'000) {
    return fmt::format("{}{}{}ms", sign, u / 1'000'000, DurationFraction(u % 1'000'000, 6));
  }
  const std::uint64_t seconds = u / 1'000'000'000;
  const std::uint64_t hours = seconds / 3600;
  const std::uint64_t minutes = seconds / 60 % 60;
  std::string text = sign;
  if (hours > 0) text += fmt::format("{}h", hours);
  if (hours > 0 || minutes > 0) text += fmt::format("{}m", minutes);
  text += fmt::format("{}{}s", seconds % 60, DurationFraction(u % 1'000'000'000, 9));
  return text;
}

}  // namespace base
