// The practice dictation of the setup window's closing page, over the whole
// application launched through its entry: the application's own setup
// section over the real core's setup screen, in the setup window on the
// simulated desktop, and a hold of fn whose words the scripted peer plans
// into the practice field. The box moves through
// listening and writing to done with its result chip.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "VelunorApp/harness/whole_app.hpp"
#include "VelunorPresentation/setup_section.hpp"
#include "core/core_fixture.hpp"
#include "velunor/async/changes.hpp"

namespace VelunorApp::practice_dictation_test {
namespace {

using harness::WholeApp;
using VelunorCore::CoreEvent;
using VelunorCore::FirstDictationPhase;
using VelunorCore::SetupScreenState;

constexpr std::string_view kPlanned = "Hello from the practice box.";

// The practice box of the closing page, when the page shows one.
std::optional<VelunorCore::DonePractice> practiceOf(const SetupScreenState& state) {
  const auto* done = std::get_if<VelunorCore::SetupPage::done>(&state.page.value);
  if (done == nullptr) return std::nullopt;
  return done->page.practice;
}

class PracticeDictation : public ::testing::Test {
 protected:
  PracticeDictation() {
    app_.scriptDictation("hello from", "hello from the practice box", kPlanned);
    app_.completeSetup();
  }
  ~PracticeDictation() override {
    // The section's hook goes before the application ends.
    if (section_) section_->store->onChange = own_;
    section_.reset();
    app_.end();
    if (velunor_test_join_cores != nullptr) velunor_test_join_cores();
  }

  // Signed in and launched; in the setup window this computer added to the
  // account from the sign-in page, which leads a completed setup to its
  // closing page and arms the session. Each practice phase the section's
  // store takes is kept.
  void shown() {
    ASSERT_TRUE(app_.signIn());
    app_.launch();
    section_ = app_.delegate_->setup();
    ASSERT_TRUE(section_);
    own_ = section_->store->onChange;
    section_->store->onChange = [this](const SetupScreenState& state) {
      if (own_) own_(state);
      const auto practice = practiceOf(state);
      {
        const std::scoped_lock guard(mutex_);
        if (practice && (phases_.empty() || phases_.back() != practice->phase)) phases_.push_back(practice->phase);
        latest_ = practice;
      }
      velunor::async::test_changes().notify();
    };
    ASSERT_TRUE(app_.addThisMac());
    // The user is in the window: it becomes key, and the closing page
    // offers its practice box.
    section_->store->send(VelunorCore::SetupScreenIntent{VelunorCore::SetupScreenIntent::windowBecameKey{}});
    ASSERT_TRUE(app_.serveUntil([&] { return phaseIs(FirstDictationPhase::ready); })) << "no practice box";
    EXPECT_EQ(app_.api_.count("POST", "/v1/devices/enroll"), 1U);
    app_.setupProbe_->settle();
    // The user is in the own window, whose practice field holds the focus.
    app_.world_.user().focus(app_.world_.own());
    app_.queue_.poll();
  }

  bool phaseIs(FirstDictationPhase phase) const {
    const std::scoped_lock guard(mutex_);
    return latest_ && latest_->phase == phase;
  }
  std::vector<FirstDictationPhase> phases() const {
    const std::scoped_lock guard(mutex_);
    return phases_;
  }
  std::optional<VelunorCore::DonePractice> latest() const {
    const std::scoped_lock guard(mutex_);
    return latest_;
  }

  WholeApp app_{harness::Timing::manual, {0.25F, -0.25F, 0.5F, -0.5F}, 48000};
  std::shared_ptr<VelunorPresentation::SetupSection> section_;
  std::function<void(const SetupScreenState&)> own_;
  mutable std::mutex mutex_;
  std::vector<FirstDictationPhase> phases_;
  std::optional<VelunorCore::DonePractice> latest_;
};

TEST_F(PracticeDictation, AHoldOfFnWritesIntoThePracticeBoxWhichEndsDoneWithItsResult) {
  shown();
  ASSERT_FALSE(HasFatalFailure());

  app_.microphone_.runInRealTime(true);
  app_.pressFn();
  ASSERT_TRUE(app_.serveUntil([&] { return app_.audioFrames() > 0; }));
  ASSERT_TRUE(app_.serveUntil([&] { return phaseIs(FirstDictationPhase::listening); }));
  app_.coreClock_->advance(0.5);
  app_.releaseFn();
  const auto ended = app_.awaitMovingTime(WholeApp::is<CoreEvent::attemptEnded>());
  app_.microphone_.runInRealTime(false);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(std::get<CoreEvent::attemptEnded>(ended->value).end->practice()) << "a practice dictation";
  ASSERT_TRUE(app_.serveUntil([&] { return phaseIs(FirstDictationPhase::done); }));
  app_.setupProbe_->settle();

  EXPECT_EQ(phases(), (std::vector{FirstDictationPhase::ready, FirstDictationPhase::listening,
                                   FirstDictationPhase::writing, FirstDictationPhase::done}));
  EXPECT_EQ(section_->practiceText(), kPlanned);
  const auto practice = latest();
  ASSERT_TRUE(practice && practice->status);
  EXPECT_EQ(*practice->status, "5 words in 1 second");
  EXPECT_EQ(app_.field_.text(), u"") << "nothing reached the editor";
}

}  // namespace
}  // namespace VelunorApp::practice_dictation_test
