#include "base/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>

#include <fmt/format.h>

namespace base {
namespace {

// EVP_EncodeBlock and EVP_DecodeBlock take int lengths; longer inputs go in pieces of this many
// bytes (a multiple of 3) or characters (a multiple of 4).
constexpr std::size_t kEncodePiece = 3 << 20;
constexpr std::size_t kDecodePiece = 4 << 20;

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(char c) {
  const std::size_t found = kAlphabet.find(c);
  return found == std::string_view::npos ? -1 : static_cast<int>(found);
}

Error IllegalAt(std::size_t offset) {
  return Error(fmt::format("illegal base64 data at input byte {}", offset));
}

}  // namespace

std::string EncodeBase64(std::span<const std::uint8_t> bytes) {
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
  return text;
}

std::string EncodeBase64(std::string_view bytes) {
  return EncodeBase64({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

Result<std::vector<std::uint8_t>> DecodeBase64(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t chunk = 0;
  int count = 0;
  int padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') continue;
    if (c == '=') {
      if (count < 2) return std::unexpected(IllegalAt(i));
      ++padding;
      ++count;
    } else {
      const int value = Sextet(c);
      if (value < 0 || padding > 0) return std::unexpected(IllegalAt(i));
      chunk = (chunk << 6) | static_cast<std::uint32_t>(value);
      ++count;
    }
    if (count == 4) {
      chunk <<= 6 * padding;
      out.push_back(static_cast<std::uint8_t>(chunk >> 16));
      if (padding < 2) out.push_back(static_cast<std::uint8_t>(chunk >> 8));
      if (padding < 1) out.push_back(static_cast<std::uint8_t>(chunk));
      if (padding > 0) {
        for (std::size_t k = i + 1; k < text.size(); ++k) {
          if (text[k] != '\r' && text[k] != '\n') return std::unexpected(IllegalAt(k));
        }
        return out;
      }
      chunk = 0;
      count = 0;
    }
  }
  if (count != 0) return std::unexpected(IllegalAt(text.size()));
  return out;
}

bool IsBase64UrlCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

std::string EncodeBase64Url(std::span<const std::uint8_t> bytes) {
  std::string text = EncodeBase64(bytes);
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
