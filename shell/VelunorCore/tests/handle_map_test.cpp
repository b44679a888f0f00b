// The shell's handle tables and the callback slots over them.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "VelunorCore/generated/sample_converters.hpp"
#include "test_buffers.hpp"

namespace VelunorCore {
namespace {

using Kind = BoundaryInternalError::Kind;

Kind staleKind(auto&& operation) {
  try {
    operation();
  } catch (const BoundaryInternalError& error) {
    return error.kind();
  }
  return Kind::unexpectedNullPointer;
}

TEST(BoundaryHandleMap, IssuesOddHandlesAndClonesKeepTheOriginal) {
  BoundaryHandleMap<std::shared_ptr<int>> map;
  auto value = std::make_shared<int>(7);
  EXPECT_EQ(map.insert(value), 1u);
  EXPECT_EQ(map.insert(value), 3u);
  EXPECT_EQ(map.clone(1), 5u);
  EXPECT_EQ(*map.get(1), 7);
  EXPECT_EQ(map.remove(5), value);
  EXPECT_EQ(staleKind([&] { (void)map.remove(5); }), Kind::unexpectedStaleHandle) << "lifting one handle twice";
  EXPECT_EQ(staleKind([&] { (void)map.get(9); }), Kind::unexpectedStaleHandle);
  EXPECT_EQ(staleKind([&] { (void)map.clone(9); }), Kind::unexpectedStaleHandle);
  EXPECT_EQ(map.size(), 2u) << "a stale handle changes nothing";
}

TEST(BoundaryHandleMapDeathTest, TheCounterNeverWraps) {
  BoundaryHandleMap<int> map(18446744073709551613ull);
  EXPECT_EQ(map.insert(1), 18446744073709551613ull);
  EXPECT_DEATH((void)map.insert(2), "handle counter is exhausted");
}

TEST(CallbackSlots, FreeIgnoresUnknownHandlesAndCloneStopsOnThem) {
  BoundaryHandleMap<std::shared_ptr<int>> map;
  const auto handle = map.insert(std::make_shared<int>(1));
  slotFree(map, 77);
  EXPECT_EQ(map.size(), 1u);
  const auto twin = slotClone(map, handle, "SampleObserver");
  slotFree(map, handle);
  slotFree(map, handle);
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(*map.get(twin), 1);
  EXPECT_DEATH((void)slotClone(map, 99, "SampleObserver"), "SampleObserver: handle 99 is missing");
}

TEST(CallbackSlots, MethodFailuresBecomeStatuses) {
  BoundaryHandleMap<std::shared_ptr<int>> map;
  // A stale handle: code 2, nothing written, the table unchanged.
  auto status = CoreCallStatus{0, {0, 0, nullptr}};
  std::int8_t result = 5;
  callbackSlot(&status, [&] {
    (void)map.get(3);
    result = 1;
  });
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(result, 5);
  const auto message = testing::taken(status.error_buf);
  EXPECT_EQ(std::string(message.begin(), message.end()), "The object in the handle map has been dropped already");

  // Another error than the declared one: code 2 as well.
  status = CoreCallStatus{0, {0, 0, nullptr}};
  callbackSlot(&status, []() -> std::expected<void, Failure> { throw std::runtime_error("other"); });
  EXPECT_EQ(status.code, 2);
  (void)testing::taken(status.error_buf);

  // The declared error: code 1 with the error written.
  status = CoreCallStatus{0, {0, 0, nullptr}};
  callbackSlot(&status, []() -> std::expected<void, Failure> { return std::unexpected(Failure{Failure::refused{}}); });
  EXPECT_EQ(status.code, 1);
  EXPECT_EQ(testing::taken(status.error_buf), (testing::Bytes{0, 0, 0, 3}));

  // Success leaves the status as the core passed it.
  status = CoreCallStatus{0, {0, 0, nullptr}};
  callbackSlot(&status, [&] { result = lowerBool(true); });
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(result, 1);
}

TEST(BoundaryHandleMap, ConcurrentInsertsAndRemovesIssueDistinctHandles) {
  BoundaryHandleMap<int> map;
  std::vector<std::thread> threads;
  std::vector<std::vector<std::uint64_t>> issued(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) issued[t].push_back(map.insert(i));
      for (auto handle : issued[t]) (void)map.remove(handle);
    });
  }
  for (auto& thread : threads) thread.join();
  std::vector<std::uint64_t> all;
  for (auto& handles : issued) all.insert(all.end(), handles.begin(), handles.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_EQ(map.size(), 0u);
}

}  // namespace
}  // namespace VelunorCore
