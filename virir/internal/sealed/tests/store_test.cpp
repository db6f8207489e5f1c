#include "virir/internal/sealed/store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <regex>
#include <set>
#include <string>

namespace sealed {
namespace {

using std::chrono::minutes;
using std::chrono::nanoseconds;

// A clock that moves only when the test moves it.
class ManualClock final : public base::Clock {
 public:
  TimePoint Now() const override { return now_; }
  RealTimePoint RealDeadline(TimePoint t) const override {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(t - now_);
  }
  void Advance(Duration d) { now_ += d; }

 private:
  TimePoint now_{std::chrono::hours(1)};
};

struct Location {
  double latitude = 0;
  std::string locality;
};

class StoreTest : public ::testing::Test {
 protected:
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  Store store_{clock_};
};

TEST_F(StoreTest, HandlesArePrefixedBase32AndDistinct) {
  const std::regex form("loc_[A-Z2-7]{4}");
  std::set<std::string> handles;
  for (int i = 0; i < 20; ++i) {
    auto handle = store_.Put("loc", Location{52.5, "Berlin"}, minutes(30));
    ASSERT_TRUE(handle.has_value()) << handle.error().message();
    EXPECT_TRUE(std::regex_match(*handle, form)) << *handle;
    handles.insert(*handle);
  }
  EXPECT_EQ(handles.size(), 20u);
}

TEST(StoreDrawTest, DrawsAgainWhileTheHandleIsTaken) {
  // The first two draws give the same bytes; the second Put must draw a third time.
  std::deque<std::uint8_t> script = {0, 1, 2, 3, 0, 1, 2, 3, 31, 30, 29, 28};
  Store store(std::make_shared<ManualClock>(), [&](std::span<std::uint8_t> out) {
    for (auto& byte : out) {
      byte = script.front();
      script.pop_front();
    }
    return true;
  });
  auto first = store.Put("loc", 1, minutes(1));
  auto second = store.Put("loc", 2, minutes(1));
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(*first, "loc_ABCD");
  EXPECT_EQ(*second, "loc_7654");
  EXPECT_TRUE(script.empty());
  EXPECT_EQ(Resolve<int>(store, "loc_ABCD").value_or(0), 1);
  EXPECT_EQ(Resolve<int>(store, "loc_7654").value_or(0), 2);
}

TEST(StoreDrawTest, AFailingRandomSourceFailsThePut) {
  Store store(std::make_shared<ManualClock>(), [](std::span<std::uint8_t>) { return false; });
  auto handle = store.Put("loc", 1, minutes(1));
  ASSERT_FALSE(handle.has_value());
  EXPECT_EQ(handle.error().message(), "draw a handle: the system's random source failed");
}

TEST_F(StoreTest, ResolvesTrimmedHandlesAnyNumberOfTimes) {
  auto handle = store_.Put("loc", Location{52.5, "Berlin"}, minutes(30));
  ASSERT_TRUE(handle.has_value());
  for (const std::string& given : {*handle, "  " + *handle + "\n", "\t" + *handle + " \r\n"}) {
    auto value = Resolve<Location>(store_, given);
    ASSERT_TRUE(value.has_value()) << value.error().message();
    EXPECT_EQ(value->locality, "Berlin");
  }
}

TEST_F(StoreTest, ExpiresAfterItsTimeToLiveWhetherOrNotAPutPurgedIt) {
  auto kept = store_.Put("loc", Location{1, "Kept"}, minutes(30));
  auto purged = store_.Put("loc", Location{2, "Purged"}, minutes(30));
  ASSERT_TRUE(kept.has_value() && purged.has_value());

  clock_->Advance(minutes(30));  // exactly at the expiry: still there
  EXPECT_TRUE(Resolve<Location>(store_, *kept).has_value());
  ASSERT_TRUE(store_.Put("other", 0, minutes(1)).has_value());  // purges nothing yet
  EXPECT_TRUE(store_.Lookup(*purged).has_value());

  clock_->Advance(nanoseconds(1));
  ASSERT_TRUE(store_.Put("other", 0, minutes(1)).has_value());  // purges both
  EXPECT_FALSE(store_.Lookup(*purged).has_value());
  for (const std::string& handle : {*kept, *purged}) {
    auto value = Resolve<Location>(store_, handle);
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(value.error().message(), "`" + handle + "` is unknown or expired");
  }

  // Without a Put in between the expired entry is still in the map, and still not resolved.
  auto late = store_.Put("loc", Location{3, "Late"}, minutes(1));
  ASSERT_TRUE(late.has_value());
  clock_->Advance(minutes(2));
  EXPECT_TRUE(store_.Lookup(*late).has_value());
  auto value = Resolve<Location>(store_, " " + *late);
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error().message(), "`" + *late + "` is unknown or expired");
}

TEST_F(StoreTest, UnknownHandleAndOtherTypes) {
  auto unknown = Resolve<Location>(store_, " loc_AAAA \n");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().message(), "`loc_AAAA` is unknown or expired");

  auto handle = store_.Put("loc", Location{52.5, "Berlin"}, minutes(30));
  ASSERT_TRUE(handle.has_value());
  auto wrong = Resolve<std::string>(store_, *handle);
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().message(), "`" + *handle + "` holds a different kind of value");
  // A pointer to the value is another type too.
  EXPECT_FALSE(Resolve<const Location*>(store_, *handle).has_value());
  // The entry is left as it was.
  auto right = Resolve<Location>(store_, *handle);
  ASSERT_TRUE(right.has_value());
  EXPECT_EQ(right->locality, "Berlin");
}

}  // namespace
}  // namespace sealed
