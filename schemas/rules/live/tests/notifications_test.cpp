#include "schemas/rules/live/notifications.h"

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "schemas/rules/live/ansi.h"

namespace rules::live {
namespace {

using namespace pubsub::v1;
using common::v1::CODING_ENGINE_CODEX;
using common::v1::CODING_ENGINE_UNSPECIFIED;

TEST(NotificationTitle, Cases) {
  EXPECT_EQ(WorkflowNotificationTitle("Triage inbox", "01JABCDEFGH"), "Triage inbox | EFGH");
  EXPECT_EQ(WorkflowNotificationTitle("  Triage  ", "abc"), "Triage | abc");
  EXPECT_EQ(WorkflowNotificationTitle("", "01JABCD"), "ABCD");
  EXPECT_EQ(WorkflowNotificationTitle(" ", ""), "");
  // Four characters, not four bytes.
  EXPECT_EQ(WorkflowNotificationTitle("T", "xé€ab"), "T | é€ab");
  EXPECT_EQ(CodingNotificationTitle(CODING_ENGINE_CODEX, "Fix login", "app", "/src/app", "01JH"),
            "Codex | Fix login");
  EXPECT_EQ(CodingNotificationTitle(CODING_ENGINE_UNSPECIFIED, "", "app", "/src/app", "01JHXYZ1"),
            "Claude Code | app | XYZ1");
  EXPECT_EQ(CodingNotificationTitle(CODING_ENGINE_CODEX, "", "", "/src/web/", "01JHXYZ1"),
            "Codex | web | XYZ1");
}

TEST(NotificationBodies, CodingBodiesHoldAtMost300Characters) {
  const std::string exactly(300, 'a');
  EXPECT_EQ(CutCodingBody(exactly), exactly);
  const std::string cut = CutCodingBody(exactly + "b");
  EXPECT_EQ(cut, std::string(299, 'a') + "…");
  EXPECT_EQ(base::CountCodePoints(cut), 300u);
}

TEST(NotificationBodies, Approvals) {
  EXPECT_EQ(ApprovalSubtitle("Bash"), "Allow Bash?");
  EXPECT_EQ(ApprovalBody("Run the tests", "Run the tests"), "Run the tests");
  EXPECT_EQ(ApprovalBody("Run the tests", "npm test"), "Run the tests\nnpm test");
  EXPECT_EQ(ApprovalBody("Run the tests\n", ""), "Run the tests");
  EXPECT_EQ(ApprovalBody("", "rm -rf build"), "rm -rf build");
}

CodingInteractionRequest Questions(int count, std::string first_text = "Which database?") {
  CodingInteractionRequest request;
  request.set_description("Claude has questions");
  auto* questions = request.mutable_user_question();
  for (int i = 0; i < count; ++i) {
    auto* q = questions->add_questions();
    q->set_question(i == 0 ? first_text : "Another?");
    q->set_header(i == 0 ? "  Storage " : "");
  }
  if (count > 0) {
    questions->mutable_questions(0)->add_options()->set_label("Postgres");
    questions->mutable_questions(0)->add_options()->set_label("SQLite");
  }
  return request;
}

TEST(NotificationBodies, Questions) {
  EXPECT_EQ(QuestionSubtitle(Questions(1)), "Storage");
  EXPECT_EQ(QuestionBody(Questions(1)), "Which database?\n• Postgres\n• SQLite\nTap to answer.");
  EXPECT_EQ(QuestionBody(Questions(2)),
            "Which database?\n• Postgres\n• SQLite\n+1 more question\nTap to answer.");
  EXPECT_EQ(QuestionBody(Questions(4)),
            "Which database?\n• Postgres\n• SQLite\n+3 more questions\nTap to answer.");
  EXPECT_EQ(QuestionSubtitle(Questions(0)), "Question");
  EXPECT_EQ(QuestionBody(Questions(0)), "Claude has questions\nTap to answer.");

  auto no_header = Questions(1);
  no_header.mutable_user_question()->mutable_questions(0)->set_header(" ");
  EXPECT_EQ(QuestionSubtitle(no_header), "Question");

  // A long question is cut before the last line is added, so the last line always shows and the
  // whole fits the coding body limit untouched.
  const std::string body = QuestionBody(Questions(1, std::string(400, 'q')));
  EXPECT_EQ(body, std::string(284, 'q') + "…\nTap to answer.");
  EXPECT_EQ(CutCodingBody(body), body);
}

TEST(NotificationBodies, WorkflowTexts) {
  EXPECT_EQ(StepInputBody("  Upload the contract ", "Review"), "Upload the contract");
  EXPECT_EQ(StepInputBody(" ", "Review \"draft\""),
            "The step \"Review \\\"draft\\\"\" needs your input");
  EXPECT_EQ(SessionCompletedBody("Triage", "Inbox zero"), "Triage completed Inbox zero");
  const std::vector<std::string> texts = {"first", "  done  ", " \n "};
  EXPECT_EQ(TurnCompletedBody(texts), "done");
  EXPECT_EQ(TurnCompletedBody({}), "");
}

TEST(NotificationKinds, WorkflowWaits) {
  using routines::v1::ROUTINE_MODE_ORCHESTRATE;
  using routines::v1::ROUTINE_MODE_REPLY;
  using routines::v1::ROUTINE_MODE_UNSPECIFIED;
  const std::nullopt_t none = std::nullopt;
  const struct {
    NeedUserFeedbackType type;
    std::optional<routines::v1::RoutineMode> routine;
    std::optional<SessionNotificationKind> want;
  } cases[] = {
      {NEED_USER_FEEDBACK_TYPE_VIRIR_ASK, none, SESSION_NOTIFICATION_KIND_NEED_INPUT},
      {NEED_USER_FEEDBACK_TYPE_VIRIR_ASK, ROUTINE_MODE_REPLY,
       SESSION_NOTIFICATION_KIND_ROUTINE_BLOCKED},
      {NEED_USER_FEEDBACK_TYPE_VIRIR_CONVERSATION, none,
       SESSION_NOTIFICATION_KIND_CONVERSATION_TURN},
      {NEED_USER_FEEDBACK_TYPE_VIRIR_CONVERSATION, ROUTINE_MODE_REPLY,
       SESSION_NOTIFICATION_KIND_CONVERSATION_TURN},
      {NEED_USER_FEEDBACK_TYPE_VIRIR_CONVERSATION, ROUTINE_MODE_ORCHESTRATE, none},
      {NEED_USER_FEEDBACK_TYPE_STEP_START, none, none},
      {NEED_USER_FEEDBACK_TYPE_STEP_START, ROUTINE_MODE_UNSPECIFIED,
       SESSION_NOTIFICATION_KIND_ROUTINE_BLOCKED},
      {NEED_USER_FEEDBACK_TYPE_UNSPECIFIED, ROUTINE_MODE_REPLY,
       SESSION_NOTIFICATION_KIND_NEED_INPUT},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WorkflowWaitNotificationKind(c.type, c.routine), c.want)
        << c.type << " in routine " << c.routine.value_or(routines::v1::RoutineMode(-1));
  }
}

TEST(NotificationKinds, CodingStatusChanges) {
  const struct {
    CodingThreadStatus from, to;
    bool message;
    std::optional<SessionNotificationKind> want;
  } cases[] = {
      {CODING_THREAD_STATUS_RUNNING, CODING_THREAD_STATUS_IDLE, false,
       SESSION_NOTIFICATION_KIND_TURN_COMPLETED},
      {CODING_THREAD_STATUS_WAITING_FOR_INPUT, CODING_THREAD_STATUS_IDLE, true,
       SESSION_NOTIFICATION_KIND_SESSION_ERROR},
      {CODING_THREAD_STATUS_STARTING, CODING_THREAD_STATUS_IDLE, false, std::nullopt},
      {CODING_THREAD_STATUS_IDLE, CODING_THREAD_STATUS_IDLE, false, std::nullopt},
      {CODING_THREAD_STATUS_STARTING, CODING_THREAD_STATUS_ERROR, false,
       SESSION_NOTIFICATION_KIND_SESSION_ERROR},
      {CODING_THREAD_STATUS_ERROR, CODING_THREAD_STATUS_ERROR, true, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodingStatusNotificationKind(c.from, c.to, c.message), c.want)
        << c.from << " -> " << c.to;
  }
}

TEST(Notifications, PreparedByTheRaisingAgent) {
  SessionNotification raised;
  raised.set_id("caller-id");
  raised.set_title("\x1b[1mCodex\x1b[0m | app");
  raised.set_body("\x1b[31mtests failed\x1b[0m");
  raised.set_virir_channel_user_id("someone-else");
  google::protobuf::Timestamp now;
  now.set_seconds(1700000000);
  const auto sent = PrepareNotification(raised, "01JNOTE", "01JAGENT", now);
  EXPECT_EQ(sent.id(), "01JNOTE");
  EXPECT_EQ(sent.title(), "Codex | app");
  EXPECT_EQ(sent.body(), "tests failed");
  EXPECT_EQ(sent.virir_channel_user_id(), "01JAGENT");
  EXPECT_EQ(sent.created_at().seconds(), 1700000000);
}

TEST(Notifications, SealedPushKeepsKindSessionIdAndTarget) {
  SessionNotification note;
  note.set_id("01JNOTE");
  note.set_kind(SESSION_NOTIFICATION_KIND_ROUTINE_BLOCKED);
  note.mutable_session()->set_history_id("01JHISTWXYZ");
  note.set_title("Secret plan | WXYZ");
  note.set_subtitle("secret");
  note.set_body("The step needs the contract with ACME");
  note.mutable_workflow_input()->set_step_id("step-2");
  const auto pushed = SealedPushCopy(note);
  EXPECT_EQ(pushed.title(), "Encrypted session | WXYZ");
  EXPECT_EQ(pushed.subtitle(), "");
  EXPECT_EQ(pushed.body(), "Waiting for your input");
  EXPECT_EQ(pushed.id(), "01JNOTE");
  EXPECT_EQ(pushed.kind(), SESSION_NOTIFICATION_KIND_ROUTINE_BLOCKED);
  EXPECT_EQ(pushed.workflow_input().step_id(), "step-2");
  EXPECT_EQ(pushed.session().history_id(), "01JHISTWXYZ");

  EXPECT_EQ(SealedNotificationBody(SESSION_NOTIFICATION_KIND_UNSPECIFIED), "Has an update");
  EXPECT_EQ(SealedNotificationBody(static_cast<SessionNotificationKind>(40)), "Has an update");
}

TEST(Notifications, SealedTextsReplaceTitleSubtitleAndBody) {
  SessionNotification notification;
  notification.set_id("N1");
  notification.set_kind(pubsub::v1::SESSION_NOTIFICATION_KIND_ROUTINE_BLOCKED);
  notification.mutable_session()->set_history_id("01JB8Z5N4W3X2Y1V0T9S8R7Q6P");
  notification.set_title("Deploy | Q6P");
  notification.set_subtitle("Allow Bash?");
  notification.set_body("Which database should I migrate?");
  notification.mutable_workflow_input()->set_step_id("S1");

  const SessionNotification pushed = SealedPushCopy(notification);
  EXPECT_EQ(pushed.title(), "Encrypted session | 7Q6P");
  EXPECT_EQ(pushed.subtitle(), "");
  EXPECT_EQ(pushed.body(), "Waiting for your input");
  EXPECT_EQ(pushed.id(), "N1");
  EXPECT_EQ(pushed.kind(), notification.kind());
  EXPECT_EQ(pushed.workflow_input().step_id(), "S1");
  EXPECT_EQ(pushed.session().history_id(), notification.session().history_id());

  struct TitleCase {
    const char* history_id;
    const char* title;
  } titles[] = {
      {"abc", "Encrypted session | abc"},
      {"", "Encrypted session"},
      {"xx  ", "Encrypted session | xx"},
      {"01JB\u00e9\u00e8\u00ea\u00eb", "Encrypted session | \u00e9\u00e8\u00ea\u00eb"},
  };
  for (const TitleCase& c : titles) {
    notification.mutable_session()->set_history_id(c.history_id);
    EXPECT_EQ(SealedPushCopy(notification).title(), c.title) << c.history_id;
  }
}

TEST(Notifications, SealedBodiesByKind) {
  const std::pair<SessionNotificationKind, const char*> bodies[] = {
      {pubsub::v1::SESSION_NOTIFICATION_KIND_TOOL_APPROVAL, "Waiting for your approval"},
      {pubsub::v1::SESSION_NOTIFICATION_KIND_USER_QUESTION, "Asked you a question"},
      {pubsub::v1::SESSION_NOTIFICATION_KIND_NEED_INPUT, "Waiting for your input"},
      {pubsub::v1::SESSION_NOTIFICATION_KIND_TURN_COMPLETED, "Finished its turn"},
      {pubsub::v1::SESSION_NOTIFICATION_KIND_SESSION_COMPLETED, "Session completed"},
      {pubsub::v1::SESSION_NOTIFICATION_KIND_SESSION_ERROR, "Stopped with an error"},
      {pubsub::v1::SESSION_NOTIFICATION_KIND_CONVERSATION_TURN,
       "Replied and waits for your next message"},
      {pubsub::v1::SESSION_NOTIFICATION_KIND_ROUTINE_BLOCKED, "Waiting for your input"},
      {pubsub::v1::SESSION_NOTIFICATION_KIND_UNSPECIFIED, "Has an update"},
      {static_cast<SessionNotificationKind>(42), "Has an update"},
  };
  for (const auto& [kind, body] : bodies) EXPECT_EQ(SealedNotificationBody(kind), body) << kind;
}

TEST(Notifications, ForegroundAndViewers) {
  const auto member = [](std::string id, DeviceType type, std::string viewing) {
    KnownMember m;
    m.id = std::move(id);
    m.device_type = type;
    m.status = CHANNEL_USER_STATUS_ONLINE;
    m.viewing_history_id = std::move(viewing);
    return m;
  };
  const KnownMember viewer = member("mac", DEVICE_TYPE_WORKSTATION, "h1");
  const KnownMember agent = member("agent", DEVICE_TYPE_VIRIR, "h1");
  const KnownMember cli = member("cli", DEVICE_TYPE_UNSPECIFIED, "");

  std::vector<KnownMember> members = {viewer, agent, cli};
  EXPECT_TRUE(SomeoneViewsSession(members, "h1"));
  EXPECT_FALSE(SomeoneViewsSession(members, "h2"));
  EXPECT_FALSE(SomeoneViewsSession(members, ""));
  EXPECT_EQ(ForegroundInstallationIds(members), (std::vector<std::string>{"mac", "cli"}));

  // The same member away neither suppresses the push nor is in the foreground.
  members[0].status = CHANNEL_USER_STATUS_AWAY;
  EXPECT_FALSE(SomeoneViewsSession(members, "h1"));
  EXPECT_EQ(ForegroundInstallationIds(members), (std::vector<std::string>{"cli"}));
}

TEST(Notifications, DireriKeepsAndAlwaysShows) {
  EXPECT_TRUE(AwaitsResponse(SESSION_NOTIFICATION_KIND_CONVERSATION_TURN));
  EXPECT_FALSE(AwaitsResponse(SESSION_NOTIFICATION_KIND_TURN_COMPLETED));
  EXPECT_TRUE(ShownRegardlessOfPreferences(SESSION_NOTIFICATION_KIND_ROUTINE_BLOCKED));
  EXPECT_FALSE(ShownRegardlessOfPreferences(SESSION_NOTIFICATION_KIND_NEED_INPUT));
  EXPECT_EQ(NotificationPushFailed(SendNotificationError("deadline exceeded")),
            "Session notification push failed: failed to send session notification: deadline "
            "exceeded");
  EXPECT_EQ(NotificationResolveFailed(ResolveNotificationsError("unavailable")),
            "Session notification resolve failed: failed to resolve session notifications: "
            "unavailable");
}

TEST(StripAnsi, RemovesEscapesAndKeepsText) {
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"\x1b[1;31mred\x1b[0m plain", "red plain"},
      {"\x1b[38;5;208morange\x1b[m", "orange"},
      {"\x1b]0;window title\a"
       "after",
       "after"},
      {"\x1b]8;;https://x.test\x1b\\link\x1b]8;;\x1b\\", "link"},
      {"\x1b(Bascii", "ascii"},
      {"keep \x1b] unterminated", "keep  unterminated"},
      {"trailing\x1b", "trailing"},
      {"\x1b[12", ""},
      {"\x1b[1\nnext", "\nnext"},
      {"café ✓", "café ✓"},
  };
  for (const auto& c : cases) EXPECT_EQ(StripAnsi(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace rules::live
