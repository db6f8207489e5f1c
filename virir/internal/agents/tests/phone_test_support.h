// A raw phone of the demo user for the agent's tests against the local environment: its client
// on the user's subjects and the events it publishes.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <google/protobuf/util/time_util.h>

#include "pubsub/v1/pubsub_types.pb.h"
#include "testkit/local_stack.h"
#include "testkit/nats_test_client.h"

namespace agents::test_support {

// The subject of the demo user's workflows, where the phone publishes.
inline constexpr char kPhoneAccount[] = "user.demo-user.workflows";

// A phone's client, signed in and subscribed to the demo user's workflows and sessions. A
// failure fails the test.
inline std::unique_ptr<testkit::NatsTestClient> ConnectPhone(testkit::LocalStack& stack) {
  auto client = testkit::NatsTestClient::DialTcp(stack.nats().client_port());
  EXPECT_TRUE(client) << client.error().message();
  if (!client) return nullptr;
  const auto user = stack.nats().NewUser();
  EXPECT_TRUE((*client)->SignIn(user.jwt, user.seed, /*echo=*/false));
  EXPECT_TRUE((*client)->Subscribe(kPhoneAccount, "1"));
  EXPECT_TRUE((*client)->Subscribe("user.demo-user.session.>", "2"));
  EXPECT_TRUE((*client)->Flush());
  return std::move(*client);
}

// The phone as a member of the channel.
inline pubsub::v1::WorkflowChannelUser PhoneMember() {
  pubsub::v1::WorkflowChannelUser member;
  member.set_id("phone-1");
  member.set_name("Phone");
  member.set_device_type(pubsub::v1::DEVICE_TYPE_MOBILE);
  member.set_status(pubsub::v1::CHANNEL_USER_STATUS_ONLINE);
  return member;
}

// The phone's `number`th event (from 0), carrying `message` from the phone, stamped now.
inline pubsub::v1::ChannelEvent PhoneEvent(pubsub::v1::ChannelMessage message, int number) {
  *message.mutable_from() = PhoneMember();
  pubsub::v1::ChannelEvent event;
  event.set_id("3f2504e0-4f89-11d3-9a0c-0305e82c33" + std::to_string(10 + number));
  *event.mutable_event_time() = google::protobuf::util::TimeUtil::GetCurrentTime();
  *event.mutable_message() = std::move(message);
  return event;
}

}  // namespace agents::test_support
