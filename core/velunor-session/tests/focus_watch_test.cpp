#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "target_test_support.hpp"
#include "velunor/session/target/focus_watch.hpp"

namespace velunor::session::testing {
namespace {

using target::FocusChange;
using target::FocusChanges;
using target::TargetChange;
using target::TargetComparison;

// What the session's callback received, in order.
class Received {
 public:
  FocusChanges::OnChange callback() {
    return [this](FocusChange change) {
      const std::lock_guard lock(mutex_);
      changes_.push_back(change);
    };
  }
  std::vector<FocusChange> changes() const {
    const std::lock_guard lock(mutex_);
    return changes_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<FocusChange> changes_;
};

struct Watched {
  std::shared_ptr<InMemoryField> field = InMemoryField::make(desktop_target(), units("abc"), {3, 3});
  Received received;
  std::shared_ptr<FocusChanges> changes = FocusChanges::make(received.callback());

  Watched() { FocusChanges::watch(changes, *field, field->captured()); }
};

TEST(FocusWatch, OnlyTheFirstTextChangePassesAndWatchingGoesOn) {
  Watched w;
  EXPECT_TRUE(w.changes->observes_element());
  w.field->report(FocusChange::textChanged);
  w.field->report(FocusChange::textChanged);
  w.field->await_reports();
  EXPECT_EQ(w.received.changes(), std::vector{FocusChange::textChanged});
  EXPECT_TRUE(w.changes->is_active());
  EXPECT_EQ(w.field->calls().watch_stops, 0);
  w.changes->stop();
  EXPECT_EQ(w.field->calls().watch_stops, 1);
}

TEST(FocusWatch, AnyOtherChangeStopsTheWatchFirst) {
  Watched w;
  w.field->report(FocusChange::focusMoved);
  w.field->await_reports();
  EXPECT_EQ(w.received.changes(), std::vector{FocusChange::focusMoved});
  EXPECT_FALSE(w.changes->is_active());
  EXPECT_EQ(w.field->calls().watch_stops, 1);
  // The shell may still race a report in: it is ignored.
  w.changes->changed(FocusChange::textChanged);
  w.changes->stop();
  EXPECT_EQ(w.received.changes(), std::vector{FocusChange::focusMoved});
  EXPECT_EQ(w.field->calls().watch_stops, 1);
}

TEST(FocusWatch, ComparisonsReportTheChangeTheyAmountTo) {
  struct Case {
    TargetChange change;
    FocusChange reported;
  };
  const std::vector<Case> cases = {
      {TargetChange::differentApplication, FocusChange::applicationSwitched},
      {TargetChange::applicationRelaunched, FocusChange::applicationTerminated},
      {TargetChange::differentElement, FocusChange::focusMoved},
      {TargetChange::roleChanged, FocusChange::focusMoved},
      {TargetChange::noFocus, FocusChange::focusMoved},
      {TargetChange::elementGone, FocusChange::targetDestroyed},
      {TargetChange::unreadable, FocusChange::unverifiable},
      {TargetChange::untrusted, FocusChange::unverifiable},
  };
  for (const Case& c : cases) {
    Received received;
    const auto changes = FocusChanges::make(received.callback());
    changes->compared(TargetComparison::same());
    EXPECT_TRUE(received.changes().empty());
    EXPECT_TRUE(changes->is_active());
    changes->compared(TargetComparison::changed(c.change));
    EXPECT_EQ(received.changes(), std::vector{c.reported}) << c.change;
    EXPECT_FALSE(changes->is_active());
  }
}

TEST(FocusWatch, WatchAttachedAfterStopIsStoppedAtOnce) {
  const auto field = InMemoryField::make(desktop_target(), units("abc"), {0, 0});
  field->set_watch_observes_element(true);
  Received received;
  const auto changes = FocusChanges::make(received.callback());
  changes->stop();
  FocusChanges::watch(changes, *field, field->captured());
  EXPECT_EQ(field->calls().watch, 1);
  EXPECT_EQ(field->calls().watch_stops, 1);
  EXPECT_FALSE(changes->observes_element());
  // Nothing reaches the session once stopped.
  field->report(FocusChange::focusMoved);
  field->await_reports();
  EXPECT_TRUE(received.changes().empty());
}

TEST(FocusWatch, AttachingReplacesTheEarlierWatch) {
  const auto field = InMemoryField::make(desktop_target(), units("abc"), {0, 0});
  Received received;
  const auto changes = FocusChanges::make(received.callback());
  field->set_watch_observes_element(false);
  FocusChanges::watch(changes, *field, field->captured());
  EXPECT_FALSE(changes->observes_element());
  field->set_watch_observes_element(true);
  FocusChanges::watch(changes, *field, field->captured());
  EXPECT_TRUE(changes->observes_element());
  changes->stop();
  // Only the watch held is stopped; the replaced one was dropped.
  EXPECT_EQ(field->calls().watch_stops, 1);
}

// The shell reports on its own thread while the session stops the watch;
// the callback and the watch's stop both call back into the FocusChanges,
// which deadlocks unless both run outside its lock. Whoever takes the watch
// stops it, exactly once.
TEST(FocusWatch, ReportsRacingAStopNeverDeadlockAndStopTheWatchOnce) {
  for (int round = 0; round < 100; ++round) {
    const auto field = InMemoryField::make(desktop_target(), units("abc"), {0, 0});
    std::mutex mutex;
    std::vector<FocusChange> received;
    std::shared_ptr<FocusChanges> changes;
    changes = FocusChanges::make([&](FocusChange change) {
      const bool active = changes->is_active();
      const std::lock_guard lock(mutex);
      EXPECT_FALSE(active && change != FocusChange::textChanged);
      received.push_back(change);
    });
    FocusChanges::watch(changes, *field, field->captured());
    field->report(FocusChange::textChanged);
    field->report(FocusChange::applicationSwitched);
    std::thread stopper([&] { changes->stop(); });
    stopper.join();
    field->await_reports();
    EXPECT_FALSE(changes->is_active());
    EXPECT_EQ(field->calls().watch_stops, 1);
    const std::lock_guard lock(mutex);
    EXPECT_LE(received.size(), 2u);
    changes.reset();
  }
}

}  // namespace
}  // namespace velunor::session::testing
