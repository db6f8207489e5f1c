#include "platform/mime/sniff.h"

#include <array>
#include <cstdint>

namespace platform::mime {
namespace {

using namespace std::string_view_literals;

std::uint8_t At(std::string_view bytes, std::size_t i) {
  return static_cast<std::uint8_t>(bytes[i]);
}

// The standard's whitespace bytes: HT, LF, FF, CR and space.
bool IsWhitespaceByte(std::uint8_t b) {
  return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20;
}

// A byte that may end a tag name: space or ">".
bool IsTagTerminatingByte(std::uint8_t b) { return b == 0x20 || b == 0x3E; }

// A byte that plain text never holds.
bool IsBinaryDataByte(std::uint8_t b) {
  return b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F);
}

std::size_t SkipWhitespace(std::string_view input) {
  std::size_t s = 0;
  while (s < input.size() && IsWhitespaceByte(At(input, s))) ++s;
  return s;
}

// The standard's pattern matching algorithm: `pattern` and `mask` have the same length; each
// input byte, masked, must equal the pattern byte.
bool MatchesMasked(std::string_view input, std::size_t start, std::string_view pattern,
                   std::string_view mask) {
  if (input.size() < start || input.size() - start < pattern.size()) return false;
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    if ((At(input, start + p) & At(mask, p)) != At(pattern, p)) return false;
  }
  return true;
}

bool MatchesExactly(std::string_view input, std::size_t start, std::string_view pattern) {
  return input.size() >= start && input.substr(start).starts_with(pattern);
}

// An HTML pattern: leading whitespace skipped, the letters compared without regard to case,
// and a tag-terminating byte right after the pattern.
bool MatchesHtml(std::string_view input, std::string_view pattern) {
  const std::size_t s = SkipWhitespace(input);
  if (input.size() - s < pattern.size() + 1) return false;
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    const std::uint8_t want = At(pattern, p);
    const bool letter = want >= 'A' && want <= 'Z';
    if ((At(input, s + p) & (letter ? 0xDF : 0xFF)) != want) return false;
  }
  return IsTagTerminatingByte(At(input, s + pattern.size()));
}

struct MaskedPattern {
  std::string_view pattern;
  std::string_view mask;  // empty: every byte compared exactly
  std::string_view type;
};

std::string_view MatchTable(std::string_view input, const auto& table) {
  for (const MaskedPattern& entry : table) {
    const bool hit = entry.mask.empty() ? MatchesExactly(input, 0, entry.pattern)
                                        : MatchesMasked(input, 0, entry.pattern, entry.mask);
    if (hit) return entry.type;
  }
  return {};
}

constexpr std::array kHtmlPatterns = {
    "<!DOCTYPE HTML"sv,
    "<HTML"sv,
    "<HEAD"sv,
    "<SCRIPT"sv,
    "<IFRAME"sv,
    "<H1"sv,
    "<DIV"sv,
    "<FONT"sv,
    "<TABLE"sv,
    "<A"sv,
    "<STYLE"sv,
    "<TITLE"sv,
    "<B"sv,
    "<BODY"sv,
    "<BR"sv,
    "<P"sv,
    "<!--"sv,
};

// Byte-order marks and PostScript, matched before the binary types.
constexpr std::array kTextPatterns = {
    MaskedPattern{"%!PS-Adobe-"sv, {}, "application/postscript"sv},
    MaskedPattern{"\xFE\xFF\0\0"sv, "\xFF\xFF\0\0"sv, "text/plain"sv},      // UTF-16BE
    MaskedPattern{"\xFF\xFE\0\0"sv, "\xFF\xFF\0\0"sv, "text/plain"sv},      // UTF-16LE
    MaskedPattern{"\xEF\xBB\xBF\0"sv, "\xFF\xFF\xFF\0"sv, "text/plain"sv},  // UTF-8
};

constexpr std::array kImagePatterns = {
    MaskedPattern{"\0\0\1\0"sv, {}, "image/x-icon"sv},
    MaskedPattern{"\0\0\2\0"sv, {}, "image/x-icon"sv},
    MaskedPattern{"BM"sv, {}, "image/bmp"sv},
    MaskedPattern{"GIF87a"sv, {}, "image/gif"sv},
    MaskedPattern{"GIF89a"sv, {}, "image/gif"sv},
    MaskedPattern{"RIFF\0\0\0\0WEBPVP"sv, "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF\xFF\xFF"sv,
                  "image/webp"sv},
    MaskedPattern{"\x89PNG\r\n\x1A\n"sv, {}, "image/png"sv},
    MaskedPattern{"\xFF\xD8\xFF"sv, {}, "image/jpeg"sv},
};

constexpr std::string_view kFourByteGap = "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF"sv;

constexpr std::array kAudioVideoPatterns = {
    MaskedPattern{"FORM\0\0\0\0AIFF"sv, kFourByteGap, "audio/aiff"sv},
    MaskedPattern{"ID3"sv, {}, "audio/mpeg"sv},
    MaskedPattern{"OggS\0"sv, {}, "application/ogg"sv},
    MaskedPattern{"MThd\0\0\0\6"sv, {}, "audio/midi"sv},
    MaskedPattern{"RIFF\0\0\0\0AVI "sv, kFourByteGap, "video/avi"sv},
    MaskedPattern{"RIFF\0\0\0\0WAVE"sv, kFourByteGap, "audio/wave"sv},
};

constexpr std::array kArchivePatterns = {
    MaskedPattern{"\x1F\x8B\x08"sv, {}, "application/x-gzip"sv},
    MaskedPattern{"PK\3\4"sv, {}, "application/zip"sv},
    MaskedPattern{"Rar!\x1A\x07\0"sv, {}, "application/x-rar-compressed"sv},
};

// An ISO base media file whose "ftyp" box names an "mp4" brand.
bool IsMp4(std::string_view s) {
  if (s.size() < 12) return false;
  const std::uint32_t box_size = (std::uint32_t{At(s, 0)} << 24) | (std::uint32_t{At(s, 1)} << 16) |
                                 (std::uint32_t{At(s, 2)} << 8) | std::uint32_t{At(s, 3)};
  if (s.size() < box_size || box_size % 4 != 0) return false;
  if (s.substr(4, 4) != "ftyp") return false;
  if (s.substr(8, 3) == "mp4") return true;
  for (std::size_t read = 16; read < box_size; read += 4) {
    if (s.substr(read, 3) == "mp4") return true;
  }
  return false;
}

// The length of the EBML variable-size integer at `index`: one more than the number of leading
// zero bits of its first byte, at most eight.
std::size_t VintLength(std::string_view s, std::size_t index) {
  std::uint8_t mask = 0x80;
  std::size_t length = 1;
  while (length < 8 && length < s.size()) {
    if ((At(s, index) & mask) != 0) break;
    mask >>= 1;
    ++length;
  }
  return length;
}

// `pattern` at `offset` after any run of zero bytes.
bool MatchesPadded(std::string_view s, std::size_t offset, std::string_view pattern) {
  while (offset < s.size() && At(s, offset) == 0) ++offset;
  return MatchesExactly(s, offset, pattern);
}

// An EBML document whose DocType element, within the first 38 bytes, reads "webm".
bool IsWebm(std::string_view s) {
  if (s.size() < 4 || s.substr(0, 4) != "\x1A\x45\xDF\xA3"sv) return false;
  std::size_t iter = 4;
  while (iter < s.size() && iter < 38) {
    if (iter + 1 < s.size() && At(s, iter) == 0x42 && At(s, iter + 1) == 0x82) {
      iter += 2;
      if (iter >= s.size()) break;
      iter += VintLength(s, iter);
      if (iter + 4 >= s.size()) break;
      if (MatchesPadded(s, iter, "webm")) return true;
    }
    ++iter;
  }
  return false;
}

// MPEG audio Layer III frames without an ID3 tag: a frame header, a frame of the size that
// header gives, and another frame header right after it.
struct Mp3Header {
  bool mpeg1 = false;
  int bitrate = 0;      // bits per second
  int sample_rate = 0;  // per second
  int padding = 0;
};

bool ReadMp3Header(std::string_view s, std::size_t at, Mp3Header& header) {
  if (at > s.size() || s.size() - at < 4) return false;
  const std::uint8_t b1 = At(s, at + 1);
  const std::uint8_t b2 = At(s, at + 2);
  if (At(s, at) != 0xFF || (b1 & 0xE0) != 0xE0) return false;
  const int version = (b1 & 0x18) >> 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5, 1: reserved
  const int layer = (b1 & 0x06) >> 1;    // 1: Layer III
  const int bitrate_index = (b2 & 0xF0) >> 4;
  const int sample_rate_index = (b2 & 0x0C) >> 2;
  if (version == 1 || layer != 1 || bitrate_index == 15 || sample_rate_index == 3) return false;
  static constexpr std::array<int, 15> kMpeg1Rates = {0,      32000,  40000,  48000,  56000,
                                                      64000,  80000,  96000,  112000, 128000,
                                                      160000, 192000, 224000, 256000, 320000};
  static constexpr std::array<int, 15> kMpeg2Rates = {0,     8000,   16000,  24000,  32000,
                                                      40000, 48000,  56000,  64000,  80000,
                                                      96000, 112000, 128000, 144000, 160000};
  static constexpr std::array<int, 3> kSampleRates = {44100, 48000, 32000};
  header.mpeg1 = version == 3;
  header.bitrate = header.mpeg1 ? kMpeg1Rates[bitrate_index] : kMpeg2Rates[bitrate_index];
  header.sample_rate = kSampleRates[sample_rate_index] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  header.padding = (b2 & 0x02) >> 1;
  return true;
}

bool IsMp3WithoutId3(std::string_view s) {
  Mp3Header header;
  if (!ReadMp3Header(s, 0, header)) return false;
  const std::size_t frame_size =
      static_cast<std::size_t>((header.mpeg1 ? 144 : 72) * static_cast<long long>(header.bitrate) /
                               header.sample_rate) +
      static_cast<std::size_t>(header.padding);
  if (frame_size < 4 || frame_size > s.size()) return false;
  Mp3Header next;
  return ReadMp3Header(s, frame_size, next);
}

}  // namespace

std::string_view SniffContentType(std::string_view content) {
  const std::string_view header = content.substr(0, kSniffLength);

  for (std::string_view pattern : kHtmlPatterns) {
    if (MatchesHtml(header, pattern)) return "text/html";
  }
  if (MatchesExactly(header, SkipWhitespace(header), "<?xml")) return "text/xml";
  if (MatchesExactly(header, 0, "%PDF-")) return "application/pdf";

  if (auto type = MatchTable(header, kTextPatterns); !type.empty()) return type;
  if (auto type = MatchTable(header, kImagePatterns); !type.empty()) return type;
  if (auto type = MatchTable(header, kAudioVideoPatterns); !type.empty()) return type;
  if (IsMp4(header)) return "video/mp4";
  if (IsWebm(header)) return "video/webm";
  if (IsMp3WithoutId3(header)) return "audio/mpeg";
  if (auto type = MatchTable(header, kArchivePatterns); !type.empty()) return type;

  for (std::size_t i = 0; i < header.size(); ++i) {
    if (IsBinaryDataByte(At(header, i))) return kOctetStream;
  }
  return "text/plain";
}

}  // namespace platform::mime
