#include "velunor/session/execution/ledger.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "velunor/protocol/live/action_result.hpp"

namespace velunor::session::testing {
namespace {

namespace generated = protocol::generated;
using execution::ActionLedger;
using execution::LedgerEntry;
using protocol::runtime::NativeText;

generated::ActionId id(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
  return generated::ActionId::make(NativeText::from_text(text)).value();
}

generated::ActionResult failed_result(int n) {
  return protocol::live::failed_result({id(n), std::nullopt}, generated::ActionFailureReason::executionFailed).value();
}

TEST(ActionLedger, KeepsTheMostRecentIds) {
  ActionLedger ledger;
  for (int n = 1; n <= 129; ++n) {
    ledger.finish(id(n), failed_result(n));
  }
  EXPECT_EQ(ledger.entry(id(1)), std::nullopt);
  EXPECT_EQ(ledger.entry(id(2)), LedgerEntry::finished(failed_result(2)));
  EXPECT_EQ(ledger.entry(id(129)), LedgerEntry::finished(failed_result(129)));
}

TEST(ActionLedger, RecordingAKnownIdDoesNotMoveIt) {
  ActionLedger ledger;
  for (int n = 1; n <= 128; ++n) {
    const auto guard = ledger.locked();
    ledger.record(guard, id(n), LedgerEntry::pending());
  }
  // Re-recording the oldest leaves it the oldest: the next new id pushes it out.
  ledger.finish(id(1), std::nullopt);
  EXPECT_EQ(ledger.entry(id(1)), LedgerEntry::invalidated());
  ledger.finish(id(200), failed_result(200));
  EXPECT_EQ(ledger.entry(id(1)), std::nullopt);
  EXPECT_EQ(ledger.entry(id(2)), LedgerEntry::pending());
}

TEST(ActionLedger, OneOfManyThreadsRecordsAnUnknownId) {
  ActionLedger ledger;
  std::atomic<int> winners = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      const auto guard = ledger.locked();
      if (!ledger.entry(guard, id(7))) {
        ledger.record(guard, id(7), LedgerEntry::pending());
        ++winners;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(winners.load(), 1);
  EXPECT_EQ(ledger.entry(id(7)), LedgerEntry::pending());
}

}  // namespace
}  // namespace velunor::session::testing
