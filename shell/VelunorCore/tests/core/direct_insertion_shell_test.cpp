// The core's readback and direct insertion as the shell calls them from its
// main thread: the readback reads the field only when a write was
// delivered, on the calling thread, and its pending reads go with it.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "VelunorCore/generated/target_ports_objects.hpp"
#include "VelunorCore/generated/values_objects.hpp"
#include "held_ports.hpp"
#include "insertion_requests.hpp"
#include "ports/execution_ports.hpp"

namespace VelunorCore::testing::insertion_shell {

TEST(InsertionReadback, AnUndeliveredWriteReadsNothingAndKeepsNoReads) {
  const auto field = std::make_shared<SharedField>(MemoryField{u"hello world", {11, 11}});
  auto reads = std::make_shared<FieldReadback>(field);
  const auto trace = insertionTrace(ContentTier::length, inserting());
  const DirectWrite planned{
      RequestedOperation::insert, "hello", {'h', 'e', 'l', 'l', 'o'}, ReadbackReach{6, 0, std::nullopt, {}, {}, {}, 6}};
  const DirectTarget target{FieldTarget::kTargetId, InsertionRoute::direct, TargetRole::textArea, false};
  const auto first =
      insertionAfterWrite(planned, target, WriteOutcome::apiDisabled, true, reads, ReadbackExtraRead::new_(), trace);
  EXPECT_TRUE(reads->log.calls().empty());
  EXPECT_EQ(first.pending, std::nullopt);
  EXPECT_EQ(held<ReadbackReads>(), 0u);
  EXPECT_EQ(reads.use_count(), 1);
}

// A direct insertion of "hello" at the end of "note ", planned by the core
// over the window it was captured with.
struct DirectInsertion : ::testing::Test {
  DirectInsertion() {
    const auto trace = insertionTrace(ContentTier::window, inserting());
    const ReadbackAnchor anchor{kAction,
                                FieldTarget::kTargetId,
                                Utf16Range{5, 5},
                                Utf16Range{0, 5},
                                textSha256Hex("note "),
                                textSha256Hex("note "),
                                std::nullopt,
                                5,
                                ContentTier::window};
    const auto plan = insertionPlanWrite(inserting(), target, anchor, trace);
    const auto* write = std::get_if<WritePlan::write>(&plan.value);
    if (write == nullptr) {
      ADD_FAILURE() << "the core refused to plan the write";
      return;
    }
    planned = write->planned;
    planned_trace = write->trace;
  }
  FirstReadback afterWrite(WriteOutcome outcome) {
    return insertionAfterWrite(planned, target, outcome, true, reads, extra, planned_trace);
  }
  void takeWrite() {
    field->change([](MemoryField& f) {
      f.text = u"note hello";
      f.selection = {10, 10};
    });
  }

  std::shared_ptr<SharedField> field = std::make_shared<SharedField>(MemoryField{u"note ", {5, 5}});
  std::shared_ptr<FieldReadback> reads = std::make_shared<FieldReadback>(field);
  std::shared_ptr<ReadbackExtraRead> extra = ReadbackExtraRead::new_();
  DirectTarget target{FieldTarget::kTargetId, InsertionRoute::direct, TargetRole::textArea, false};
  DirectWrite planned{};
  InsertionTrace planned_trace{};
};

TEST_F(DirectInsertion, AFieldThatTookTheWriteIsReadOnTheCallingThreadAndApplied) {
  EXPECT_EQ(planned.text, "hello");
  takeWrite();
  const auto first = afterWrite(WriteOutcome::accepted);
  EXPECT_EQ(first.verdict, InsertionVerdict{InsertionVerdict::applied{}});
  EXPECT_FALSE(reads->log.of("text").empty());
  for (const auto& range : reads->asked()) EXPECT_LE(range.end - range.start, 16512);
  for (const auto& call : reads->log.calls()) EXPECT_EQ(call.thread, std::this_thread::get_id()) << call.method;
}

TEST_F(DirectInsertion, AnUnchangedFieldSettlesOnTheScheduleOfItsPolls) {
  const auto first = afterWrite(WriteOutcome::accepted);
  ASSERT_TRUE(first.pending);
  EXPECT_GT(reads.use_count(), 1) << "the pending readback keeps the reads for its rereads";
  const std::vector<std::uint32_t> schedule{50, 100, 150, 200};
  EXPECT_EQ(insertionSettlePollsMs(), schedule);

  const struct {
    const char* name;
    Readback reread;
    std::vector<std::uint32_t> sleeps;
    // The verdict, where the rereads alone decide it.
    std::optional<InsertionVerdict> verdict;
  } cases[] = {
      {"unchanged", Readback{Readback::unchanged{}}, schedule, std::nullopt},
      {"matches", Readback{Readback::matches{}}, {50}, InsertionVerdict{InsertionVerdict::applied{}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto settle = insertionSettle(first.trace, *first.pending);
    ASSERT_TRUE(settle);
    std::vector<std::uint32_t> slept;
    while (const auto sleep = (*settle)->nextSleepMs()) {
      EXPECT_EQ((*settle)->nextSleepMs(), sleep) << "asking again before a poll gives the same pause";
      slept.push_back(*sleep);
      (*settle)->polled(c.reread);
      ASSERT_LE(slept.size(), schedule.size());
    }
    EXPECT_EQ(slept, c.sleeps);
    const auto settled = (*settle)->finish(first.trace);
    EXPECT_EQ(settled.trace.settlePolls, c.sleeps.size());
    if (c.verdict) {
      EXPECT_EQ(settled.verdict, *c.verdict);
    }
  }
}

TEST_F(DirectInsertion, TheReadsGoWithTheirPendingReadback) {
  {
    const auto first = afterWrite(WriteOutcome::accepted);
    ASSERT_TRUE(first.pending);
    EXPECT_EQ(held<ReadbackReads>(), 1u);
  }
  EXPECT_EQ(held<ReadbackReads>(), 0u);
  EXPECT_EQ(reads.use_count(), 1);
}

// With detail on, a field whose length shows the write went wrong spends the
// insertion's one extra read to locate where it differs; a later readback
// holding the same allowance finds it spent and reads nothing.
TEST_F(DirectInsertion, TwoReadbacksSharingOneExtraReadSpendItOnce) {
  reads->detail = true;
  field->change([](MemoryField& f) {
    f.text = u"note hullo!!";
    f.selection = {12, 12};
  });
  struct Read {
    std::size_t texts;
    bool located;
  };
  const auto readBack = [&](const std::shared_ptr<ReadbackExtraRead>& allowance) {
    const auto before = reads->log.of("text").size();
    const auto first =
        insertionAfterWrite(planned, target, WriteOutcome::accepted, true, reads, allowance, planned_trace);
    EXPECT_EQ(first.trace.readback, Readback{Readback::differs{}});
    return Read{reads->log.of("text").size() - before, first.trace.difference.has_value()};
  };
  const auto alone = readBack(ReadbackExtraRead::new_());
  EXPECT_EQ(alone.texts, 1u);
  EXPECT_TRUE(alone.located);
  const auto spending = readBack(extra);
  EXPECT_EQ(spending.texts, 1u) << "the first readback of a shared allowance reads as one with its own";
  EXPECT_TRUE(spending.located);
  const auto spent = readBack(extra);
  EXPECT_EQ(spent.texts, 0u) << "no extra read is left for the second";
  EXPECT_FALSE(spent.located);
}

TEST(InsertionWrappers, AWrapperWithoutAHandleReleasesNothing) {
  // A double made without a handle goes without a call into the core.
  (void)std::make_shared<ActionLease>(ActionLease::NoHandle{});
  (void)std::make_shared<ActionLedger>(ActionLedger::NoHandle{});
  (void)std::make_shared<InsertReply>(InsertReply::NoHandle{});
  (void)std::make_shared<PendingReadback>(PendingReadback::NoHandle{});
  (void)std::make_shared<ReadbackSettle>(ReadbackSettle::NoHandle{});
  (void)std::make_shared<ReadbackExtraRead>(ReadbackExtraRead::NoHandle{});
  SUCCEED();
}

}  // namespace VelunorCore::testing::insertion_shell
