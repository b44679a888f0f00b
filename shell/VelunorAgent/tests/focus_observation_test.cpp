#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorAgent/Simulated/Accessibility/simulated_focus_observation.hpp"
#include "VelunorAgent/Simulated/Accessibility/simulated_trust.hpp"
#include "agent_desktop.hpp"

namespace VelunorAgent::focus_observation_test {

using Failure = ElementReadFailure;
using Event = VelunorPlatform::Simulated::ElementEvent;

class FocusObservationTest : public testing::AgentDesktop {
 protected:
  FocusObservationTest() : other_(world_.addApplication({"com.example.other", "Other", 502, {}})) {
    other_.window("Other").addTextField("other");
  }

  ElementRead<std::shared_ptr<FocusObservation>> observe() {
    return tree_.observe(editorHandle(), handleOf(body_), editor_.pid(),
                         [this](FocusSignal signal) { heard_.push_back(signal); });
  }

  VelunorPlatform::Simulated::Application& other_;
  std::vector<FocusSignal> heard_;
};

TEST_F(FocusObservationTest, SignalsEditsFocusDeactivationAndDestruction) {
  const auto observation = observe();
  ASSERT_TRUE(observation.has_value());
  EXPECT_EQ(world_.attachedObservers(), 1u);
  world_.user().edit(body_, u"Hello there");
  queue_.poll();
  world_.user().click(window_.addTextField("second"));
  queue_.poll();
  world_.user().focus(other_);
  queue_.poll();
  world_.user().destroy(body_);
  queue_.poll();
  EXPECT_EQ(heard_, (std::vector{FocusSignal::valueChanged, FocusSignal::focusedElementChanged,
                                 FocusSignal::applicationDeactivated, FocusSignal::elementDestroyed}));
}

TEST_F(FocusObservationTest, RegistersWhatTheApplicationAccepts) {
  const struct {
    std::set<Event> accepted;
    ElementRead<std::size_t> registrations;
  } rows[] = {
      {{}, std::unexpected(Failure::notImplemented)},
      {{Event::focusedElementChanged, Event::applicationDeactivated}, std::size_t{2}},
      {{Event::valueChanged}, std::size_t{1}},
  };
  for (const auto& row : rows) {
    editor_.acceptsEvents(row.accepted);
    auto observer = VelunorAgent::Simulated::SimulatedFocusObservation::start(world_, editor_.pid(), editorHandle(),
                                                                              handleOf(body_), [](FocusSignal) {});
    EXPECT_EQ(testing::mapRead(observer, [](const auto& started) { return started->registrations(); }),
              row.registrations);
    EXPECT_EQ(world_.attachedObservers(), observer.has_value() ? 1u : 0u);
  }
}

TEST_F(FocusObservationTest, OnlyApplicationLevelRegistrationsNeverSignalTheElement) {
  editor_.acceptsEvents({Event::focusedElementChanged, Event::applicationDeactivated});
  const auto observation = observe();
  ASSERT_TRUE(observation.has_value());
  world_.user().edit(body_, u"changed");
  world_.user().destroy(body_);
  queue_.poll();
  EXPECT_TRUE(heard_.empty());
  world_.user().focus(other_);
  queue_.poll();
  EXPECT_EQ(heard_, std::vector{FocusSignal::applicationDeactivated});
}

TEST_F(FocusObservationTest, AfterStopNothingArrivesAndASecondStopDoesNothing) {
  const auto observation = observe();
  ASSERT_TRUE(observation.has_value());
  // Delivered to the main queue before stop, run after it.
  world_.user().edit(body_, u"late");
  (*observation)->stop();
  EXPECT_EQ(world_.attachedObservers(), 0u);
  queue_.poll();
  (*observation)->stop();
  world_.user().edit(body_, u"later");
  queue_.poll();
  EXPECT_TRUE(heard_.empty());
}

TEST_F(FocusObservationTest, AHandlerMayStopItsOwnObservation) {
  std::shared_ptr<FocusObservation> observation;
  auto started = tree_.observe(editorHandle(), handleOf(body_), editor_.pid(), [&](FocusSignal signal) {
    heard_.push_back(signal);
    observation->stop();
  });
  ASSERT_TRUE(started.has_value());
  observation = *started;
  world_.user().edit(body_, u"one");
  world_.user().edit(body_, u"two");
  queue_.poll();
  EXPECT_EQ(heard_, std::vector{FocusSignal::valueChanged});
}

TEST_F(FocusObservationTest, ObservingIsRefusedWithoutTrustAndForAGoneProcess) {
  const auto body = handleOf(body_);
  world_.setTrusted(false);
  EXPECT_EQ(tree_.observe(editorHandle(), body, editor_.pid(), [](FocusSignal) {}),
            std::unexpected(Failure::apiDisabled));
  world_.setTrusted(true);
  EXPECT_EQ(tree_.observe(editorHandle(), body, 999, [](FocusSignal) {}), std::unexpected(Failure::invalidElement));
}

TEST_F(FocusObservationTest, TrustIsAskedAfreshAndPromptsOnlyWhenUntrusted) {
  const auto trust = VelunorAgent::Simulated::accessibilityPermission(world_);
  auto& permission = *trust;
  EXPECT_EQ(permission.status(), AccessibilityTrust::trusted);
  EXPECT_EQ(permission.requestTrust(), AccessibilityTrust::trusted);
  EXPECT_EQ(world_.trustPrompts(), 0u);

  world_.setTrusted(false);
  EXPECT_EQ(permission.status(), AccessibilityTrust::untrusted);
  EXPECT_EQ(world_.trustPrompts(), 0u);
  EXPECT_EQ(permission.requestTrust(), AccessibilityTrust::untrusted);
  EXPECT_EQ(world_.trustPrompts(), 1u);
}

TEST(AccessibilityPermissionCheck, RequestAnswersWhatThePromptedCheckAnswers) {
  for (const bool granted : {true, false}) {
    std::vector<bool> asked;
    CheckedAccessibilityPermission permission([&](bool prompt) {
      asked.push_back(prompt);
      return prompt && granted;
    });
    EXPECT_EQ(permission.requestTrust(), granted ? AccessibilityTrust::trusted : AccessibilityTrust::untrusted);
    EXPECT_EQ(asked, (std::vector{false, true}));
  }
}

}  // namespace VelunorAgent::focus_observation_test
