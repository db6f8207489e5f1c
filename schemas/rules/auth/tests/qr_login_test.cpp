#include "schemas/rules/auth/qr_login.h"

#include <gtest/gtest.h>

#include "schemas/rules/ids/ulid.h"
#include "testkit/bytes.h"

namespace rules::auth {
namespace {

using namespace std::chrono_literals;

TEST(QrLogin, NewSessionsHaveATimedCodeAndAHexSecret) {
  const auto now = std::chrono::system_clock::time_point(1'700'000'000'123ms);
  std::uint8_t next = 0;
  const QrSession session = NewQrSession([&] { return now; },
                                         [&](std::span<std::uint8_t> out) {
                                           for (auto& b : out) b = next++;
                                         });
  ASSERT_TRUE(IsQrSessionCode(session.code)) << session.code;
  EXPECT_EQ(session.code.size(), 26u);
  EXPECT_EQ(ids::TimeOfUlid(session.code),
            std::chrono::time_point_cast<std::chrono::milliseconds>(now));
  // The secret comes after the code's 10 bytes of entropy.
  EXPECT_EQ(session.secret, "0a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20212223242526272829");
  EXPECT_TRUE(IsQrSessionSecret(session.secret));
}

TEST(QrLogin, CodesAndSecretsHaveOneForm) {
  EXPECT_TRUE(IsQrSessionCode("01HGW2N7EX0000000000000000"));
  EXPECT_FALSE(IsQrSessionCode("01HGW2N7EX000000000000000"));
  EXPECT_FALSE(IsQrSessionCode("81HGW2N7EX0000000000000000"));
  EXPECT_FALSE(IsQrSessionSecret(std::string(64, 'A')));
  EXPECT_FALSE(IsQrSessionSecret(std::string(63, 'a')));
  EXPECT_TRUE(IsQrSessionSecret(std::string(64, 'f')));
}

TEST(QrLogin, RegistrationAndValidationCarryTheSamePair) {
  const QrSession session{"01HGW2N7EX0000000000000000", std::string(64, 'a')};
  const auto registration = QrSessionRegistration(session);
  const auto validation = QrSessionValidation(session);
  EXPECT_EQ(registration.session_code(), session.code);
  EXPECT_EQ(registration.session_secret(), session.secret);
  EXPECT_EQ(registration.SerializeAsString(), validation.SerializeAsString());
  EXPECT_EQ(testkit::Json(QrSessionValidation({"c", "s"})),
            R"({"sessionCode":"c","sessionSecret":"s"})");
}

TEST(QrLogin, ARefusedSessionIsAnError) {
  ::auth::v1::CreateQRLoginInfoResponse reply;
  auto refused = CheckQrSessionCreated(reply);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Server rejected session creation");
  EXPECT_TRUE(refused.error().Is(kQrSessionRejected));
  reply.set_success(true);
  EXPECT_TRUE(CheckQrSessionCreated(reply));
}

}  // namespace
}  // namespace rules::auth
