#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/task_group.h"
#include "models/v1/models_api.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "testkit/fake_api_server.h"
#include "testkit/nats_test_client.h"
#include "workflows/v1/workflows_types.pb.h"

// The demo of the local environment: a fake API scripted so that a direri-agent session can run
// a workflow that needs no model turn, and a stand-in for the user's phone on the live channel.
namespace testkit {

inline constexpr std::string_view kDemoUserId = "demo-user";
inline constexpr std::string_view kDemoWorkflowId = "demo-workflow";
inline constexpr std::string_view kDemoFinalStepId = "demo-final";

// Two steps and the final mark. Step 1 runs the "openai" step tool (a placeholder that needs no
// outside program) and asks the user a question; each step has one expected output whose one
// item names the next step, so that no model is asked to choose.
workflows::v1::Workflow DemoWorkflow(std::string_view workflow_id);
// A small catalogue holding the workflow's model.
models::v1::GetModelsResponse DemoModels();
// Scripts `api`: GetWorkflow answers the demo workflow under the asked id (kDemoWorkflowId when
// none), GetModels the catalogue, UpsertHistory accepts every save and echoes its revision.
void ScriptDemo(FakeApiServer& api);

// One readable line for an event received on `subject`: the subject's last part, the sender and
// the intent with its fields; a sealed message shows only that it is sealed. Outside text: print
// it through base::PrintableOutputLine.
std::string DescribeEvent(std::string_view subject, const pubsub::v1::ChannelEvent& event);

// The user's phone in the demo: listens on the account subject and on every session subject of
// the user, prints each event in one line (a history update as its item kinds), answers roll
// calls as a mobile device, answers the waiting question (an unanswered "user_input" item of a
// history update, or a question intent) with each typed line, and asks the session to end on
// "/end". The reader is a task of the phone's own group; the
// client is shared with it under a lock.
class DemoPhone {
 public:
  using Print = std::function<void(std::string_view line)>;

  struct Options {
    std::string user_id = std::string(kDemoUserId);
    // Each line, already one safe line with its line feed; standard output when empty.
    Print print;
  };

  // `client`: signed in (without echo, so that the phone does not read its own messages).
  // Subscribes before it returns.
  static base::Result<std::unique_ptr<DemoPhone>> Start(std::unique_ptr<NatsTestClient> client,
                                                        Options options);
  ~DemoPhone();

  // One typed line: "/end" publishes a terminate request for the session, anything else the
  // answer to the latest question. Fails when there is no session or question yet, or the
  // publish fails.
  base::Result<void> Type(std::string_view line);

  // The phone as a channel member.
  static pubsub::v1::WorkflowChannelUser Member();

 private:
  DemoPhone(std::unique_ptr<NatsTestClient> client, Options options);
  void Read(const base::Context& ctx);
  void Note(const pubsub::v1::ChannelEvent& event);
  void Say(std::string_view line) const;
  base::Result<void> Publish(pubsub::v1::ChannelMessage message);

  Options options_;
  std::string account_subject_;
  std::mutex client_mutex_;
  std::unique_ptr<NatsTestClient> client_;
  std::mutex state_mutex_;
  std::string agent_id_;
  std::string history_id_;
  pubsub::v1::StepNeedUserFeedbackIntent question_;
  bool asked_ = false;
  base::TaskGroup tasks_;
};

}  // namespace testkit
