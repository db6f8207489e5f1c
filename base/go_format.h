#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// Texts formatted the way the system's messages spell values: these match Go's fmt verbs and
// encoders, in which the product's texts and documents are written.

// `%q` of a string: double-quoted, with \a \b \f \n \r \t \v \\ \" escaped, other control
// characters and invalid UTF-8 bytes as \x.., and printable Unicode kept as it is (U+007F, the C1
// controls, white space other than the ASCII space (U+00A0, U+2000 ...) and other non-printing
// code points as \u.... or \U........).
std::string Quote(std::string_view text);

// The most bytes of an outside value that an error text quotes.
inline constexpr std::size_t kMaxQuotedValue = 200;

// An outside value as an error text shows it: `text` is the value whole when it has at most
// kMaxQuotedValue bytes, and otherwise its first kMaxQuotedValue bytes (cut back to a code point
// boundary) followed by "…"; `note` is then " (<n> bytes)" with the value's full length, to
// follow the closing quote, and empty otherwise.
struct ValueForError {
  std::string text;
  std::string note;
};
ValueForError CutForError(std::string_view value);

// `%q` of an outside value in an error text: Quote of CutForError's text, followed by its note
// ("\"2026-01-…\" (52428800 bytes)").
std::string QuoteForError(std::string_view value);

// `%v` and `%T` of an absent value (a nil pointer or interface).
inline constexpr std::string_view kNilText = "<nil>";

// A string as a JSON string literal in the HTML-safe form of Go's encoding/json: \" \\ \b \f
// \n \r \t escaped, other control characters as \u00xx (lower-case hex), <, > and & as \u003c,
// \u003e and \u0026, U+2028 and U+2029 as \u2028 and \u2029, and each byte that is not part of
// valid UTF-8 as \ufffd. Everything else (U+007F included) is kept as it is.
std::string JsonQuote(std::string_view text);

// A number as Go's encoding/json writes a float32 or a float64: the shortest decimal text that
// reads back as the same value of that width, in plain notation, or in exponent notation
// ("1e-7", "1e+21") when the magnitude is below 1e-6 or at least 1e21. Negative zero is "-0".
// Nothing for NaN and the infinities, which have no JSON form.
std::optional<std::string> JsonFloat32(float value);
std::optional<std::string> JsonFloat64(double value);

// An instant in Go's RFC 3339 form with nanoseconds (time.RFC3339Nano) in UTC:
// "2006-01-02T15:04:05.999999999Z", the fraction without trailing zeros and left out when it is
// zero. `nanos` must lie in [0, 1e9). Nothing when the year falls outside 0 to 9999, which the
// form cannot express.
std::optional<std::string> Rfc3339Nano(std::int64_t unix_seconds, std::int32_t nanos);

// A duration as Go's time.Duration prints it: "0s", "999ns", "1.5µs", "850ms", "45s", "2m0s",
// "1h0m0s", "1h2m3.005s", "-2s"; the fraction of the smallest unit without trailing zeros.
std::string GoDuration(std::chrono::nanoseconds duration);

}  // namespace base
