#include "virir/internal/appdevices/devices.h"

#include <gtest/gtest.h>

#include "virir/internal/appdevices/channel.h"

namespace appdevices {
namespace {

namespace pv = pubsub::v1;
namespace dv = devices::v1;

pv::WorkflowChannelUser Member(std::string id, std::string name, pv::DeviceType type,
                               pv::ChannelUserStatus status = pv::CHANNEL_USER_STATUS_ONLINE) {
  pv::WorkflowChannelUser user;
  user.set_id(std::move(id));
  user.set_name(std::move(name));
  user.set_device_type(type);
  user.set_status(status);
  return user;
}

dv::Device Registered(std::string installation_id, std::string name, dv::DevicePlatform platform,
                      std::string version) {
  dv::Device device;
  device.set_installation_id(std::move(installation_id));
  device.set_name(std::move(name));
  device.set_platform(platform);
  device.set_app_version(std::move(version));
  return device;
}

Device Named(std::string id, std::string name) {
  Device device;
  device.ID = std::move(id);
  device.Name = std::move(name);
  device.Type = pv::DEVICE_TYPE_WORKSTATION;
  return device;
}

std::vector<std::string> Ids(const std::vector<Device>& devices) {
  std::vector<std::string> ids;
  for (const Device& device : devices) ids.push_back(device.ID);
  return ids;
}

TEST(NatsURLTest, AddsTheSchemesPortAndThePath) {
  EXPECT_EQ(natsURL("wss", "live.direri.app"), "wss://live.direri.app:443/ws");
  EXPECT_EQ(natsURL("ws", "live.direri.app"), "ws://live.direri.app:80/ws");
  EXPECT_EQ(natsURL("ws", "localhost:6000"), "ws://localhost:6000/ws");
  EXPECT_EQ(natsURL("wss", "::1"), "wss://[::1]:443/ws");
  EXPECT_EQ(natsURL("wss", "[::1]"), "wss://[::1]:443/ws");
  EXPECT_EQ(natsURL("ws", "[::1]:6000"), "ws://[::1]:6000/ws");
}

TEST(DevicesTest, KeepsAppsCompletesThemFromTheRegistryAndSortsByNameThenId) {
  const std::vector<pv::WorkflowChannelUser> users = {
      Member("agent", "Release notes", pv::DEVICE_TYPE_VIRIR),
      Member("cli", "open-session", pv::DEVICE_TYPE_UNSPECIFIED),
      Member("zb", "a", pv::DEVICE_TYPE_MOBILE, pv::CHANNEL_USER_STATUS_AWAY),
      Member("a", "az", pv::DEVICE_TYPE_WORKSTATION),
      Member("m2", "Mac", pv::DEVICE_TYPE_WORKSTATION),
      Member("m1", "Mac", pv::DEVICE_TYPE_WORKSTATION),
      Member("p1", "iPhone", pv::DEVICE_TYPE_MOBILE),
  };
  const std::vector<dv::Device> registered = {
      Registered("p1", "  Anna's iPhone ", dv::DEVICE_PLATFORM_IOS, "2.4"),
      Registered("p1", "second record", dv::DEVICE_PLATFORM_ANDROID, "9"),
      Registered("m1", "   ", dv::DEVICE_PLATFORM_MACOS, "3.0"),
  };
  const std::vector<Device> devices = Devices(users, registered);

  // Agents and unspecified members are left out; "az"+"a" sorts before "a"+"zb".
  EXPECT_EQ(Ids(devices), (std::vector<std::string>{"p1", "m1", "m2", "a", "zb"}));
  EXPECT_EQ(devices[0].Name, "Anna's iPhone");  // the first registered record, trimmed
  EXPECT_EQ(devices[0].Platform, dv::DEVICE_PLATFORM_IOS);
  EXPECT_EQ(devices[0].AppVersion, "2.4");
  EXPECT_EQ(devices[1].Name, "Mac");  // a blank registered name keeps the answered one
  EXPECT_EQ(devices[1].AppVersion, "3.0");
  EXPECT_EQ(devices[2].Platform, dv::DEVICE_PLATFORM_UNSPECIFIED);  // not registered
  EXPECT_EQ(devices[2].AppVersion, "");
  EXPECT_EQ(devices[4].Status, pv::CHANNEL_USER_STATUS_AWAY);
  EXPECT_EQ(devices[4].Type, pv::DEVICE_TYPE_MOBILE);
}

TEST(PickTest, IdThenFoldedNameThenContainment) {
  const std::vector<Device> devices = {Named("42", "Mac mini"), Named("43", "MacBook"),
                                       Named("Mac mini", "Studio"), Named("44", "Straße")};
  struct Case {
    std::string query;
    std::vector<std::string> ids;
    bool one;
  } cases[] = {
      {"Mac mini", {"Mac mini"}, true},  // an exact id wins over an equal name
      {"mac", {"42", "43"}, false},
      {"MAC MINI", {"42"}, true},
      {"  macbook ", {"43"}, true},
      {"STRASSE", {}, false},  // simple folding does not expand ß
      {"STRAẞE", {"44"}, true},
      {"stud", {"Mac mini"}, true},
      {"   ", {"42", "43", "Mac mini", "44"}, false},
      {"phone", {}, false},
  };
  for (const Case& c : cases) {
    const auto [picked, one] = Pick(devices, c.query);
    EXPECT_EQ(Ids(picked), c.ids) << c.query;
    EXPECT_EQ(one, c.one) << c.query;
  }
  const auto [alone, one] = Pick({Named("1", "Only")}, "");
  EXPECT_EQ(alone.size(), 1u);
  EXPECT_TRUE(one);
}

pv::AttendanceResponseIntent Answer(pv::DeviceType type, std::string history_id,
                                    pv::VirirSessionKind kind) {
  pv::AttendanceResponseIntent answer;
  answer.mutable_user()->set_id("agent-" + history_id);
  answer.mutable_user()->set_device_type(type);
  answer.set_history_id(std::move(history_id));
  answer.set_session_kind(kind);
  return answer;
}

TEST(SessionRefTest, FromTheAgentsAnswersForTheHistory) {
  pv::AttendanceResponseIntent workflow =
      Answer(pv::DEVICE_TYPE_VIRIR, "h1", pv::VIRIR_SESSION_KIND_UNSPECIFIED);
  workflow.mutable_workflow_session_summary()->set_workflow_id("w1");
  pv::AttendanceResponseIntent coding =
      Answer(pv::DEVICE_TYPE_VIRIR, "h2", pv::VIRIR_SESSION_KIND_DIRECT_CODING);
  coding.add_session_history_items()->set_id("not-a-thread");
  auto* first = coding.add_session_history_items();
  first->set_id("t1");
  first->mutable_coding_thread();
  auto* last = coding.add_session_history_items();
  last->set_id("t2");
  last->mutable_coding_thread();
  pv::AttendanceResponseIntent app =
      Answer(pv::DEVICE_TYPE_WORKSTATION, "h1", pv::VIRIR_SESSION_KIND_DIRECT_CODING);
  const std::vector<pv::AttendanceResponseIntent> answers = {workflow, coding, app};

  const pv::SessionRef w = SessionRef(answers, "h1");
  EXPECT_EQ(w.kind(), pv::VIRIR_SESSION_KIND_WORKFLOW);
  EXPECT_EQ(w.history_id(), "h1");
  EXPECT_EQ(w.workflow_id(), "w1");
  EXPECT_EQ(w.thread_id(), "");

  const pv::SessionRef c = SessionRef(answers, "h2");
  EXPECT_EQ(c.kind(), pv::VIRIR_SESSION_KIND_DIRECT_CODING);
  EXPECT_EQ(c.thread_id(), "t2");
  EXPECT_EQ(c.workflow_id(), "");

  const pv::SessionRef unknown = SessionRef(answers, "h3");
  EXPECT_EQ(unknown.kind(), pv::VIRIR_SESSION_KIND_UNSPECIFIED);
  EXPECT_EQ(unknown.history_id(), "h3");
  EXPECT_EQ(unknown.workflow_id() + unknown.thread_id(), "");

  // A later answer overwrites an earlier one.
  pv::AttendanceResponseIntent later =
      Answer(pv::DEVICE_TYPE_VIRIR, "h1", pv::VIRIR_SESSION_KIND_WORKFLOW);
  EXPECT_EQ(SessionRef({workflow, later}, "h1").workflow_id(), "");
}

TEST(DeviceTest, StringNamesKindVersionAndBackground) {
  Device studio = Named("42", "Studio");
  studio.AppVersion = "2.4";
  studio.Status = pv::CHANNEL_USER_STATUS_AWAY;
  EXPECT_EQ(studio.String(), "Studio (id 42, Mac app, version 2.4, in the background)");

  Device phone;
  phone.ID = "p";
  phone.Name = "Pixel";
  phone.Type = pv::DEVICE_TYPE_MOBILE;
  phone.Platform = dv::DEVICE_PLATFORM_ANDROID;
  EXPECT_EQ(phone.String(), "Pixel (id p, Android app)");
  phone.Platform = dv::DEVICE_PLATFORM_IOS;
  EXPECT_EQ(phone.String(), "Pixel (id p, iOS app)");
  phone.Platform = dv::DEVICE_PLATFORM_UNSPECIFIED;
  phone.Status = pv::CHANNEL_USER_STATUS_BUSY;
  EXPECT_EQ(phone.String(), "Pixel (id p)");
}

}  // namespace
}  // namespace appdevices
