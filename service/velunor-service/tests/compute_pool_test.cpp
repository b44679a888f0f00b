#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "recognition/compute_pool.hpp"

namespace velunor::service::recognition {
namespace {

TEST(ComputePool, RunsEveryPartOnceForCallersAtOnceAndReturnsWhenTheirOwnAreDone) {
  // Two sessions' transcriptions split their work over the same threads:
  // each caller's parts all run, once each, before its call returns, however
  // the threads interleave the two.
  const ComputePool pool(4);
  constexpr std::size_t kParts = 257;
  constexpr int kRounds = 200;
  const auto caller = [&](std::vector<int>& counts, bool& complete) {
    complete = true;
    for (int round = 0; round < kRounds; ++round) {
      std::vector<std::atomic<int>> ran(kParts);
      pool.run(kParts, [&](std::size_t part) { ran[part].fetch_add(1, std::memory_order_relaxed); });
      for (std::size_t part = 0; part < kParts; ++part) {
        const int times = ran[part].load(std::memory_order_relaxed);
        counts[part] += times;
        if (times != 1) complete = false;
      }
    }
  };
  std::vector<int> first(kParts, 0), second(kParts, 0);
  bool first_complete = false, second_complete = false;
  std::thread other([&] { caller(second, second_complete); });
  caller(first, first_complete);
  other.join();
  EXPECT_TRUE(first_complete);
  EXPECT_TRUE(second_complete);
  EXPECT_EQ(first, std::vector<int>(kParts, kRounds));
  EXPECT_EQ(second, std::vector<int>(kParts, kRounds));
}

TEST(ComputePool, SharesThePartsOutAndAPoolOfOneRunsThemOnTheCaller) {
  const ComputePool single(1);
  EXPECT_EQ(single.threads(), 1);
  std::set<std::thread::id> ran_on;
  single.run(16, [&](std::size_t) { ran_on.insert(std::this_thread::get_id()); });
  EXPECT_EQ(ran_on, std::set<std::thread::id>{std::this_thread::get_id()});

  // With four threads, a part that waits until another thread has run one
  // shows the work is shared: the parts finish only because a second thread
  // took some of them.
  const ComputePool four(4);
  EXPECT_EQ(four.threads(), 4);
  std::atomic<int> started{0};
  four.run(2, [&](std::size_t) {
    started.fetch_add(1);
    while (started.load() < 2) std::this_thread::yield();
  });
  EXPECT_EQ(started.load(), 2);
  four.run(0, [](std::size_t) { FAIL() << "no part to run"; });
}

}  // namespace
}  // namespace velunor::service::recognition
