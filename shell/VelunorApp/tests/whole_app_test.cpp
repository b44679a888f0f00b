// The whole application launched through its entry on the simulated
// desktop, on the manual clocks of both halves: the real control and live
// clients against one scripted peer on loopback, a hold of fn over the
// editor's empty field, and what the user sees written.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "VelunorAgent/Execution/system_pasteboard.hpp"
#include "VelunorApp/harness/whole_app.hpp"
#include "core/core_fixture.hpp"
#include "velunor/client/testing/dictation_peer.hpp"

namespace VelunorApp::whole_app_test {
namespace {

using harness::WholeApp;
using VelunorCore::CoreEvent;
using VelunorCore::DictationPhase;
using velunor::client::testing::ClientMessageKind;

constexpr std::string_view kPlanned = "Hello from Velunor.";

// The phase event whose case is `Case`.
template <class Case>
WholeApp::Matches phaseIs() {
  return [](const CoreEvent& event) {
    const auto* phase = std::get_if<CoreEvent::phase>(&event.value);
    return phase != nullptr && std::holds_alternative<Case>(phase->value.value);
  };
}

class WholeApplication : public ::testing::Test {
 protected:
  WholeApplication() {
    app_.scriptDictation("hello from", "hello from velunor", kPlanned);
    app_.completeSetup();
  }
  ~WholeApplication() override {
    app_.end();
    if (velunor_test_join_cores != nullptr) velunor_test_join_cores();
  }

  // Signed in, launched, this device enrolled and the session armed.
  void armed() {
    ASSERT_TRUE(app_.signIn());
    app_.launch();
    ASSERT_TRUE(app_.enrolAndArm());
  }

  // fn held until the peer hears audio, then for `held` seconds of the
  // core's clock, then let go.
  void hold(double held) {
    app_.microphone_.runInRealTime(true);
    app_.pressFn();
    ASSERT_TRUE(app_.serveUntil([&] { return app_.audioFrames() > 0; }));
    app_.coreClock_->advance(held);
    app_.releaseFn();
  }

  // One hold of `held` seconds, served until the attempt has ended; false
  // when it never did.
  bool dictated(double held) {
    hold(held);
    const bool ended = app_.awaitMovingTime(WholeApp::is<CoreEvent::attemptEnded>()).has_value();
    app_.microphone_.runInRealTime(false);
    return ended;
  }

  // What the client reported of its write, by the result's status.
  std::optional<std::string> reportedStatus() const {
    for (const auto& session : app_.peer_.sessions()) {
      const auto results = session.of_kind(ClientMessageKind::ActionResult);
      if (!results.empty()) {
        return velunor::client::testing::text_at(velunor::client::testing::json_of(results.front()),
                                                 {"payload", "result", "status"});
      }
    }
    return std::nullopt;
  }

  // The plain text on the general pasteboard.
  std::string userCopy() {
    const auto items = app_.world_.pasteboard().items();
    if (!items || items->empty()) return {};
    const auto data = items->front()->data(std::string(VelunorAgent::pasteboardTextType));
    return data ? std::string(data->begin(), data->end()) : std::string();
  }

  std::vector<std::string> connectionLines() const {
    std::vector<std::string> lines;
    for (const auto& line : app_.log_.lines()) {
      if (line.category == "DictationConnection") lines.push_back(line.text);
    }
    return lines;
  }

  WholeApp app_{harness::Timing::manual, {0.25F, -0.25F, 0.5F, -0.5F}, 48000};
};

// The run command's road: the words the peer planned are written into the
// editor's empty field through the accessibility write, read back, and the
// client reports them applied; the opt-in connection lines tell the stages.
TEST_F(WholeApplication, AHoldOfFnWritesThePlannedTextIntoTheEditor) {
  armed();
  ASSERT_TRUE(dictated(0.5));
  EXPECT_EQ(app_.field_.text(), u"Hello from Velunor.");
  EXPECT_EQ(reportedStatus(), "applied");
  EXPECT_EQ(app_.api_.count("POST", "/v1/devices/enroll"), 1U);
  ASSERT_EQ(app_.peer_.sessions().size(), 1U);
  EXPECT_TRUE(app_.peer_.sessions()[0].upgrade.target.starts_with("/v1/dictations/connect"));
  const auto lines = connectionLines();
  ASSERT_GE(lines.size(), 2U);
  EXPECT_TRUE(lines[lines.size() - 2].starts_with("Dictation opening: ready after ")) << lines[lines.size() - 2];
  EXPECT_TRUE(lines.back().starts_with("Dictation acceptance: accepted after ")) << lines.back();
}

// The tap-or-hold rule is the core's: a hold let go after a tenth of a
// second, with no dictation before it whose template a tap could switch,
// is a dictation all the same.
TEST_F(WholeApplication, AHoldLetGoAfterATenthOfASecondIsStillADictation) {
  armed();
  ASSERT_TRUE(dictated(0.1));
  EXPECT_EQ(app_.field_.text(), u"Hello from Velunor.");
  EXPECT_EQ(reportedStatus(), "applied");
}

// A terminal's prompt takes no accessibility write: with the consent the
// first run gave, the words are pasted at the prompt, the client reports
// them unverified, and the user's own copy is back on the pasteboard.
TEST_F(WholeApplication, ATerminalTakesTheWordsByPasteAndGetsTheUsersCopyBack) {
  app_.world_.user().copy(u"the user's own");
  app_.focusOn(app_.prompt_);
  armed();
  ASSERT_TRUE(dictated(0.5));
  EXPECT_EQ(app_.prompt_.text(), u"$ Hello from Velunor.");
  EXPECT_EQ(reportedStatus(), "unverified");
  EXPECT_EQ(userCopy(), "the user's own");
  EXPECT_EQ(app_.field_.text(), u"");
}

// The account's session ended at the authentication service after the
// device was enrolled: the hold fails as signed out before any live
// connection opens, and nothing is written.
TEST_F(WholeApplication, AnAccountSignedOutAtTheServiceFailsTheHoldAndWritesNothing) {
  armed();
  app_.signOutAtService();
  app_.microphone_.runInRealTime(true);
  app_.pressFn();
  const auto failed = app_.awaitMovingTime(phaseIs<DictationPhase::failed>());
  app_.releaseFn();
  app_.microphone_.runInRealTime(false);
  ASSERT_TRUE(failed);
  const auto& phase = std::get<CoreEvent::phase>(failed->value).value;
  EXPECT_TRUE(std::holds_alternative<VelunorCore::DictationFailure::signedOut>(
      std::get<DictationPhase::failed>(phase.value).failure.value));
  ASSERT_TRUE(app_.await(WholeApp::armed()));
  EXPECT_TRUE(app_.peer_.sessions().empty());
  EXPECT_EQ(app_.field_.text(), u"");
}

// While a dictation runs, the core's busy event reaches the update
// relaunch gate: a relaunch asked for then is held, and runs once the
// dictation is over.
TEST_F(WholeApplication, TheRelaunchGateHoldsARelaunchUntilTheDictationIsOver) {
  armed();
  const auto& gate = app_.delegate_->relaunchGate();
  ASSERT_TRUE(gate);
  EXPECT_FALSE(gate->busy());
  app_.microphone_.runInRealTime(true);
  app_.pressFn();
  ASSERT_TRUE(app_.await([](const CoreEvent& event) {
    const auto* busy = std::get_if<CoreEvent::busy>(&event.value);
    return busy != nullptr && busy->on;
  }));
  int relaunched = 0;
  gate->whenIdle([&] { ++relaunched; });
  EXPECT_TRUE(gate->isHolding());
  ASSERT_TRUE(app_.serveUntil([&] { return app_.audioFrames() > 0; }));
  app_.coreClock_->advance(0.5);
  app_.releaseFn();
  ASSERT_TRUE(app_.awaitMovingTime(phaseIs<DictationPhase::writing>()));
  EXPECT_EQ(relaunched, 0) << "held while the words are being written";
  ASSERT_TRUE(app_.awaitMovingTime([](const CoreEvent& event) {
    const auto* busy = std::get_if<CoreEvent::busy>(&event.value);
    return busy != nullptr && !busy->on;
  }));
  app_.microphone_.runInRealTime(false);
  app_.settle();
  EXPECT_EQ(relaunched, 1);
  EXPECT_FALSE(gate->isHolding());
  EXPECT_EQ(app_.field_.text(), u"Hello from Velunor.");
}

}  // namespace
}  // namespace VelunorApp::whole_app_test
