// Whole dictations through the port adapters over the simulated desktop:
// the user's hold of fn reaches the session through the registration, the
// microphone's sample reaches the server, and the server's plan lands in
// the field through the text inserter and the assembled chain.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "VelunorAgent/Execution/Paste/system_pasteboard.hpp"
#include "whole_dictation.hpp"

namespace VelunorPorts::whole_dictation_test {

using namespace VelunorCore;
using namespace VelunorCore::testing::session;
using VelunorPorts::testing::WholeDictation;

class Dictations : public WholeDictation {
 protected:
  // The attempt's end told, and the session armed again.
  void ended() {
    ASSERT_TRUE(server_->emit(json(kCompleted)));
    (void)await(is<CoreEvent::attemptEnded>());
    (void)await(VelunorCore::testing::session::armed());
  }
  // The plain text on the general pasteboard.
  std::string userCopy() {
    const auto items = world_.pasteboardContents();
    if (items.empty()) return {};
    for (const auto& [type, bytes] : items.front())
      if (type == VelunorAgent::pasteboardTextType) return std::string(bytes.begin(), bytes.end());
    return {};
  }
  // The case of the one result the server was sent, or none.
  template <typename Case>
  bool onlyResultIs() {
    const auto results = server_->actionResults();
    return results.size() == 1 && std::holds_alternative<Case>(results[0].value);
  }
};

TEST_F(Dictations, TheHeldWordsLandAtTheCaretAndTheCoreIsToldApplied) {
  armed();
  dictateUntilPlanned(planAt(6, "hello world"));
  serveTheWrite();
  EXPECT_EQ(body_.text(), u"Notes hello world");
  EXPECT_TRUE(onlyResultIs<ActionReport::applied>());
  EXPECT_GT(server_->sentAudio().size(), 0u) << "the sample reached the server";
  ended();
}

TEST_F(Dictations, ACaretTheUserMovedBeforeTheWriteIsWhereTheWordsLand) {
  armed();
  dictateUntilPlanned(planAt(6, "hello world"), [&] { world_.user().moveCaret(body_, 0); });
  serveTheWrite();
  EXPECT_EQ(body_.text(), u"hello worldNotes ");
  EXPECT_TRUE(onlyResultIs<ActionReport::applied>());
  ended();
}

TEST_F(Dictations, AMicrophoneUnpluggedMidHoldFailsTheAttemptAndWritesNothing) {
  armed();
  microphone_.runInRealTime(true);
  pressFn();
  (void)await(is<CoreEvent::sessionStarted>());
  ASSERT_TRUE(server_->emit(json(R"({"type":"sessionAccepted"})")));
  serveUntil([&] { return server_->audioFrames() > 0; });
  microphone_.unplug();
  (void)await(phaseIs<DictationPhase::failed>());
  releaseFn();
  (void)await(VelunorCore::testing::session::armed());
  EXPECT_EQ(body_.text(), u"Notes ");
  EXPECT_TRUE(server_->actionResults().empty());
}

// The terminal's prompt takes no accessibility write: with the user's
// consent, which the core offers the server and the desktop's chain reads
// from the same preferences, the words are pasted at the prompt and the
// user's own copy is back on the pasteboard afterwards. The prompt shows
// the core only its window, so the server plans the paste at 0 to 0.
TEST_F(Dictations, ATerminalTakesTheWordsByPasteAndTheUsersCopyComesBack) {
  ASSERT_TRUE(preferences_->consent);
  world_.user().copy(u"the user's own");
  focusOn(shell_);
  armed();
  dictateUntilPlanned(planAt(0, "hello world"));
  serveTheWrite();
  EXPECT_EQ(shell_.text(), u"$ hello world");
  EXPECT_TRUE(onlyResultIs<ActionReport::unverified>()) << "a paste is not read back";
  EXPECT_EQ(userCopy(), "the user's own");
  EXPECT_EQ(body_.text(), u"Notes ");
  ended();
}

// Without the consent the prompt offers the core no way in: the hold is
// refused before any session opens, and neither the prompt nor the
// pasteboard is touched.
TEST_F(Dictations, WithoutTheUsersConsentATerminalIsRefusedAndThePasteboardIsUntouched) {
  preferences_->consent = false;
  world_.user().copy(u"the user's own");
  focusOn(shell_);
  const auto owner = world_.pasteboard().lastOwnerChange();
  armed();
  pressFn();
  (void)await(phaseIs<DictationPhase::refused>());
  releaseFn();
  (void)await(VelunorCore::testing::session::armed());
  EXPECT_EQ(server_->openedCount(), 0u);
  EXPECT_EQ(shell_.text(), u"$ ");
  EXPECT_EQ(world_.pasteboard().lastOwnerChange(), owner);
}

}  // namespace VelunorPorts::whole_dictation_test
