#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/gate.hpp"
#include "support/policy_state_harness.hpp"
#include "support/running.hpp"
#include "velunor/async/core_runtime.hpp"

namespace velunor::client::policy {
namespace {

namespace asio = boost::asio;
namespace samples = testing::cache_samples;
using error::ClientError;
using error::IdentityFailure;
using identity::WitnessState;
using testing::PolicyStateFixture;

class PolicyReset : public PolicyStateFixture {
 protected:
  void SetUp() override {
    enroll();
    instance_ = std::make_unique<Instance>(make_instance());
    start(*instance_);
    accept(*instance_, editor_policy());
    ASSERT_EQ(instance_->verdict(kEditor), Verdict::Denied);
  }

  Instance& instance() { return *instance_; }

  std::unique_ptr<Instance> instance_;
};

TEST_F(PolicyReset, RefusesEveryWriteFromTheMomentItIsCalled) {
  // A step ahead in the queue holds the reset's step back.
  std::promise<void> release;
  auto held = release.get_future().share();
  auto blocker = instance().inner().enqueue(instance().access->epoch(),
                                            [&, held]() -> asio::awaitable<std::optional<ClientError>> {
                                              auto waiting = runtime->handle().run_blocking([held] { held.wait(); });
                                              (void)co_await std::move(waiting);
                                              co_return std::nullopt;
                                            });
  const std::uint64_t before = instance().access->epoch();
  int changes = 0;
  testing::Changes published;
  instance().access->set_on_change([&] {
    ++changes;
    published.notify();
  });
  testing::Running<std::optional<ClientError>> resetting(instance().state.reset(
      []() -> asio::awaitable<std::expected<void, ClientError>> { co_return std::expected<void, ClientError>(); },
      true));
  // The reset publishes its closed view right after taking the new epoch.
  published.wait_until([&] { return instance().access->epoch() != before; });

  EXPECT_EQ(instance().verdict(kEditor, kPaste), Verdict::NotApplicable);
  EXPECT_EQ(instance().verdict("com.example.other", kPaste), Verdict::NotApplicable);
  EXPECT_EQ(stored_witness()->state(), WitnessState::committed);
  // Nothing else is queued while the reset is pending.
  start(instance());
  accept(instance(), editor_policy(2));
  EXPECT_EQ(instance().fields().reset_pending, instance().access->epoch());

  release.set_value();
  EXPECT_EQ(resetting.get(), std::nullopt);
  EXPECT_EQ(run(Inner::settle(std::move(blocker))), std::nullopt);
  EXPECT_EQ(changes, 1);  // the reset's closed view told the listeners
  instance().access->set_on_change(nullptr);
  EXPECT_EQ(instance().verdict(kEditor, kPaste), Verdict::NotApplicable);
  EXPECT_EQ(instance().fields().reset_pending, std::nullopt);
}

TEST_F(PolicyReset, AStartForAnEpochThatMovedOnQueuesNothing) {
  const std::uint64_t old_epoch = instance().access->epoch();
  ASSERT_EQ(reset(instance()), std::nullopt);
  calls();
  run(instance().state.start(old_epoch));
  EXPECT_TRUE(calls().empty());
  EXPECT_FALSE(instance().fields().restored);
  EXPECT_EQ(instance().verdict(kEditor, kPaste), Verdict::NotApplicable);

  run(instance().state.start(instance().access->epoch()));
  EXPECT_EQ(instance().verdict(kEditor), Verdict::Allowed);
}

TEST_F(PolicyReset, ForgetsThePolicyAndKeepsAnInactiveWitnessOnlyWhenAsked) {
  for (const bool retain : {true, false}) {
    SCOPED_TRACE(retain);
    PolicyStateHarness t;
    t.enroll();
    auto adopted = t.make_instance();
    t.start(adopted);
    t.accept(adopted, editor_policy());
    const auto committed = t.stored_witness();

    EXPECT_EQ(t.reset(adopted, retain), std::nullopt);
    const auto fields = adopted.fields();
    EXPECT_FALSE(fields.record);
    EXPECT_FALSE(fields.adopted_policy);
    EXPECT_FALSE(fields.identity);
    EXPECT_FALSE(fields.restored);
    EXPECT_FALSE(fields.restrictive);
    EXPECT_FALSE(fields.closed);
    EXPECT_EQ(t.stored_record(), std::nullopt);
    const auto stored = t.stored_witness();
    ASSERT_TRUE(stored);
    if (retain) {
      EXPECT_EQ(stored->state(), WitnessState::inactive);
      EXPECT_NE(stored->generation(), committed->generation());
      EXPECT_EQ(fields.known_witness, stored);
    } else {
      EXPECT_EQ(stored->state(), WitnessState::resetPending);
      EXPECT_EQ(fields.known_witness, std::nullopt);
    }
    EXPECT_EQ(adopted.verdict(kEditor, kPaste), Verdict::NotApplicable);

    // The next start restores afresh; a retained generation carries on.
    t.start(adopted);
    EXPECT_EQ(adopted.verdict(kEditor), retain ? Verdict::Allowed : Verdict::NotApplicable);
    if (retain) {
      t.accept(adopted, editor_policy());
      EXPECT_EQ(t.stored_record()->generation, stored->generation());
    }
  }
}

TEST_F(PolicyReset, AFailedTeardownStillClearsThePolicyAndReportsTheFailure) {
  const auto signed_out = ClientError::identity(IdentityFailure::unavailable);
  const auto identity = instance().fields().identity;
  EXPECT_EQ(reset(instance(), true, signed_out), signed_out);
  const auto fields = instance().fields();
  EXPECT_FALSE(fields.record);
  EXPECT_FALSE(fields.adopted_policy);
  EXPECT_TRUE(fields.restrictive);
  EXPECT_TRUE(fields.closed);
  EXPECT_TRUE(fields.restored);
  EXPECT_TRUE(fields.identity.has_value());
  ASSERT_TRUE(fields.known_witness);
  EXPECT_EQ(fields.known_witness->state(), WitnessState::resetPending);
  EXPECT_EQ(stored_witness(), fields.known_witness);
  EXPECT_EQ(stored_record(), std::nullopt);
}

TEST_F(PolicyReset, AStepDroppedAtShutdownCountsAsCancelled) {
  auto stopped = *async::CoreRuntime::with_workers(1, "policy-stopped");
  stopped->shutdown();
  // The shutdown sets the stopped watch before it returns.
  ASSERT_TRUE(stopped->stopped().borrow());
  instance().inner().parts.runtime = stopped->handle();

  start(instance());
  EXPECT_EQ(reset(instance()), ClientError::cancelled());
  EXPECT_EQ(instance().verdict(kEditor, kPaste), Verdict::NotApplicable);
}

// Every write of an accept and of a reset, failed or cut off, and a restart:
// the restart shows exactly what the stored witness and file allow.
TEST(PolicyStops, ARestartAfterAnyInterruptedWriteFailsClosedOrAdoptsAVouchedRecord) {
  using Harness = testing::PolicyStateHarness;
  using Verdict = Harness::Verdict;
  const auto storage = identity::SecureStoreFailure::Storage;
  struct Row {
    std::string name;
    // Arranges the failure on an enrolled device, then runs the accept.
    std::function<void(Harness&, Harness::Instance&)> interrupt;
    Verdict editor_after_restart;
    std::optional<WitnessState> witness_after_restart;
  };
  const std::vector<Row> rows = {
      {"accept: the pending witness is not written",
       [&](Harness& t, Harness::Instance& i) {
         t.secure->fail_next("replace", storage);
         t.accept(i, Harness::editor_policy());
       },
       Verdict::Allowed, std::nullopt},
      {"accept: stopped after the pending witness, before the file",
       [&](Harness& t, Harness::Instance& i) {
         t.watched->fail_erase = false;
         t.secure->before("replace", [&t] { t.watched->throw_on_save = true; });
         EXPECT_THROW(t.accept(i, Harness::editor_policy()), std::runtime_error);
       },
       Verdict::NotApplicable, WitnessState::pending},
      {"accept: stopped after the file, before the final witness",
       [&](Harness& t, Harness::Instance& i) {
         t.watched->after_save = [&t] { t.secure->fail_next("replace", identity::SecureStoreFailure::Storage); };
         t.accept(i, Harness::editor_policy());
         t.watched->after_save = nullptr;
       },
       Verdict::Denied, WitnessState::committed},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Harness t;
    t.enroll();
    auto first = t.make_instance();
    t.start(first);
    row.interrupt(t, first);
    EXPECT_EQ(first.verdict(Harness::kEditor, Harness::kPaste), Verdict::NotApplicable);

    auto restarted = t.make_instance();
    t.start(restarted);
    EXPECT_EQ(restarted.verdict(Harness::kEditor), row.editor_after_restart);
    const auto stored = t.stored_witness();
    EXPECT_EQ(stored ? std::optional(stored->state()) : std::nullopt, row.witness_after_restart);
  }
}

TEST(PolicyStops, AResetLeftAtResetPendingFailsClosedAndTheNextResetCompletesIt) {
  using Harness = testing::PolicyStateHarness;
  using Verdict = Harness::Verdict;
  const auto storage = identity::SecureStoreFailure::Storage;
  const auto torn = ClientError::identity(IdentityFailure::offline);
  struct Row {
    std::string name;
    std::function<std::optional<ClientError>(Harness&, Harness::Instance&)> interrupt;
    std::optional<WitnessState> witness_left;
  };
  const std::vector<Row> rows = {
      {"the resetPending witness is not written",
       [&](Harness& t, Harness::Instance& i) {
         t.secure->fail_next("replace", storage);
         return t.reset(i);
       },
       WitnessState::committed},
      {"the file is not erased",
       [&](Harness& t, Harness::Instance& i) {
         t.watched->fail_erase = true;
         auto failure = t.reset(i);
         t.watched->fail_erase = false;
         return failure;
       },
       WitnessState::resetPending},
      {"the teardown fails", [&](Harness& t, Harness::Instance& i) { return t.reset(i, true, torn); },
       WitnessState::resetPending},
      {"the inactive witness is not written",
       [&](Harness& t, Harness::Instance& i) {
         // The first replace marks resetPending; the second one fails.
         t.secure->before("replace", [&t] {
           t.secure->before("replace", [&t] { t.secure->fail_next("replace", identity::SecureStoreFailure::Storage); });
         });
         return t.reset(i);
       },
       WitnessState::resetPending},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Harness t;
    t.enroll();
    auto first = t.make_instance();
    t.start(first);
    t.accept(first, Harness::editor_policy());
    EXPECT_NE(row.interrupt(t, first), std::nullopt);
    const auto left = t.stored_witness();
    EXPECT_EQ(left ? std::optional(left->state()) : std::nullopt, row.witness_left);

    auto restarted = t.make_instance();
    t.start(restarted);
    EXPECT_EQ(restarted.verdict(Harness::kEditor, Harness::kPaste), Verdict::NotApplicable);
    EXPECT_TRUE(restarted.fields().restrictive);

    EXPECT_EQ(t.reset(restarted), std::nullopt);
    EXPECT_EQ(t.stored_witness()->state(), WitnessState::inactive);
    auto after = t.make_instance();
    t.start(after);
    EXPECT_EQ(after.verdict(Harness::kEditor), Verdict::Allowed);
  }
}

TEST(PolicyConcurrency, NoReaderSeesAnOpenAnswerAfterAResetUntilItsEpochPublishes) {
  // The reset publishes its closed view right after taking the new epoch.
  testing::Changes published;
  testing::PolicyStateHarness t;
  t.enroll();
  auto instance = t.make_instance();
  t.start(instance);
  std::atomic<bool> stop{false};
  std::atomic<int> violations{0};
  // The epoch of a reset whose invalidate returned and whose epoch has not
  // published an open view since; 0 when none.
  std::atomic<std::uint64_t> closed_epoch{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        const std::uint64_t closed = closed_epoch.load();
        const auto verdict = instance.verdict("com.example.other", testing::PolicyStateHarness::kPaste);
        if (closed != 0 && verdict != testing::PolicyStateHarness::Verdict::NotApplicable &&
            closed_epoch.load() == closed) {
          violations.fetch_add(1);
        }
      }
    });
  }
  std::optional<testing::Running<std::optional<ClientError>>> resetting;
  instance.access->set_on_change([&] { published.notify(); });
  for (int round = 0; round < 15; ++round) {
    // The reset comes while an adoption is between its writes: whatever the
    // adoption still publishes carries the old epoch.
    std::atomic<bool> armed{true};
    t.watched->after_save = [&] {
      if (!armed.exchange(false)) return;
      const std::uint64_t before = instance.access->epoch();
      resetting.emplace(instance.state.reset(
          []() -> asio::awaitable<std::expected<void, ClientError>> { co_return std::expected<void, ClientError>(); },
          true));
      published.wait_until([&] { return instance.access->epoch() != before; });
      closed_epoch = instance.access->epoch();
    };
    t.accept(instance, testing::PolicyStateHarness::editor_policy(round + 1));
    ASSERT_TRUE(resetting);
    EXPECT_EQ(resetting->get(), std::nullopt);
    resetting.reset();
    // Only a restore of the new epoch may open it again.
    closed_epoch = 0;
    t.start(instance);
    ASSERT_EQ(instance.verdict(testing::PolicyStateHarness::kEditor), testing::PolicyStateHarness::Verdict::Allowed);
  }
  t.watched->after_save = nullptr;
  instance.access->set_on_change(nullptr);
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(violations.load(), 0);
}

}  // namespace
}  // namespace velunor::client::policy
