#include "virir/internal/voice/inflight.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/clock.h"
#include "base/context.h"

namespace voice {
namespace {

TEST(InflightTest, CancelOnlyByTheRequester) {
  Inflight inflight;
  auto started = inflight.Start(base::Context(), "r1", "phone");
  EXPECT_FALSE(inflight.Cancel("r1", "laptop"));
  EXPECT_FALSE(inflight.Cancel("r2", "phone"));
  EXPECT_FALSE(started.context.Done());
  EXPECT_TRUE(inflight.Cancel("r1", "phone"));
  ASSERT_TRUE(started.context.Err().has_value());
  EXPECT_TRUE(started.context.Err()->Is(base::kCanceled));
  EXPECT_FALSE(inflight.Cancel("r1", "phone"));  // forgotten
  started.done();
  EXPECT_EQ(inflight.size(), 0u);
}

TEST(InflightTest, DoneOfAReplacedTransformKeepsTheNewEntry) {
  Inflight inflight;
  auto first = inflight.Start(base::Context(), "r1", "phone");
  auto second = inflight.Start(base::Context(), "r1", "phone");
  first.done();
  EXPECT_TRUE(first.context.Done());
  EXPECT_EQ(inflight.size(), 1u);
  EXPECT_TRUE(inflight.Cancel("r1", "phone"));
  EXPECT_TRUE(second.context.Done());
  second.done();
  second.done();  // a second call does nothing
}

TEST(InflightTest, EmptyRequestIdIsNotRegistered) {
  Inflight inflight;
  auto started = inflight.Start(base::Context(), "", "phone");
  EXPECT_EQ(inflight.size(), 0u);
  EXPECT_FALSE(inflight.Cancel("", "phone"));
  started.done();
  EXPECT_TRUE(started.context.Done());
}

TEST(InflightTest, TransformContextEndsAfterItsLimit) {
  // 25 s of the scaled clock pass in 25 ms.
  base::Context parent(std::make_shared<base::ScaledClock>(1000.0));
  Inflight inflight;
  auto started = inflight.Start(parent, "r1", "phone");
  ASSERT_TRUE(started.context.deadline().has_value());
  EXPECT_FALSE(started.context.SleepFor(std::chrono::seconds(26)));
  ASSERT_TRUE(started.context.Err().has_value());
  EXPECT_TRUE(started.context.Err()->Is(base::kDeadlineExceeded));
  started.done();
}

}  // namespace
}  // namespace voice
