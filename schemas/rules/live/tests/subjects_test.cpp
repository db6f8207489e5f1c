#include "schemas/rules/live/subjects.h"

#include <gtest/gtest.h>

namespace rules::live {
namespace {

TEST(Subjects, FormAndRecogniseBothKinds) {
  EXPECT_EQ(AccountSubject("u1").value(), "user.u1.workflows");
  EXPECT_EQ(SessionSubject("u1", "01HX").value(), "user.u1.session.01HX");

  auto account = ParseSubject("user.u1.workflows");
  ASSERT_TRUE(account);
  EXPECT_EQ(account->kind, SubjectKind::kAccount);
  EXPECT_EQ(account->user_id, "u1");

  auto session = ParseSubject("user.u1.session.01HX");
  ASSERT_TRUE(session);
  EXPECT_EQ(session->kind, SubjectKind::kSession);
  EXPECT_EQ(session->history_id, "01HX");
}

TEST(Subjects, IdsThatWouldNameOtherSubjectsAreRefused) {
  // A dot adds tokens, wildcards widen a subscription, white space breaks the protocol line.
  for (const char* id : {"", "a.b", "*", ">", "a b", "a\r\nPUB x", "a\x7f"}) {
    EXPECT_FALSE(AccountSubject(id)) << id;
    EXPECT_FALSE(SessionSubject("u1", id)) << id;
  }
  EXPECT_EQ(SessionSubject("u1", "h.*").error().message(),
            "the history id \"h.*\" cannot be part of a subject");
}

TEST(Subjects, OtherTextsAreNotSessionSubjects) {
  for (const char* subject :
       {"user.u1", "user.u1.workflows.x", "user..workflows", "user.u1.session.",
        "user.u1.session.h.x", "user.*.workflows", "users.u1.workflows", "user.u1.session.>", ""}) {
    EXPECT_FALSE(ParseSubject(subject)) << subject;
  }
}

}  // namespace
}  // namespace rules::live
