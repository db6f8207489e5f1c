#include "schemas/rules/sealing/notification_sealing.h"

#include <gtest/gtest.h>

namespace rules::sealing {
namespace {

TEST(NotificationSealingTest, WhenToUseSealedTexts) {
  EXPECT_TRUE(PushCarriesSealedTexts(SealingState::Sealed()));
  EXPECT_TRUE(PushCarriesSealedTexts(SealingState::Unknown("timeout")));
  EXPECT_FALSE(PushCarriesSealedTexts(SealingState::Clear()));
}

}  // namespace
}  // namespace rules::sealing
