// The focused-target port over the accessibility capture of the simulated
// desktop: what the core is handed, what it gets back for targets this
// port never made, and the reads and watches behind a held target.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VelunorPorts/desktop_focus_watch.hpp"
#include "VelunorPorts/desktop_focused_target.hpp"
#include "VelunorPorts/desktop_target_handle.hpp"
#include "core_thread.hpp"
#include "writing_desktop.hpp"

namespace VelunorPorts::desktop_focused_target_test {

using testing::fromCoreThread;
using VelunorCore::FocusChange;
using VelunorCore::TargetCaptureError;
using VelunorCore::TargetChange;
using VelunorCore::TargetComparison;

// The core's changes object, as the watch's handler reaches it.
class HeardChanges final : public VelunorCore::FocusChanges {
 public:
  HeardChanges() : FocusChanges(NoHandle{}) {}
  void changed(const FocusChange& change) const override {
    std::lock_guard guard(mutex_);
    heard_.push_back(change);
  }
  void compared(const TargetComparison&) const override {}
  bool isActive() const override { return true; }
  bool observesElement() const override { return true; }
  void stop() const override {}
  std::vector<FocusChange> heard() const {
    std::lock_guard guard(mutex_);
    return heard_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<FocusChange> heard_;
};

// A handle some other port made.
struct OtherHandle final : VelunorCore::ForeignTargetHandle {};

class FocusedTargetPort : public VelunorAgent::testing::WritingDesktop {
 protected:
  // Both halves of a capture of the focused field, as the core makes them.
  VelunorCore::CapturedTarget captured() {
    auto pending = port_->begin();
    EXPECT_TRUE(pending.has_value());
    auto target = port_->complete(*pending);
    EXPECT_TRUE(target.has_value());
    return *target;
  }

  std::shared_ptr<DesktopFocusedTarget> port_ = std::make_shared<DesktopFocusedTarget>(capture_, contexts_, queue_);
};

TEST_F(FocusedTargetPort, FromACoreThreadEveryCallRunsOnMainAndTheCapturedTargetCarriesTheHandleBeginMade) {
  const auto mainThread = std::this_thread::get_id();
  auto pending = fromCoreThread(queue_, [&] { return port_->begin(); });
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(pending->bundleId, "com.example.editor");
  const auto handle = DesktopTargetHandle::of(pending->identity);
  ASSERT_TRUE(handle);
  ASSERT_TRUE(handle->pending());
  EXPECT_FALSE(pending->keyboard);

  const auto target = fromCoreThread(queue_, [&] { return port_->complete(*pending); });
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(target->identity, pending->identity);
  EXPECT_EQ(target->identity.handle.get(), handle.get()) << "the handle begin made, not a copy";
  EXPECT_TRUE(handle->captured(target->id)) << "stored under its id";
  EXPECT_EQ(target->facts.bundleId, "com.example.editor");

  EXPECT_EQ(fromCoreThread(queue_, [&] { return port_->applicationName(*pending); }), "Editor");
  EXPECT_EQ(fromCoreThread(queue_, [&] { return port_->compare(*target); }),
            (TargetComparison{TargetComparison::same{}}));
  EXPECT_TRUE(fromCoreThread(queue_, [&] { return port_->recheckShape(*target); }).has_value());

  auto reads = fromCoreThread(queue_, [&] { return port_->contextReads(*target); });
  ASSERT_TRUE(reads.has_value());
  ASSERT_TRUE(reads->has_value()) << "an ordinary field is admitted again";
  const auto& field = **reads;
  std::thread::id readOn;
  EXPECT_TRUE(fromCoreThread(queue_, [&] { return field->trusted(); }));
  const auto text = fromCoreThread(queue_, [&] {
    readOn = std::this_thread::get_id();
    return field->text({0, 5});
  });
  EXPECT_NE(readOn, mainThread) << "the call came from the core's side";
  EXPECT_EQ(text, (std::optional<std::vector<std::uint16_t>>{{u'H', u'e', u'l', u'l', u'o'}}));
}

TEST_F(FocusedTargetPort, ACaptureFailureReachesTheCoreAsTheErrorOfTheSameCase) {
  const struct {
    const char* what;
    std::function<void()> setUp;
    TargetCaptureError error;
  } rows[] = {
      {"untrusted", [this] { world_.setTrusted(false); }, TargetCaptureError::Untrusted},
      {"not answering", [this] { focusOn(frozenField_); }, TargetCaptureError::Unresponsive},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    world_.setTrusted(true);
    focusOn(body_);
    row.setUp();
    const auto pending = port_->begin();
    ASSERT_FALSE(pending.has_value());
    ASSERT_NE(pending.error().typed(), nullptr);
    EXPECT_EQ(*pending.error().typed(), row.error);
  }
}

TEST_F(FocusedTargetPort, ATargetThisPortDoesNotHoldAnswersAsGoneWithoutAnAccessibilityCall) {
  const auto target = captured();
  auto otherHandle = target;
  otherHandle.identity.handle = std::make_shared<OtherHandle>();
  auto neverStored = target;
  neverStored.id = "00000000-0000-4000-8000-0000000000ff";
  auto noPending = target;
  noPending.identity.handle = std::make_shared<DesktopTargetHandle>(std::nullopt);
  VelunorCore::PendingTarget pending{target.facts.bundleId, {}, {}, std::nullopt};

  const struct {
    const char* what;
    VelunorCore::CapturedTarget target;
  } rows[] = {{"another port's handle", otherHandle},
              {"an id never stored", neverStored},
              {"a handle without records", noPending}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    world_.forgetAsks();
    const auto messages = world_.accessibilityMessages();
    pending.identity = row.target.identity;
    // With the handle of the real capture, complete would capture afresh.
    if (row.target.identity.handle != target.identity.handle) {
      const auto completed = port_->complete(pending);
      ASSERT_FALSE(completed.has_value());
      ASSERT_NE(completed.error().typed(), nullptr);
      EXPECT_EQ(*completed.error().typed(), TargetCaptureError::Unreadable);
      EXPECT_EQ(port_->applicationName(pending), std::nullopt);
    }
    const auto shape = port_->recheckShape(row.target);
    ASSERT_FALSE(shape.has_value());
    ASSERT_NE(shape.error().typed(), nullptr);
    EXPECT_EQ(*shape.error().typed(), TargetCaptureError::Unreadable);
    EXPECT_EQ(port_->compare(row.target), (TargetComparison{TargetComparison::changed{TargetChange::unreadable}}));
    const auto reads = port_->contextReads(row.target);
    ASSERT_TRUE(reads.has_value());
    EXPECT_FALSE(reads->has_value());
    const auto watch = port_->watch(row.target, std::make_shared<HeardChanges>());
    ASSERT_TRUE(watch.has_value());
    EXPECT_FALSE((*watch)->observesElement());
    (*watch)->stop();
    EXPECT_TRUE(world_.askedInOrder().empty());
    EXPECT_EQ(world_.accessibilityMessages(), messages);
  }
}

TEST_F(FocusedTargetPort, EachCompleteStoresItsCaptureAndOneUnderTheSameIdReplacesTheFirst) {
  auto pending = port_->begin();
  ASSERT_TRUE(pending.has_value());
  const auto first = port_->complete(*pending);
  const auto second = port_->complete(*pending);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  ASSERT_NE(first->id, second->id);
  EXPECT_TRUE(DesktopTargetHandle::held(*first));
  EXPECT_TRUE(DesktopTargetHandle::held(*second));

  const auto handle = DesktopTargetHandle::of(pending->identity);
  auto again = DesktopTargetHandle::held(*first)->captured;
  again.facts.bundleId = "com.example.replaced";
  handle->store(again);
  EXPECT_EQ(handle->captured(first->id)->facts.bundleId, "com.example.replaced");
  EXPECT_EQ(handle->captured(second->id)->facts.bundleId, "com.example.editor");
}

TEST_F(FocusedTargetPort, ContextReadsAreAbsentForATargetTheAdmissionRefuses) {
  focusOn(password_);
  const auto secure = captured();
  const auto reads = fromCoreThread(queue_, [&] { return port_->contextReads(secure); });
  ASSERT_TRUE(reads.has_value());
  EXPECT_FALSE(reads->has_value());
}

TEST_F(FocusedTargetPort, AWatchTellsTheCoreOfAChangeAndStopsOnRequest) {
  const auto target = captured();
  const auto changes = std::make_shared<HeardChanges>();
  auto watch = fromCoreThread(queue_, [&] { return port_->watch(target, changes); });
  ASSERT_TRUE(watch.has_value());
  EXPECT_TRUE(fromCoreThread(queue_, [&] { return (*watch)->observesElement(); }));
  focusOn(search_);
  EXPECT_FALSE(changes->heard().empty());
  fromCoreThread(queue_, [&] { (*watch)->stop(); });
  const auto heard = changes->heard().size();
  focusOn(body_);
  EXPECT_EQ(changes->heard().size(), heard) << "nothing after the stop";
}

TEST_F(FocusedTargetPort, AWatchTheCoreLetsGoOfOnItsThreadIsReleasedOnMain) {
  // Stands for what a running watch holds: the observation of the element.
  struct Held {
    std::thread::id* releasedOn;
    ~Held() { *releasedOn = std::this_thread::get_id(); }
  };
  std::thread::id releasedOn;
  auto held = std::make_shared<Held>(&releasedOn);
  auto watch = std::make_shared<DesktopFocusWatch>(
      UncheckedWatch{std::make_shared<VelunorAgent::FocusWatch>([held](FocusChange) {})}, queue_);
  held.reset();
  std::jthread core{[watch = std::move(watch)]() mutable { watch.reset(); }};
  core.join();
  EXPECT_EQ(releasedOn, std::thread::id()) << "still held, by the main queue";
  queue_.poll();
  EXPECT_EQ(releasedOn, std::this_thread::get_id());
}

}  // namespace VelunorPorts::desktop_focused_target_test
