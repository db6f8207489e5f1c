#include "schemas/rules/sealing/deflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#include "schemas/rules/sealing/errors.h"

namespace rules::sealing {
namespace {

constexpr int kRawWindowBits = -15;
constexpr int kMemLevel = 8;
constexpr std::size_t kOutputStep = 64 * 1024;

Bytef* In(std::string_view data) {
  return reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
}

base::Error Damaged(std::string_view why) {
  return base::Error(kDamagedContent, std::string("decompress sealed content: ").append(why));
}

}  // namespace

base::Result<std::string> RawDeflate(std::string_view data) {
  if (data.size() > UINT_MAX) return base::Fail("compress: input too large");
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawWindowBits, kMemLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return base::Fail("compress: zlib failed to start");
  }
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = In(data);
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  const std::size_t produced = out.size() - z.avail_out;
  deflateEnd(&z);
  if (status != Z_STREAM_END) return base::Fail("compress: zlib failed");
  out.resize(produced);
  return out;
}

base::Result<std::string> RawInflate(std::string_view data, std::size_t max_output) {
  if (data.size() > UINT_MAX) return std::unexpected(Damaged("stream too long"));
  z_stream z{};
  if (inflateInit2(&z, kRawWindowBits) != Z_OK) return base::Fail("decompress: zlib failed");
  z.next_in = In(data);
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  base::Result<std::string> result = std::unexpected(Damaged("unexpected EOF"));
  while (true) {
    // Room for one byte past the cap, so that an over-long stream is caught as soon as it
    // passes it, never after inflating all of it.
    const std::size_t room = std::min(kOutputStep, max_output + 1 - out.size());
    const std::size_t before = out.size();
    out.resize(before + room);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + before);
    z.avail_out = static_cast<uInt>(room);
    const int status = inflate(&z, Z_NO_FLUSH);
    out.resize(before + room - z.avail_out);
    if (out.size() > max_output) {
      result = base::Fail(kContentTooLarge, "content is too large");
      break;
    }
    if (status == Z_STREAM_END) {
      result = std::move(out);
      break;
    }
    if (status == Z_OK) continue;
    if (status == Z_BUF_ERROR) {
      // No progress: with output room left, the input ran out before the stream ended.
      break;
    }
    if (status == Z_MEM_ERROR) {
      result = base::Fail("decompress sealed content: out of memory");
    } else {
      result = std::unexpected(Damaged(z.msg ? z.msg : "invalid stream"));
    }
    break;
  }
  inflateEnd(&z);
  return result;
}

}  // namespace rules::sealing
