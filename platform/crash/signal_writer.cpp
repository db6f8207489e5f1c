#include "platform/crash/signal_writer.h"

#include <errno.h>
#include <unistd.h>

namespace platform::crash {

void SignalWriter::Put(char c) {
  if (used_ == sizeof(buffer_)) Flush();
  buffer_[used_++] = c;
}

void SignalWriter::Flush() {
  if (used_ > 0) sink_(target_, buffer_, used_);
  used_ = 0;
}

void SignalWriter::Raw(std::string_view text) {
  for (char c : text) Put(c);
}

void SignalWriter::String(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  Put('"');
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      Put('\\');
      Put(c);
    } else if (byte < 0x20 || byte == 0x7f) {
      Raw("\\u00");
      Put(kHex[byte >> 4]);
      Put(kHex[byte & 0xf]);
    } else {
      Put(c);
    }
  }
  Put('"');
}

void SignalWriter::Decimal(std::int64_t value) {
  char digits[24];
  int n = 0;
  // Works on the magnitude as unsigned, so the smallest value has no overflow.
  std::uint64_t magnitude =
      value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) Put('-');
  while (n > 0) Put(digits[--n]);
}

void SignalWriter::Hex(std::uint64_t value) {
  static constexpr char kHex[] = "0123456789abcdef";
  char digits[16];
  int n = 0;
  do {
    digits[n++] = kHex[value & 0xf];
    value >>= 4;
  } while (value != 0);
  Raw("\"0x");
  while (n > 0) Put(digits[--n]);
  Put('"');
}

void FormatIso8601(std::int64_t unix_seconds, char out[20]) {
  // Days to civil date (proleptic Gregorian), after H. Hinnant's algorithm.
  std::int64_t days = unix_seconds / 86400;
  std::int64_t rest = unix_seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t year = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  if (month <= 2) ++year;
  if (year < 0) year = 0;
  if (year > 9999) year = 9999;
  const auto two = [](char* at, std::int64_t v) {
    at[0] = static_cast<char>('0' + v / 10);
    at[1] = static_cast<char>('0' + v % 10);
  };
  two(out, year / 100);
  two(out + 2, year % 100);
  out[4] = '-';
  two(out + 5, month);
  out[7] = '-';
  two(out + 8, day);
  out[10] = 'T';
  two(out + 11, rest / 3600);
  out[13] = ':';
  two(out + 14, rest / 60 % 60);
  out[16] = ':';
  two(out + 17, rest % 60);
  out[19] = 'Z';
}

void SignalWriter::Iso8601(std::int64_t unix_seconds) {
  char text[20];
  FormatIso8601(unix_seconds, text);
  Put('"');
  Raw(std::string_view(text, sizeof(text)));
  Put('"');
}

void WriteToFd(void* fd_as_pointer, const char* bytes, std::size_t size) {
  const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(fd_as_pointer));
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace platform::crash
