#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::crash {

// Writes JSON text through a small fixed buffer to a sink, with no allocation and no lock, so a
// fatal-signal handler may use it. Only async-signal-safe calls are made by the file sink.
class SignalWriter {
 public:
  using Sink = void (*)(void* target, const char* bytes, std::size_t size);

  SignalWriter(Sink sink, void* target) : sink_(sink), target_(target) {}
  ~SignalWriter() { Flush(); }
  SignalWriter(const SignalWriter&) = delete;
  SignalWriter& operator=(const SignalWriter&) = delete;

  // Text as it is (already JSON).
  void Raw(std::string_view text);
  // A JSON string: quotes, backslashes and control characters escaped; other bytes as they are.
  void String(std::string_view text);
  void Decimal(std::int64_t value);
  // A JSON string "0x…" in lower-case hexadecimal.
  void Hex(std::uint64_t value);
  // A JSON string "YYYY-MM-DDTHH:MM:SSZ" for seconds since 1970-01-01 UTC.
  void Iso8601(std::int64_t unix_seconds);
  void Flush();

 private:
  void Put(char c);

  Sink sink_;
  void* target_;
  char buffer_[1024];
  std::size_t used_ = 0;
};

// Sinks: a descriptor (write(2), retried on EINTR and short writes; errors dropped).
void WriteToFd(void* fd_as_pointer, const char* bytes, std::size_t size);

// Formats "YYYY-MM-DDTHH:MM:SSZ" into `out` (20 bytes, no terminator). Pure arithmetic.
void FormatIso8601(std::int64_t unix_seconds, char out[20]);

}  // namespace platform::crash
