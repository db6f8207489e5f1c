#pragma once

// Content-type detection by the WHATWG MIME Sniffing standard, the way an HTTP server or
// client guesses the type of a body that names none: the rules for identifying a resource with
// an unknown MIME type, with HTML sniffed (the sniff-scriptable flag set), applied to the first
// 512 bytes.

#include <cstddef>
#include <string_view>

namespace platform::mime {

// How many leading bytes of the content are looked at.
inline constexpr std::size_t kSniffLength = 512;

// What is reported when nothing else matches.
inline constexpr std::string_view kOctetStream = "application/octet-stream";

// The MIME type of `content`, one of: "text/html", "text/xml", "application/pdf",
// "application/postscript", "text/plain" (a byte-order mark, or no binary bytes at all, the
// empty content included), "image/x-icon", "image/bmp", "image/gif", "image/webp", "image/png",
// "image/jpeg", "audio/aiff", "audio/mpeg", "application/ogg", "audio/midi", "video/avi",
// "audio/wave", "video/mp4", "video/webm", "application/x-gzip", "application/zip",
// "application/x-rar-compressed", or "application/octet-stream". Never fails; looks at no more
// than the first kSniffLength bytes.
std::string_view SniffContentType(std::string_view content);

}  // namespace platform::mime
