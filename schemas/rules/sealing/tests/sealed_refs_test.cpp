#include "schemas/rules/sealing/sealed_refs.h"

#include <gmock/gmock.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include "pubsub/v1/coding_thread_types.pb.h"

namespace rules::sealing {
namespace {

using pubsub::v1::SessionHistoryItem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(SealedRefsTest, MediaIdsInOrderFoundWithoutRepeats) {
  pubsub::v1::CodingThreadEvent event;
  auto* parts = event.mutable_message()->mutable_multimodal_content();
  auto* first = parts->add_parts()->mutable_attachment();
  first->set_media_id("A");
  first->set_thumbnail_media_id("T");
  parts->add_parts()->mutable_attachment()->set_url("https://example.com/x.png");
  parts->add_parts()->mutable_attachment()->set_media_id("");
  parts->add_parts()->mutable_attachment()->set_media_id("B");
  parts->add_parts()->mutable_attachment()->set_media_id("A");
  EXPECT_THAT(CollectMediaIds(event), ElementsAre("A", "T", "B"));

  pubsub::v1::CodingThreadEvent tool;
  tool.mutable_tool()->add_output_image_media_ids("I1");
  tool.mutable_tool()->add_output_image_media_ids("I1");
  tool.mutable_tool()->add_output_image_media_ids("I2");
  EXPECT_THAT(CollectMediaIds(tool), ElementsAre("I1", "I2"));
  EXPECT_THAT(CollectMediaIds(pubsub::v1::CodingThreadEvent()), IsEmpty());
}

// Field naming rules, map values and depth-first order, on a message made for the test.
TEST(SealedRefsTest, WalksEveryKindOfField) {
  google::protobuf::FileDescriptorProto file;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
      R"pb(
        name: "refs_test.proto"
        package: "refstest"
        syntax: "proto3"
        message_type {
          name: "Leaf"
          field { name: "media_id" number: 1 type: TYPE_STRING label: LABEL_OPTIONAL }
          field { name: "icon_media_id" number: 2 type: TYPE_STRING label: LABEL_OPTIONAL }
          field { name: "extra_media_ids" number: 3 type: TYPE_STRING label: LABEL_REPEATED }
          field { name: "xmedia_id" number: 4 type: TYPE_STRING label: LABEL_OPTIONAL }
          field { name: "media_ids_note" number: 5 type: TYPE_STRING label: LABEL_OPTIONAL }
          field { name: "blob_media_id" number: 6 type: TYPE_BYTES label: LABEL_OPTIONAL }
        }
        message_type {
          name: "Root"
          field {
            name: "first"
            number: 1
            type: TYPE_MESSAGE
            type_name: ".refstest.Leaf"
            label: LABEL_OPTIONAL
          }
          field { name: "media_id" number: 2 type: TYPE_STRING label: LABEL_OPTIONAL }
          field {
            name: "list"
            number: 3
            type: TYPE_MESSAGE
            type_name: ".refstest.Leaf"
            label: LABEL_REPEATED
          }
          field {
            name: "by_name"
            number: 4
            type: TYPE_MESSAGE
            type_name: ".refstest.Root.ByNameEntry"
            label: LABEL_REPEATED
          }
          field {
            name: "child"
            number: 5
            type: TYPE_MESSAGE
            type_name: ".refstest.Root"
            label: LABEL_OPTIONAL
          }
          nested_type {
            name: "ByNameEntry"
            options { map_entry: true }
            field { name: "key" number: 1 type: TYPE_STRING label: LABEL_OPTIONAL }
            field {
              name: "value"
              number: 2
              type: TYPE_MESSAGE
              type_name: ".refstest.Leaf"
              label: LABEL_OPTIONAL
            }
          }
        }
      )pb",
      &file));
  google::protobuf::DescriptorPool pool;
  ASSERT_NE(pool.BuildFile(file), nullptr);
  google::protobuf::DynamicMessageFactory factory(&pool);
  std::unique_ptr<google::protobuf::Message> root(
      factory.GetPrototype(pool.FindMessageTypeByName("refstest.Root"))->New());
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(R"pb(
                                                              first {
                                                                media_id: "L1"
                                                                icon_media_id: "L2"
                                                                extra_media_ids: [ "L3", "L1", "" ]
                                                                xmedia_id: "no"
                                                                media_ids_note: "no"
                                                                blob_media_id: "no"
                                                              }
                                                              media_id: "R1"
                                                              list { media_id: "A1" }
                                                              list { extra_media_ids: "A2" }
                                                              by_name {
                                                                key: "k"
                                                                value { media_id: "M1" }
                                                              }
                                                              child {
                                                                child { media_id: "D1" }
                                                                media_id: "C1"
                                                              }
                                                            )pb",
                                                            root.get()));
  EXPECT_THAT(CollectMediaIds(*root),
              ElementsAre("L1", "L2", "L3", "R1", "A1", "A2", "M1", "C1", "D1"));
}

TEST(SealedRefsTest, ConversationIdsOfItemsGroupsAndActivityGroups) {
  const auto conversation = [](const std::string& recorded, const std::string& streaming) {
    pubsub::v1::SessionHistoryItemLLMConversation c;
    c.mutable_llm_conversation_intent()->mutable_llm_conversation()->set_id(recorded);
    c.mutable_streaming_intent()->set_conversation_id(streaming);
    return c;
  };
  SessionHistoryItem single;
  *single.mutable_llm_conversation() = conversation("C1", "C2");
  EXPECT_THAT(CollectConversationIds(single), ElementsAre("C1", "C2"));

  SessionHistoryItem group;
  *group.mutable_llm_conversation_group()->add_conversations() = conversation("C3", "");
  *group.mutable_llm_conversation_group()->add_conversations() = conversation("C4", "C3");

  SessionHistoryItem nested;  // readers walk groups inside groups too
  *nested.mutable_activity_group()->add_items()->mutable_llm_conversation() =
      conversation("C5", "");

  SessionHistoryItem activity;
  *activity.mutable_activity_group()->add_items() = single;
  activity.mutable_activity_group()->add_items()->mutable_tool_call();
  *activity.mutable_activity_group()->add_items() = nested;
  *activity.mutable_activity_group()->add_items() = group;
  EXPECT_THAT(CollectConversationIds(activity), ElementsAre("C1", "C2", "C5", "C3", "C4"));

  SessionHistoryItem tool;
  tool.mutable_tool_call();
  EXPECT_THAT(CollectConversationIds(tool), IsEmpty());
  EXPECT_FALSE(MakeSealedRefs({}, {}).has_value());
  EXPECT_TRUE(MakeSealedRefs({"M"}, {}).has_value());
}

}  // namespace
}  // namespace rules::sealing
