#include "base/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>

namespace base {
namespace {

// EVP_EncodeBlock and EVP_DecodeBlock take int lengths; longer inputs go in pieces of this many
// bytes (a multiple of 3) or characters (a multiple of 4).
constexpr std::size_t kEncodePiece = 3 << 20;
constexpr std::size_t kDecodePiece = 4 << 20;

}  // namespace

bool IsBase64UrlCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

std::string EncodeBase64Url(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(4 * ((bytes.size() + 2) / 3));
  std::string piece;
  for (std::size_t at = 0; at < bytes.size(); at += kEncodePiece) {
    const std::size_t size = std::min(kEncodePiece, bytes.size() - at);
    piece.resize(4 * ((size + 2) / 3) + 1);
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(piece.data()),
                                        bytes.data() + at, static_cast<int>(size));
    text.append(piece, 0, static_cast<std::size_t>(written));
  }
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

std::optional<std::string> DecodeBase64Url(std::string_view text) {
  if (text.size() % 4 == 1 || !std::ranges::all_of(text, IsBase64UrlCharacter)) {
    return std::nullopt;
  }
  std::string standard(text);
  for (char& c : standard) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  const std::size_t padding = (4 - standard.size() % 4) % 4;
  standard.append(padding, '=');
  std::string bytes;
  bytes.reserve(standard.size() / 4 * 3);
  std::string piece;
  for (std::size_t at = 0; at < standard.size(); at += kDecodePiece) {
    const std::size_t size = std::min(kDecodePiece, standard.size() - at);
    piece.resize(size / 4 * 3);
    const int written = EVP_DecodeBlock(
        reinterpret_cast<unsigned char*>(piece.data()),
        reinterpret_cast<const unsigned char*>(standard.data() + at), static_cast<int>(size));
    if (written < 0) return std::nullopt;
    bytes.append(piece, 0, static_cast<std::size_t>(written));
  }
  // EVP_DecodeBlock writes a zero byte for each "=" of padding.
  bytes.resize(bytes.size() - padding);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (EncodeBase64Url({data, bytes.size()}) != text) return std::nullopt;
  return bytes;
}

}  // namespace base
