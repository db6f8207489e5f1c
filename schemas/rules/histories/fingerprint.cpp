#include "schemas/rules/histories/fingerprint.h"

#include <openssl/sha.h>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

namespace rules::histories {

std::string ItemFingerprint(const ::pubsub::v1::SessionHistoryItem& item) {
  ::pubsub::v1::SessionHistoryItem plain = item;
  plain.clear_sealed();
  plain.clear_sealed_refs();
  std::string bytes;
  {
    google::protobuf::io::StringOutputStream stream(&bytes);
    google::protobuf::io::CodedOutputStream output(&stream);
    output.SetSerializationDeterministic(true);
    plain.SerializeToCodedStream(&output);
  }
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

}  // namespace rules::histories
