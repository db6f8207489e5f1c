#include "platform/mime/sniff.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::mime {
namespace {

using namespace std::string_literals;

// Two MPEG-1 Layer III frame headers (128 kbit/s, 44.1 kHz: 417-byte frames) one frame apart.
std::string TwoMp3Frames() {
  std::string frames = "\xFF\xFB\x90\x00"s;
  frames.resize(417, '\x55');
  return frames + "\xFF\xFB\x90\x00"s;
}

TEST(SniffContentType, IdentifiesByTheStandardsPatterns) {
  const struct {
    std::string content;
    std::string_view type;
  } cases[] = {
      {"", "text/plain"},
      {"plain words\r\n\tand tabs\x1b[0m", "text/plain"},
      {"bin\x01ary", "application/octet-stream"},
      // HTML: leading whitespace skipped, any letter case, a space or ">" after the tag.
      {" \t\n<!DOCTYPE html><html>", "text/html"},
      {"<HtMl lang=en>", "text/html"},
      {"<h1>Title</h1>", "text/html"},
      {"<!-- note -->", "text/html"},
      {"<p>", "text/html"},
      {"<br/>", "text/plain"},
      {"<b", "text/plain"},
      {"<bodyless>", "text/plain"},
      {"\r\n<?xml version=\"1.0\"?>", "text/xml"},
      {"<?XML", "text/plain"},
      {"%PDF-1.7\n", "application/pdf"},
      {" %PDF-1.7\n", "text/plain"},
      {"%!PS-Adobe-3.0", "application/postscript"},
      {"\xFE\xFF\0h"s, "text/plain"},
      {"\xFF\xFEh\0"s, "text/plain"},
      {"\xEF\xBB\xBF\x01"s, "text/plain"},
      {"\xEF\xBB\xBF", "text/plain"},
      {"\0\0\1\0\1\0"s, "image/x-icon"},
      {"\0\0\2\0\1\0"s, "image/x-icon"},
      {"BM\x36\0\x0c\0"s, "image/bmp"},
      {"GIF87a\x01\0"s, "image/gif"},
      {"GIF89a\x01\0"s, "image/gif"},
      {"RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
      {"RIFF\x24\0\0\0WEBPXX\0"s, "application/octet-stream"},
      {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, "image/png"},
      {"\xFF\xD8\xFF\xE0\0\x10JFIF"s, "image/jpeg"},
      {"FORM\0\0\0\x10"
       "AIFF"s,
       "audio/aiff"},
      {"ID3\x04\0\0"s, "audio/mpeg"},
      {"OggS\0\x02"s, "application/ogg"},
      {"MThd\0\0\0\x06\0\x01"s, "audio/midi"},
      {"RIFF\0\1\0\0AVI LIST"s, "video/avi"},
      {"RIFF\0\1\0\0WAVEfmt "s, "audio/wave"},
      {"\0\0\0\x18"
       "ftypmp42\0\0\0\0isommp42"s,
       "video/mp4"},
      {"\0\0\0\x18"
       "ftypisom\0\0\0\0iso2mp41"s,
       "video/mp4"},
      {"\0\0\0\x18"
       "ftypmp42\0\0\0\0isom"s,
       "application/octet-stream"},  // box cut short
      {"\0\0\0\x18"
       "ftypisom\0\0\0\0avc1iso2"s,
       "application/octet-stream"},
      {"\0\0\0\x1A"
       "ftypmp42\0\0\0\0isom\0\0"s,
       "application/octet-stream"},  // size not 4k
      {"\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm\x42\x87\x81\x02"s, "video/webm"},
      {"\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x88matroska"s, "application/octet-stream"},
      {TwoMp3Frames(), "audio/mpeg"},
      {TwoMp3Frames().substr(0, 417), "application/octet-stream"},
      {"\x1F\x8B\x08\0\0\0"s, "application/x-gzip"},
      {"PK\3\4\x14\0"s, "application/zip"},
      {"Rar!\x1A\x07\0\xCF"s, "application/x-rar-compressed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SniffContentType(c.content), c.type) << testing::PrintToString(c.content);
  }
}

TEST(SniffContentType, LooksAtTheFirst512BytesOnly) {
  const std::string text(kSniffLength, 'a');
  EXPECT_EQ(SniffContentType(text + "\x01"), "text/plain");
  EXPECT_EQ(SniffContentType(text.substr(1) + "\x01"), "application/octet-stream");
  // An MP3 frame that ends beyond the first 512 bytes is not followed far enough to tell.
  std::string frame = "\xFF\xFB\xA0\x00"s;  // 160 kbit/s: 522-byte frames
  frame.resize(522, '\x55');
  EXPECT_EQ(SniffContentType(frame + "\xFF\xFB\xA0\x00"s), "application/octet-stream");
}

}  // namespace
}  // namespace platform::mime
