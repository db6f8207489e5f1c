#include "schemas/rules/coding/thread_identity.h"

#include <gtest/gtest.h>

#include <string>

namespace rules::coding {
namespace {

using common::v1::CODING_ENGINE_CLAUDE_CODE;
using common::v1::CODING_ENGINE_CODEX;
using common::v1::CODING_ENGINE_UNSPECIFIED;

TEST(SessionName, LengthCountsAfterCollapsingWhiteSpace) {
  const std::string forty(40, 'n');
  EXPECT_EQ(
      NormalizeSessionName("  " + forty.substr(0, 20) + " \t\n " + forty.substr(20, 19) + "  ")
          .value(),
      forty.substr(0, 20) + " " + forty.substr(20, 19));
  EXPECT_EQ(NormalizeSessionName(forty).value(), forty);
  EXPECT_EQ(NormalizeSessionName(forty + "x").error().message(),
            "session names are at most 40 characters");
  // Forty accented letters are forty characters, not eighty.
  std::string accented;
  for (int i = 0; i < 40; ++i) accented += "\u00E9";
  EXPECT_TRUE(NormalizeSessionName(accented));
  EXPECT_EQ(NormalizeSessionName(" \t ").value(), "");
}

CodingSessionIdentity Identity(common::v1::CodingEngine engine, std::string id, std::string path) {
  CodingSessionIdentity identity;
  identity.set_engine(engine);
  identity.set_native_session_id(std::move(id));
  identity.set_workstation_id("01J0WORKSTATION");
  identity.set_repo_path(std::move(path));
  return identity;
}

TEST(ResumeIdentity, Checks) {
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const auto stored = Identity(CODING_ENGINE_CLAUDE_CODE, id, "/Users/a/repo");
  EXPECT_TRUE(CheckResumeIdentity(stored, stored));
  // Spelling differences of the same UUID, the same folder and "unset runs Claude Code" match.
  std::string upper = id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(
      CheckResumeIdentity(stored, Identity(CODING_ENGINE_UNSPECIFIED, upper, "/Users/a/./repo/")));

  EXPECT_EQ(
      CheckResumeIdentity(Identity(CODING_ENGINE_CLAUDE_CODE, "", "/r"), stored).error().message(),
      "resume requires native session ID");
  EXPECT_EQ(CheckResumeIdentity(Identity(CODING_ENGINE_CLAUDE_CODE, "abc", "/r"), stored)
                .error()
                .message(),
            "invalid native session ID: invalid UUID length: 3");
  EXPECT_EQ(
      CheckResumeIdentity(
          Identity(CODING_ENGINE_CLAUDE_CODE, "0f8fad5b-d9cb-469f-a165-70867728950g", "/r"), stored)
          .error()
          .message(),
      "invalid native session ID: invalid UUID format");

  const char* kMismatch = "resume identity does not match stored session";
  EXPECT_EQ(CheckResumeIdentity(stored, Identity(CODING_ENGINE_CODEX, id, "/Users/a/repo"))
                .error()
                .message(),
            kMismatch);
  EXPECT_EQ(CheckResumeIdentity(stored, Identity(CODING_ENGINE_CLAUDE_CODE, id, "/Users/a/other"))
                .error()
                .message(),
            kMismatch);
  auto elsewhere = stored;
  elsewhere.set_workstation_id("01J0OTHER");
  EXPECT_EQ(CheckResumeIdentity(stored, elsewhere).error().message(), kMismatch);
}

}  // namespace
}  // namespace rules::coding
