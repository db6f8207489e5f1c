#pragma once

// SHA-256 digests written as 64 lower-case hexadecimal digits, the form the media and add-on
// records use.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace rules::media {

inline constexpr std::size_t kSha256HexLength = 64;

// Exactly 64 characters of "0123456789abcdef" (upper-case digits are not the form).
bool IsSha256Hex(std::string_view text);

// The digest of `bytes`.
std::string Sha256Hex(std::string_view bytes);

// A digest computed over bytes that arrive in parts.
class Sha256Hasher {
 public:
  Sha256Hasher();
  ~Sha256Hasher();
  Sha256Hasher(const Sha256Hasher&) = delete;
  Sha256Hasher& operator=(const Sha256Hasher&) = delete;

  void Update(std::string_view bytes);
  // The digest of everything fed so far; the hasher starts over afterwards.
  std::string FinishHex();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace rules::media
