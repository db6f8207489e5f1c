#include "virir/core/ulid/ulid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "schemas/rules/ids/ulid.h"

namespace {

TEST(UlidTest, IdsSortInTheOrderTheyWereMade) {
  // Thousands of ids in a row share milliseconds; each must still sort after the previous.
  std::string previous = core::ulid::Generate();
  for (int i = 0; i < 5000; ++i) {
    const std::string next = core::ulid::Generate();
    ASSERT_EQ(next.size(), 26u);
    ASSERT_TRUE(rules::ids::IsUlid(next)) << next;
    ASSERT_LT(previous, next);
    previous = next;
  }
}

TEST(UlidTest, ThreadsShareOneIncreasingSource) {
  constexpr int kThreads = 4;
  constexpr int kEach = 1000;
  std::vector<std::vector<std::string>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, t] {
      for (int i = 0; i < kEach; ++i) made[t].push_back(core::ulid::Generate());
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::string> all;
  for (const auto& ids : made) {
    for (size_t i = 1; i < ids.size(); ++i) ASSERT_LT(ids[i - 1], ids[i]);
    all.insert(ids.begin(), ids.end());
  }
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}

}  // namespace
