#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Unpadded base64url (RFC 4648, section 5, without the "=" padding), the form of proof keys and
// transfer ids.

namespace base {

// True for the 64 characters of the base64url alphabet: A-Z, a-z, 0-9, "-" and "_".
bool IsBase64UrlCharacter(char c);

// `bytes` in unpadded base64url.
std::string EncodeBase64Url(std::span<const std::uint8_t> bytes);

// The bytes of unpadded base64url `text`, or none when it is not such text: a character outside
// the alphabet (padding and white space included), a length that leaves one character over, or
// unused bits at the end that are not zero (so that each byte string has a single spelling).
std::optional<std::string> DecodeBase64Url(std::string_view text);

}  // namespace base
