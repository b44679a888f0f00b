#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/TargetCapture/core_target_records.hpp"
#include "VelunorAgent/TargetCapture/system_target_capture.hpp"
#include "target_desktop.hpp"

namespace VelunorAgent::target_capture_test {

using VelunorPlatform::Simulated::Ask;
using Failure = TargetCaptureFailure;

TargetComparison changed(TargetChange change) { return {TargetComparison::changed{change}}; }
const TargetComparison same{TargetComparison::same{}};

class TargetCaptureTest : public testing::TargetDesktop {
 protected:
  TargetCaptureTest() { makeCapture(); }

  std::vector<FocusChange> seen_;
  FocusWatch::Handler recorder() {
    return [this](FocusChange change) { seen_.push_back(change); };
  }
};

TEST_F(TargetCaptureTest, BeginFixesTheFocusedFieldAndMarksOnlyThisApplicationsPracticeFields) {
  const struct {
    const char* what;
    Simulated* field;
    ElementShape shape;
    bool practice;
    bool preview;
  } rows[] = {
      {"the editor's body", &body_, {ElementRole::textField, ElementSubrole::none}, false, false},
      {"the editor's search field", &search_, {ElementRole::textField, ElementSubrole::searchField}, false, false},
      {"the setup's practice field", &practice_, {ElementRole::textField, ElementSubrole::none}, true, false},
      {"the template preview", &preview_, {ElementRole::textField, ElementSubrole::none}, true, true},
      {"another field of this application", &plainOwn_, {ElementRole::textField, ElementSubrole::none}, false, false},
  };
  for (const auto& row : rows) {
    focusOn(*row.field);
    const auto pending = capture_->begin();
    ASSERT_TRUE(pending) << row.what;
    EXPECT_EQ(pending->bundleId, row.field->application().setup().bundleIdentifier) << row.what;
    EXPECT_EQ(pending->identity.pid, row.field->application().pid()) << row.what;
    EXPECT_EQ(pending->shape, (TargetShape{VelunorCore::SecureHint::unclassified, row.shape})) << row.what;
    EXPECT_EQ(pending->identity.shape, row.shape) << row.what;
    EXPECT_EQ(pending->identity.practiceField, row.practice) << row.what;
    EXPECT_EQ(pending->identity.previewField, row.preview) << row.what;
    EXPECT_TRUE(pending->identity.inputActivity.has_value()) << row.what;
    const auto handles = pending->identity.targetHandles();
    ASSERT_NE(handles, nullptr) << row.what;
    EXPECT_FALSE(handles->windowFallback()) << row.what;
    EXPECT_TRUE(handles->window().has_value()) << row.what;
  }
}

TEST_F(TargetCaptureTest, AnUntrustedProcessCapturesComparesAndWatchesNothing) {
  const auto captured = capture_->capture();
  ASSERT_TRUE(captured);
  const auto pending = capture_->begin();
  ASSERT_TRUE(pending);
  world_.setTrusted(false);

  EXPECT_EQ(capture_->begin(), std::unexpected(Failure::untrusted));
  EXPECT_EQ(capture_->complete(*pending), std::unexpected(Failure::untrusted));
  EXPECT_EQ(capture_->compare(*captured), changed(TargetChange::untrusted));
  EXPECT_EQ(capture_->recheckShape(*captured), std::unexpected(Failure::untrusted));
  const auto watch = capture_->watch(*captured, recorder());
  EXPECT_EQ(seen_, std::vector{FocusChange::unverifiable}) << "reported at once";
  EXPECT_FALSE(watch->isActive());
}

TEST_F(TargetCaptureTest, BeginFailsAsTheFocusedApplicationAndUserDecide) {
  const auto press = [this] { world_.user().press(49); };
  const struct {
    const char* what;
    Simulated* field;  // clicked before the capture; null leaves focus
    Application* front;
    bool consent;
    bool hideFocusedApplication;
    bool pressDuringBegin;
    std::optional<Failure> failure;
  } rows[] = {
      {"a browser's field in its page", &address_, nullptr, true, false, false, std::nullopt},
      {"a key press while the browser is read", &address_, nullptr, true, false, true, Failure::elementGone},
      {"a key press where nothing needs to settle", &body_, nullptr, true, false, true, std::nullopt},
      {"an application that stopped answering", &frozenField_, nullptr, true, false, false, Failure::unresponsive},
      {"only the workspace names the front application", &body_, nullptr, true, true, false, std::nullopt},
      {"a window without a focused element and no consent", nullptr, &zed_, false, false, false,
       Failure::noFocusedElement},
  };
  for (const auto& row : rows) {
    if (row.field) focusOn(*row.field);
    if (row.front) {
      world_.user().focus(*row.front);
      queue_.poll();
    }
    preferences_->consent = row.consent;
    if (row.hideFocusedApplication)
      world_.failSystemWide(Ask::focusedApplication, ElementReadFailure::noValue);
    else
      world_.answerSystemWide(Ask::focusedApplication);
    if (row.pressDuringBegin) world_.user().atAccessibilityMessage(nextMessage(), press);
    const auto pending = capture_->begin();
    if (row.failure) {
      EXPECT_EQ(pending, std::unexpected(*row.failure)) << row.what;
    } else {
      ASSERT_TRUE(pending) << row.what;
      EXPECT_EQ(pending->identity.pid, row.field->application().pid()) << row.what;
      EXPECT_EQ(pending->identity.shape.role, ElementRole::textField) << row.what;
    }
  }
}

TEST_F(TargetCaptureTest, FocusMovingBetweenTheWorkspacesTwoAnswersIsAGoneElement) {
  world_.failSystemWide(Ask::focusedApplication, ElementReadFailure::noValue);
  // The next message asks for the focused application and finds none; the
  // fallback's first, the one after, reads the front application's role.
  world_.user().atAccessibilityMessage(nextMessage() + 1, [this] { world_.user().focus(browser_); });
  EXPECT_EQ(capture_->begin(), std::unexpected(Failure::elementGone));
}

TEST_F(TargetCaptureTest, AWindowStandsInForAMissingElementOnlyWithConsentToOpaquePaste) {
  world_.user().focus(zed_);
  queue_.poll();
  ASSERT_EQ(zed_.focusedElement(), nullptr);

  const auto pending = capture_->begin();
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->identity.shape.role, ElementRole::window);
  const auto handles = pending->identity.targetHandles();
  ASSERT_NE(handles, nullptr);
  EXPECT_TRUE(handles->windowFallback());
  ASSERT_TRUE(handles->window().has_value());
  EXPECT_EQ(handles->element(), *handles->window());
  const auto captured = capture_->complete(*pending);
  ASSERT_TRUE(captured);
  EXPECT_EQ(capture_->compare(*captured), same) << "the window is still the one in front";

  // On a desktop that counts presses, a window anchor is checked later by
  // its counters too: unread, it cannot be.
  countersReadable_ = false;
  const auto unchecked = capture_->begin();
  ASSERT_TRUE(unchecked);
  ASSERT_TRUE(std::holds_alternative<AnchorAvailability::focusedWindow>(captured->facts.anchor.value));
  EXPECT_EQ(capture_->complete(*unchecked), std::unexpected(Failure::unreadable));

  // A desktop that counts no presses at all (a Wayland compositor tells a
  // client of none in another's window) leaves the window to check it alone.
  countsInput_ = false;
  makeCapture();
  const auto uncounted = capture_->begin();
  ASSERT_TRUE(uncounted);
  EXPECT_FALSE(uncounted->identity.inputActivity.has_value());
  const auto windowOnly = capture_->complete(*uncounted);
  ASSERT_TRUE(windowOnly);
  EXPECT_TRUE(std::holds_alternative<AnchorAvailability::focusedWindow>(windowOnly->facts.anchor.value));
  EXPECT_EQ(capture_->compare(*windowOnly), same);

  preferences_->consent = false;
  EXPECT_EQ(capture_->begin(), std::unexpected(Failure::noFocusedElement));
}

TEST_F(TargetCaptureTest, ThePolicyWithdrawsOperationsAndRefusesATargetItLeavesNothingOn) {
  const struct {
    const char* what;
    std::set<ApplicationPolicyOperation> refused;
    std::optional<Failure> failure;
    bool insert;
    bool replace;
  } rows[] = {
      {"everything allowed", {}, std::nullopt, true, true},
      {"no direct insertion", {ApplicationPolicyOperation::directInsert}, std::nullopt, false, true},
      {"no replacement", {ApplicationPolicyOperation::replaceSelection}, std::nullopt, true, false},
      {"neither",
       {ApplicationPolicyOperation::directInsert, ApplicationPolicyOperation::replaceSelection},
       Failure::applicationPolicy,
       false,
       false},
  };
  for (const auto& row : rows) {
    refused_.clear();
    for (const auto operation : row.refused) refused_.insert({"com.example.editor", operation});
    policyAsked_.clear();
    const auto captured = capture_->capture();
    if (row.failure) {
      EXPECT_EQ(captured, std::unexpected(*row.failure)) << row.what;
      continue;
    }
    ASSERT_TRUE(captured) << row.what;
    EXPECT_EQ(captured->facts.operations.insertAtCaret, row.insert) << row.what;
    EXPECT_EQ(captured->facts.operations.replaceSelection, row.replace) << row.what;
    // Insertion, replacement, then insertion again on the adjusted facts.
    EXPECT_EQ(policyAsked_,
              (std::vector<std::set<ApplicationPolicyOperation>>{{ApplicationPolicyOperation::directInsert},
                                                                 {ApplicationPolicyOperation::replaceSelection},
                                                                 {ApplicationPolicyOperation::directInsert}}))
        << row.what;
  }
}

TEST_F(TargetCaptureTest, CapturedTargetsGetFreshIdentifiersAndCrossToTheCoreWithoutTheirHandles) {
  const auto first = capture_->capture();
  const auto second = capture_->capture();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->id, "00000000-0000-4000-8000-000000000001");
  EXPECT_EQ(second->id, "00000000-0000-4000-8000-000000000002");

  const auto handle = std::make_shared<VelunorCore::ForeignTargetHandle>();
  const auto core = coreCapturedTarget(*first, handle);
  EXPECT_EQ(core.id, first->id);
  EXPECT_EQ(core.facts, coreFacts(first->facts));
  EXPECT_EQ(core.facts.bundleId, "com.example.editor");
  EXPECT_EQ(core.facts.keyboard, std::nullopt);
  EXPECT_EQ(core.identity, (VelunorCore::TargetIdentity{first->identity.shape, false, false, handle}));

  const auto ids = randomTargetIds();
  const auto random = ids();
  EXPECT_EQ(random.size(), 36u);
  EXPECT_EQ(random[14], '4');
  EXPECT_NE(random, ids());
}

TEST_F(TargetCaptureTest, CompareTellsWhatChangedSinceTheCapture) {
  // A relaunch while the comparison runs: the captured process was still
  // alive when the comparison began.
  const auto relaunchDuringCompare = [this](bool reusePid) {
    return [this, reusePid] {
      world_.user().atAccessibilityMessage(nextMessage(), [this, reusePid] {
        world_.user().relaunch(editor_, reusePid);
        world_.user().focus(editor_);
      });
    };
  };
  const struct {
    const char* what;
    std::function<void()> change;
    TargetComparison answer;
  } rows[] = {
      {"nothing", [] {}, same},
      {"another field of the window", [this] { focusOn(search_); }, changed(TargetChange::differentElement)},
      {"another window of the application",
       [this] {
         world_.user().focusWindow(editor_.window("Other"));
         queue_.poll();
       },
       changed(TargetChange::differentElement)},
      {"another application", [this] { focusOn(address_); }, changed(TargetChange::differentApplication)},
      {"the field's subrole", [this] { body_.subrole(VelunorPlatform::Simulated::Subrole::searchField); },
       changed(TargetChange::roleChanged)},
      {"the field's role", [this] { body_.role(VelunorPlatform::Simulated::Role::textArea); },
       changed(TargetChange::roleChanged)},
      {"the application quit", [this] { world_.user().quit(editor_); }, changed(TargetChange::elementGone)},
      {"relaunched under a new pid", relaunchDuringCompare(false), changed(TargetChange::differentApplication)},
      {"relaunched under the same pid", relaunchDuringCompare(true), changed(TargetChange::applicationRelaunched)},
  };
  for (const auto& row : rows) {
    if (editor_.isTerminated()) world_.user().relaunch(editor_);
    body_.subrole(VelunorPlatform::Simulated::Subrole::none).role(VelunorPlatform::Simulated::Role::textField);
    focusOn(body_);
    const auto captured = capture_->capture();
    ASSERT_TRUE(captured) << row.what;
    row.change();
    EXPECT_EQ(capture_->compare(*captured), row.answer) << row.what;
    queue_.poll();
  }
}

TEST_F(TargetCaptureTest, AWatchReportsTextChangesUntilTheFirstOtherChangeEndsIt) {
  const auto captured = capture_->capture();
  ASSERT_TRUE(captured);
  const auto watch = capture_->watch(*captured, recorder());
  EXPECT_TRUE(watch->isActive());
  EXPECT_TRUE(watch->observesElement());
  for (const auto* text : {u"one", u"two", u"three"}) {
    world_.user().edit(body_, text);
    queue_.poll();
  }
  EXPECT_EQ(seen_, std::vector(3, FocusChange::textChanged));
  EXPECT_TRUE(watch->isActive());

  focusOn(search_);
  world_.user().edit(body_, u"four");
  focusOn(body_);
  queue_.poll();
  EXPECT_EQ(seen_.size(), 4u);
  EXPECT_EQ(seen_.back(), FocusChange::focusMoved);
  EXPECT_FALSE(watch->isActive());
  EXPECT_EQ(world_.attachedObservers(), 0u) << "the observation ended with the watch";
}

TEST_F(TargetCaptureTest, ASecondWatchStopsTheFirstWithoutTellingIt) {
  const auto captured = capture_->capture();
  ASSERT_TRUE(captured);
  std::vector<FocusChange> first;
  const auto earlier = capture_->watch(*captured, [&](FocusChange change) { first.push_back(change); });
  const auto later = capture_->watch(*captured, recorder());
  EXPECT_FALSE(earlier->isActive());
  world_.user().destroy(body_);
  queue_.poll();
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(seen_, std::vector{FocusChange::targetDestroyed});
}

TEST_F(TargetCaptureTest, AWatchThatCannotObserveTheElementStillHearsActivationsAndTermination) {
  editor_.acceptsEvents({});
  const auto captured = capture_->capture();
  ASSERT_TRUE(captured);

  const auto switched = capture_->watch(*captured, recorder());
  EXPECT_TRUE(switched->isActive());
  EXPECT_FALSE(switched->observesElement());
  world_.user().edit(body_, u"unheard");
  focusOn(address_);
  EXPECT_EQ(seen_, std::vector{FocusChange::applicationSwitched});

  // With the editor in the background no activation tells first.
  seen_.clear();
  const auto quit = capture_->watch(*captured, recorder());
  world_.user().quit(editor_);
  queue_.poll();
  ASSERT_FALSE(seen_.empty());
  EXPECT_EQ(seen_.front(), FocusChange::applicationTerminated);
  EXPECT_EQ(seen_.size(), 1u) << "the first change ended the watch";
}

TEST_F(TargetCaptureTest, TheSystemCaptureReadsConsentAndPreferenceAtEachUse) {
  capture_.reset();
  auto capture = SystemTargetCapture::make(
      {systemBackends().tree, systemBackends().inputActivity, world_.workspace(), queue_}, trust_, activations_,
      preferences_, [](std::string_view, const std::set<ApplicationPolicyOperation>&) { return true; },
      testing::numberedTargetIds());
  world_.user().focus(zed_);
  queue_.poll();
  preferences_->consent = true;
  EXPECT_TRUE(capture->begin()) << "the window fallback with consent";
  preferences_->consent = false;
  EXPECT_EQ(capture->begin(), std::unexpected(Failure::noFocusedElement));

  auto unconfigured = SystemTargetCapture::make(
      {systemBackends().tree, systemBackends().inputActivity, world_.workspace(), queue_}, trust_, activations_,
      nullptr, [](std::string_view, const std::set<ApplicationPolicyOperation>&) { return false; });
  EXPECT_EQ(unconfigured->begin(), std::unexpected(Failure::noFocusedElement)) << "no preferences: no consent";
  focusOn(body_);
  EXPECT_EQ(unconfigured->capture(), std::unexpected(Failure::applicationPolicy)) << "a policy not yet installed";
}

}  // namespace VelunorAgent::target_capture_test
