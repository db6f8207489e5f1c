#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

// Base64 (RFC 4648, section 4, with "=" padding), the form of bytes in JSON documents and of
// HTTP Basic credentials; and unpadded base64url (section 5, without the "=" padding), the form
// of proof keys and transfer ids.

namespace base {

// `bytes` in base64 with padding: "/wBh", "Zg==".
std::string EncodeBase64(std::span<const std::uint8_t> bytes);
std::string EncodeBase64(std::string_view bytes);

// The bytes of padded base64 `text`. Line ends (CR and LF) anywhere are skipped; anything else
// outside the alphabet, padding too early, text after the padding, or a last group cut short
// fails with "illegal base64 data at input byte <offset>".
Result<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);

// True for the 64 characters of the base64url alphabet: A-Z, a-z, 0-9, "-" and "_".
bool IsBase64UrlCharacter(char c);

// `bytes` in unpadded base64url.
std::string EncodeBase64Url(std::span<const std::uint8_t> bytes);

// The bytes of unpadded base64url `text`, or none when it is not such text: a character outside
// the alphabet (padding and white space included), a length that leaves one character over, or
// unused bits at the end that are not zero (so that each byte string has a single spelling).
std::optional<std::string> DecodeBase64Url(std::string_view text);

}  // namespace base
