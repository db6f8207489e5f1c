// Against the real message server of the local environment, on the fixed port 6000 (runs in a
// network namespace of its own).

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "pubsub/v1/pubsub_types.pb.h"
#include "testkit/local_stack.h"
#include "virir/internal/agents/live_connection.h"
#include "virir/internal/networking/zeru/access_token.h"

namespace agents {
namespace {

using namespace std::chrono_literals;

TEST(LiveConnectionStackTest, ConnectsSignsInAndDeliversTheChannelsEvents) {
  testkit::LocalStack stack;
  networking::WebSocketService service(
      stack.ConnectApi(),
      std::make_shared<zeru::AccessToken>(std::string(testkit::FakeApiServer::kToken)), nullptr);
  ServiceLiveChannel channel(service);

  std::mutex mutex;
  std::condition_variable cv;
  std::string subject;
  std::shared_ptr<networking::WebSocketConnection> connection;
  bool delivered = false;

  LiveConnectionOptions options;
  options.scheme = "ws";
  options.host = "localhost:6000";
  options.user_id = "u1";
  options.channel_user.ID = "01JAGENT0000000000000000AA";
  options.channel_user.Name = "Demo";
  options.on_ready = [&](const std::shared_ptr<networking::WebSocketConnection>& c,
                         const std::string& s) {
    std::lock_guard lock(mutex);
    connection = c;
    subject = s;
  };
  options.on_message = [&](const base::Context&, const pubsub::v1::ChannelEvent& event,
                           const std::string&) {
    if (event.id() != "from-phone") return;
    std::lock_guard lock(mutex);
    delivered = true;
    cv.notify_all();
  };
  options.print = [](std::string_view line) { ADD_FAILURE() << "printed " << line; };

  auto run = base::Context().WithCancel();
  {
    LiveConnection live(channel, options);
    auto connected = live.Connect(run.context);
    ASSERT_TRUE(connected) << connected.error().message();
    {
      std::lock_guard lock(mutex);
      ASSERT_TRUE(connection);
      EXPECT_EQ(subject, "user.u1.workflows");
    }

    auto phone = stack.ConnectWebSocketClient();
    ASSERT_TRUE(phone) << phone.error().message();
    pubsub::v1::ChannelEvent event;
    event.set_id("from-phone");
    event.mutable_join_channel_event()->set_user_id("01JPHONE00000000000000000P");
    ASSERT_TRUE((*phone)->Publish("user.u1.workflows", event.SerializeAsString()));

    std::unique_lock lock(mutex);
    EXPECT_TRUE(cv.wait_for(lock, 20s, [&] { return delivered; }));
    // Ends the run as the session's end does; the connection task and the watcher end with it.
    run.cancel();
  }
}

}  // namespace
}  // namespace agents
