#pragma once

#include <string>
#include <string_view>

namespace rules::theme {

// The fingerprint of a highlighted text: "sha256:" and the SHA-256 digest of its UTF-8 bytes in
// 64 lower-case hexadecimal digits.
std::string SourceFingerprint(std::string_view text);

}  // namespace rules::theme
