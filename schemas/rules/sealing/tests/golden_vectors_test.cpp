// Opens and re-seals the content sealed by an independent implementation
// (data/make_golden_vectors.py, which writes data/golden_vectors.json).

#include <google/protobuf/descriptor.h>
#include <google/protobuf/struct.pb.h>
#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "schemas/rules/sealing/sealed_content.h"
#include "schemas/rules/sealing/tests/test_keys.h"
#include "testkit/bytes.h"

namespace rules::sealing {
namespace {

using google::protobuf::Struct;
using google::protobuf::Value;

const Value& Field(const Struct& object, const std::string& name) {
  static const Value kMissing;
  const auto it = object.fields().find(name);
  EXPECT_NE(it, object.fields().end()) << "missing field " << name;
  return it == object.fields().end() ? kMissing : it->second;
}

std::vector<std::string> Strings(const Value& list) {
  std::vector<std::string> out;
  for (const Value& v : list.list_value().values()) {
    out.push_back(v.has_string_value()
                      ? v.string_value()
                      : std::to_string(static_cast<std::uint64_t>(v.number_value())));
  }
  return out;
}

// The scope the C++ side builds for the fixture's scope name and arguments.
Scope ScopeFor(const std::string& name, const std::vector<std::string>& a) {
  if (name == "live_intent") return LiveIntentScope(a.at(0), a.at(1));
  if (name == "history_item") return HistoryItemScope(a.at(0), a.at(1));
  if (name == "history_summary") return HistorySummaryScope(a.at(0));
  if (name == "coding_labels") return CodingLabelsScope(a.at(0));
  if (name == "coding_event" || name == "coding_tool_details") {
    const auto make = name == "coding_event" ? &CodingEventScope : &CodingToolDetailsScope;
    return make(a.at(0), a.at(1), a.at(2), std::stoull(a.at(3)), std::stoull(a.at(4)));
  }
  if (name == "context_message") return ContextMessageScope();
  ADD_FAILURE() << "unknown scope " << name;
  return {};
}

Struct LoadFixture() {
  std::ifstream file(std::string(SEALING_TEST_DATA) + "/golden_vectors.json");
  std::stringstream text;
  text << file.rdbuf();
  Struct fixture;
  const auto status = google::protobuf::util::JsonStringToMessage(text.str(), &fixture);
  EXPECT_TRUE(status.ok()) << status.ToString();
  return fixture;
}

TEST(GoldenVectorsTest, OpensAndReproducesContentSealedElsewhere) {
  const Struct fixture = LoadFixture();
  const auto& vectors = Field(fixture, "vectors").list_value().values();
  ASSERT_GE(vectors.size(), 10);

  for (const Value& entry : vectors) {
    const Struct& vector = entry.struct_value();
    const std::string name = Field(vector, "name").string_value();
    SCOPED_TRACE(name);
    const Struct& expected = Field(vector, "sealed").struct_value();
    common::v1::SealedContent sealed;
    sealed.set_key_epoch(static_cast<std::uint32_t>(Field(expected, "key_epoch").number_value()));
    sealed.set_nonce(testkit::FromHex(Field(expected, "nonce").string_value()));
    sealed.set_ciphertext(testkit::FromHex(Field(expected, "ciphertext").string_value()));
    sealed.set_compression(
        static_cast<common::v1::SealedCompression>(Field(expected, "compression").number_value()));

    // Keys up to the vector's epoch, so that the current key is the one it was sealed with.
    Keyring keyring;
    for (const Value& key : Field(fixture, "keys").list_value().values()) {
      const auto epoch =
          static_cast<std::uint32_t>(Field(key.struct_value(), "epoch").number_value());
      if (epoch > sealed.key_epoch()) continue;
      ASSERT_TRUE(
          keyring.Add(epoch, testkit::FromHex(Field(key.struct_value(), "key").string_value())));
    }

    const Scope scope =
        ScopeFor(Field(vector, "scope").string_value(), Strings(Field(vector, "scope_args")));
    EXPECT_EQ(scope.label_parts, Strings(Field(vector, "label_parts")));
    EXPECT_EQ(scope.data_parts, Strings(Field(vector, "data_parts")));

    const std::string plaintext = testkit::FromHex(Field(vector, "plaintext").string_value());
    const auto* descriptor =
        google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
            Field(vector, "message_type").string_value());
    ASSERT_NE(descriptor, nullptr);
    std::unique_ptr<google::protobuf::Message> message(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());

    // Opens what the other implementation sealed.
    auto opened = Open(keyring, scope, sealed, message.get());
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    EXPECT_EQ(message->SerializeAsString(), plaintext);

    // Seals the same message to the same bytes.
    const bool derived = Field(vector, "nonce_mode").string_value() == "derived";
    const NonceSource nonce =
        derived ? NonceSource::Derived() : testing::FixedRandom(sealed.nonce());
    auto resealed = Seal(keyring, scope, *message, nonce);
    ASSERT_TRUE(resealed.has_value()) << resealed.error().message();
    EXPECT_EQ(resealed->SerializeAsString(), sealed.SerializeAsString());
  }
}

}  // namespace
}  // namespace rules::sealing
