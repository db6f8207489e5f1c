#include "schemas/rules/theme/fingerprint.h"

#include <openssl/evp.h>

#include <array>
#include <cstdlib>

#include "base/hex.h"

namespace rules::theme {

std::string SourceFingerprint(std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != 32) {
    // SHA-256 is always present in OpenSSL 3; a failure here means the library is broken.
    std::abort();
  }
  return "sha256:" + base::HexEncode({digest.data(), size});
}

}  // namespace rules::theme
