#include "schemas/rules/ids/ulid.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "schemas/rules/ids/tests/deterministic_random.h"

namespace rules::ids {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// 2016-07-30 23:54:10.259 UTC, which a ULID writes as "01ARZ3NDEK".
const auto kJuly2016 = std::chrono::sys_days(std::chrono::year(2016) / 7 / 30) +
                       std::chrono::hours(23) + std::chrono::minutes(54) +
                       std::chrono::seconds(10) + milliseconds(259);

// A clock that reads `*now`.
Clock ClockAt(const std::shared_ptr<system_clock::time_point>& now) {
  return [now] { return *now; };
}

TEST(Ulid, EncodesTimeAndEntropyInTheCanonicalText) {
  struct Case {
    std::uint64_t milliseconds;
    std::uint8_t entropy_byte;
    std::string_view text;
  };
  const Case cases[] = {
      {0, 0x00, "00000000000000000000000000"},
      {Ulid::kMaxMilliseconds, 0xff, "7ZZZZZZZZZZZZZZZZZZZZZZZZZ"},
      {1469922850259, 0x00, "01ARZ3NDEK0000000000000000"},
      {1, 0x00, "00000000010000000000000000"},
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, 10> entropy;
    entropy.fill(c.entropy_byte);
    const Ulid ulid = Ulid::FromParts(c.milliseconds, entropy);
    EXPECT_EQ(ulid.ToString(), c.text);
    EXPECT_EQ(ulid.milliseconds(), c.milliseconds);
    auto parsed = ParseUlid(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(*parsed, ulid);
  }
}

TEST(Ulid, ReadsTheTimeOfAUlidText) {
  EXPECT_EQ(TimeOfUlid("01ARZ3NDEKTSV4RRFFQ69G5FAV"), kJuly2016);
  EXPECT_EQ(TimeOfUlid("01arz3ndektsv4rrffq69g5fav"), kJuly2016);
  // The largest time lies far beyond what a nanosecond clock can hold; it must not overflow.
  EXPECT_EQ(TimeOfUlid("7ZZZZZZZZZZZZZZZZZZZZZZZZZ")->time_since_epoch(),
            milliseconds(Ulid::kMaxMilliseconds));
  EXPECT_EQ(TimeOfUlid("0f3c2a9e-5b1d-4c8e-9a7f-2d6b8e1c4a30"), std::nullopt);
  EXPECT_EQ(TimeOfUlid(""), std::nullopt);
}

TEST(Ulid, RefusesTextsThatAreNotUlids) {
  const std::string_view bad[] = {
      "01ARZ3NDEKTSV4RRFFQ69G5FA",    // 25 characters
      "01ARZ3NDEKTSV4RRFFQ69G5FAVX",  // 27
      "01ARZ3NDEKTSV4RRFFQ69G5FAI",   // I, L, O and U are not digits
      "01ARZ3NDEKTSV4RRFFQ69G5FAL",   //
      "01ARZ3NDEKTSV4RRFFQ69G5FAO",   //
      "01ARZ3NDEKTSV4RRFFQ69G5FAU",   //
      "81ARZ3NDEKTSV4RRFFQ69G5FAV",   // more than 128 bits
      "01ARZ3NDEK TSV4RRFFQ69G5FA",   //
      "01ARZ3NDEK-TSV4RRFFQ69G5FA",   //
  };
  for (std::string_view text : bad) EXPECT_FALSE(IsUlid(text)) << text;
  EXPECT_FALSE(IsUlid(std::string_view("01ARZ3NDEKTSV4RRFFQ69G5FA\0", 26)));
  EXPECT_FALSE(IsUlid("01ARZ3NDEKTSV4RRFFQ69G5F\xc3\xa9"));

  EXPECT_EQ(ParseUlid("short").error().message(), "invalid ULID: 5 characters, want 26");
  EXPECT_EQ(ParseUlid("01ARZ3NDEKTSV4RRFFQ69G5FAU").error().message(),
            "invalid ULID \"01ARZ3NDEKTSV4RRFFQ69G5FAU\": \"U\" is not a base-32 digit");
  EXPECT_EQ(ParseUlid("81ARZ3NDEKTSV4RRFFQ69G5FAV").error().message(),
            "invalid ULID \"81ARZ3NDEKTSV4RRFFQ69G5FAV\": larger than 128 bits");
}

TEST(UlidGenerator, WritesTheClockTimeThenRandomDigits) {
  auto now = std::make_shared<system_clock::time_point>(kJuly2016 + std::chrono::microseconds(7));
  UlidGenerator generator(ClockAt(now), testing::SeededRandom(1));
  const std::string text = generator.NextText();
  ASSERT_EQ(text.size(), kUlidLength);
  EXPECT_THAT(text, StartsWith("01ARZ3NDEK"));
  EXPECT_TRUE(std::all_of(text.begin(), text.end(),
                          [](char c) { return kAlphabet.find(c) != std::string_view::npos; }));
  EXPECT_EQ(TimeOfUlid(text), kJuly2016);

  // A clock before 1970 gives time 0 rather than a wrapped value.
  *now = system_clock::time_point(-std::chrono::hours(1));
  UlidGenerator early(ClockAt(now), testing::SeededRandom(1));
  EXPECT_THAT(early.NextText(), StartsWith("0000000000"));
}

TEST(UlidGenerator, IdsOfOneMillisecondSortInTheOrderTheyWereMade) {
  auto now = std::make_shared<system_clock::time_point>(kJuly2016);
  UlidGenerator generator(ClockAt(now), testing::SeededRandom(2));
  Ulid previous = generator.Next();
  for (int i = 0; i < 1000; ++i) {
    const Ulid next = generator.Next();
    ASSERT_GT(next, previous);
    ASSERT_GT(next.ToString(), previous.ToString());
    EXPECT_EQ(next.milliseconds(), previous.milliseconds());
    previous = next;
  }

  // A clock that steps back still yields larger ids.
  *now -= std::chrono::seconds(5);
  EXPECT_GT(generator.Next(), previous);

  // A new millisecond starts from fresh random bits with the new time.
  *now = kJuly2016 + milliseconds(1);
  UlidGenerator fresh(ClockAt(now), testing::ConstantRandom(0x00));
  EXPECT_EQ(fresh.NextText(), "01ARZ3NDEM0000000000000000");
}

TEST(UlidGenerator, StepsBetweenOneAndTheLargest32BitNumber) {
  auto now = std::make_shared<system_clock::time_point>(kJuly2016);
  // All-zero random bits: the step of zero becomes one.
  UlidGenerator zeros(ClockAt(now), testing::ConstantRandom(0x00));
  EXPECT_EQ(zeros.NextText(), "01ARZ3NDEK0000000000000000");
  EXPECT_EQ(zeros.NextText(), "01ARZ3NDEK0000000000000001");
  EXPECT_EQ(zeros.NextText(), "01ARZ3NDEK0000000000000002");

  // All-one random bits: the entropy is full, so the step carries into the time and the order
  // still holds.
  UlidGenerator ones(ClockAt(now), testing::ConstantRandom(0xff));
  const Ulid first = ones.Next();
  EXPECT_EQ(first.ToString(), "01ARZ3NDEKZZZZZZZZZZZZZZZZ");
  const Ulid second = ones.Next();
  EXPECT_GT(second, first);
  EXPECT_EQ(second.milliseconds(), first.milliseconds() + 1);
  EXPECT_EQ(second.ToString(), "01ARZ3NDEM0000000003ZZZZZY");
}

TEST(UlidGenerator, ManyDrawsAreDistinctAndOrdered) {
  auto now = std::make_shared<system_clock::time_point>(kJuly2016);
  UlidGenerator generator(ClockAt(now), testing::SeededRandom(3));
  std::vector<std::string> texts;
  for (int i = 0; i < 100000; ++i) {
    if (i % 7 == 0) *now += milliseconds(1);
    texts.push_back(generator.NextText());
  }
  EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end()));
  EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), texts.size());
}

TEST(UlidGenerator, ThreadsSharingOneGeneratorGetDistinctIncreasingIds) {
  auto now = std::make_shared<system_clock::time_point>(kJuly2016);
  UlidGenerator generator(ClockAt(now), testing::SeededRandom(4));
  std::vector<std::vector<Ulid>> drawn(4);
  std::vector<std::thread> threads;
  for (auto& mine : drawn) {
    threads.emplace_back([&generator, &mine] {
      for (int i = 0; i < 2000; ++i) mine.push_back(generator.Next());
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<Ulid> all;
  for (const auto& mine : drawn) {
    EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end()));
    all.insert(mine.begin(), mine.end());
  }
  EXPECT_EQ(all.size(), 4u * 2000u);
}

TEST(NewUlid, MakesIncreasingUlidTexts) {
  const std::string first = NewUlid();
  const std::string second = NewUlid();
  EXPECT_TRUE(IsUlid(first)) << first;
  EXPECT_GT(second, first);
}

}  // namespace
}  // namespace rules::ids
