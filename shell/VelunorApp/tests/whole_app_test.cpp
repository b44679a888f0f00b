// The whole application launched through its entry on the simulated
// desktop, on the manual clocks of both halves: the real control and live
// clients against one scripted peer on loopback, a hold of fn over the
// editor's empty field, and what the user sees written.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "VelunorAgent/Execution/Paste/system_pasteboard.hpp"
#include "VelunorApp/harness/dictation_report.hpp"
#include "VelunorApp/harness/whole_app.hpp"
#include "VelunorPorts/desktop_local_preferences.hpp"
#include "VelunorShellPorts/user_defaults_store.hpp"
#include "core/core_fixture.hpp"
#include "velunor/client/testing/dictation_peer.hpp"

namespace VelunorApp::whole_app_test {
namespace {

using harness::WholeApp;
using ::testing::Contains;
using velunor::client::testing::ClientMessageKind;
using VelunorCore::CoreEvent;
using VelunorCore::DictationPhase;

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
  // The first dictation plans `planned`; `templateOutcome`: how a writing
  // template shaped it, when one did.
  explicit WholeApplication(std::string_view planned = kPlanned,
                            std::optional<std::string> templateOutcome = std::nullopt) {
    app_.scriptDictation("hello from", "hello from velunor", planned, std::move(templateOutcome));
    app_.completeSetup();
  }
  ~WholeApplication() override {
    app_.end();
    if (velunor_test_join_cores != nullptr) velunor_test_join_cores();
  }

  // Signed in and launched; this computer added to the account in the setup
  // window, which armed the session, and the window closed.
  void armed() {
    ASSERT_TRUE(app_.signIn());
    app_.launch();
    ASSERT_TRUE(app_.setUp());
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
    const auto items = app_.world_.pasteboardContents();
    if (items.empty()) return {};
    for (const auto& [type, bytes] : items.front())
      if (type == VelunorAgent::pasteboardTextType) return std::string(bytes.begin(), bytes.end());
    return {};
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

// The demo's report tells what the run's records hold, not a text it was
// told: the peer plans another text than the demo's, and the written line
// shows the text that reached the field by the road it took (a paste
// through the clipboard, which the first run's setting prefers, or the
// direct accessibility write), beside the peer's final transcript and the
// client's verification.
class PlantedPlan : public WholeApplication, public ::testing::WithParamInterface<bool> {
 protected:
  PlantedPlan() : WholeApplication("Planted, not the demo's text.") {
    if (!GetParam()) {
      VelunorPorts::DesktopLocalPreferences preferences(
          std::make_shared<VelunorShellPorts::UserDefaultsStore>(app_.defaults_), app_.queue_);
      preferences.setPreferClipboardInsertion(false);
    }
  }
};

TEST_P(PlantedPlan, TheDemoReportTellsTheWriteThatReachedTheField) {
  armed();
  ASSERT_TRUE(dictated(0.5));
  const auto report = harness::DictationReport::of(app_, app_.field_);
  EXPECT_EQ(report.written(), "Planted, not the demo's text.");
  EXPECT_THAT(report.lines(),
              Contains(std::string("  written     \"Planted, not the demo's text.\" ") +
                       (GetParam() ? "by a paste through the clipboard" : "by the direct accessibility write")));
  EXPECT_THAT(report.lines(), Contains("  final       \"hello from velunor\" (the peer's final transcript)"));
  EXPECT_THAT(report.lines(), Contains("  verified    the client read the field back and reported the write applied"));
  EXPECT_THAT(report.lines(), Contains("  read back   \"Planted, not the demo's text.\""));
}

INSTANTIATE_TEST_SUITE_P(Insertion, PlantedPlan, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "ClipboardPreferred" : "StraightIntoTheField";
                         });

// The tap-or-hold rule is the core's: a hold let go after a tenth of a
// second, with no dictation before it whose template a tap could switch,
// is a dictation all the same.
TEST_F(WholeApplication, AHoldLetGoAfterATenthOfASecondIsStillADictation) {
  armed();
  ASSERT_TRUE(dictated(0.1));
  EXPECT_EQ(app_.field_.text(), u"Hello from Velunor.");
  EXPECT_EQ(reportedStatus(), "applied");
}

// The first dictation's plan was shaped by a writing template: the peer
// plans the letter's wording and names the plain words as the other
// version, which the core holds for a switch once the words are written.
// The parameter is whether the user left clipboard insertion preferred, as
// it is until they turn it off.
constexpr std::string_view kLetter = "Dear Sam, hello from Velunor.";
class TemplatedApplication : public WholeApplication, public ::testing::WithParamInterface<bool> {
 protected:
  TemplatedApplication()
      : WholeApplication(kLetter, R"({"templateId":"0f8fad5b-d9cb-469f-a165-70867728950e","name":"Letter",)"
                                  R"("how":"automatic","inserted":"formatted","alternative":"Hello from Velunor.",)"
                                  R"("missingSections":[],"signOff":"none"})") {
    if (!GetParam()) {
      VelunorPorts::DesktopLocalPreferences preferences(
          std::make_shared<VelunorShellPorts::UserDefaultsStore>(app_.defaults_), app_.queue_);
      preferences.setPreferClipboardInsertion(false);
    }
  }
};

// Soon after that dictation, fn pressed and let go within a tenth of a
// second is a tap, as the core's tap-or-hold rule decides: no second
// dictation, the press ends quietly as cancelled by the hold, and the
// template is switched, with no second write reported to the peer. Only
// words written straight into the field can be replaced there: the shell
// then puts the plain words in place of the letter. Words the clipboard
// editor wrote are left as they are, and the core offers the other
// version to copy instead.
TEST_P(TemplatedApplication, AQuickPressAfterATemplatedDictationIsATapThatSwitchesTheTemplate) {
  const bool clipboardPreferred = GetParam();
  armed();
  ASSERT_TRUE(dictated(0.5));
  ASSERT_EQ(app_.field_.text(), u"Dear Sam, hello from Velunor.");
  const auto dictation = app_.delegate_->core()->dictation();
  ASSERT_TRUE(dictation && *dictation);
  ASSERT_TRUE(app_.serveUntil([&] { return (*dictation)->template_().has_value(); }));
  EXPECT_EQ((*dictation)->template_()->inserted, VelunorCore::TemplateInserted::formatted);
  ASSERT_TRUE(app_.await(WholeApp::armed()));

  app_.pressFn();
  const auto started = app_.await(WholeApp::is<CoreEvent::started>());
  ASSERT_TRUE(started);
  EXPECT_TRUE(std::get<CoreEvent::started>(started->value).start.mayTap) << "a template a tap could switch is held";
  app_.coreClock_->advance(0.1);
  app_.releaseFn();
  const auto ended = app_.awaitMovingTime(phaseIs<DictationPhase::cancelled>());
  ASSERT_TRUE(ended);
  const auto& phase = std::get<CoreEvent::phase>(ended->value).value;
  EXPECT_EQ(std::get<DictationPhase::cancelled>(phase.value).cancel, VelunorCore::DictationCancel::holdCancelled);
  // The switch's end tells the template still held, whatever it wrote.
  ASSERT_TRUE(app_.awaitMovingTime([](const CoreEvent& event) {
    const auto* available = std::get_if<CoreEvent::template_>(&event.value);
    return available != nullptr && available->available;
  }));

  const auto held = (*dictation)->template_();
  ASSERT_TRUE(held);
  if (clipboardPreferred) {
    EXPECT_EQ(app_.field_.text(), u"Dear Sam, hello from Velunor.");
    EXPECT_EQ(held->inserted, VelunorCore::TemplateInserted::formatted);
    EXPECT_TRUE(held->copyOffered);
    EXPECT_FALSE(held->textChanged);
  } else {
    EXPECT_EQ(app_.field_.text(), u"Hello from Velunor.");
    EXPECT_EQ(held->inserted, VelunorCore::TemplateInserted::plain);
    EXPECT_FALSE(held->copyOffered);
  }
  std::size_t reports = 0;
  for (const auto& session : app_.peer_.sessions()) reports += session.of_kind(ClientMessageKind::ActionResult).size();
  EXPECT_EQ(reports, 1U) << "only the dictation's write was reported";
  EXPECT_EQ(reportedStatus(), "applied");
}

INSTANTIATE_TEST_SUITE_P(Insertion, TemplatedApplication, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "ClipboardPreferred" : "StraightIntoTheField";
                         });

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
  const auto report = harness::DictationReport::of(app_, app_.prompt_).lines();
  EXPECT_THAT(report, Contains("  written     \"Hello from Velunor.\" by a paste through the clipboard"));
  EXPECT_THAT(report, Contains("  verified    the client could not read the field back and reported the write "
                               "unverified"));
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

}  // namespace
}  // namespace VelunorApp::whole_app_test
