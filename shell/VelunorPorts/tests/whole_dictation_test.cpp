// Whole dictations through the port adapters over the simulated desktop:
// the user's hold of fn reaches the session through the registration, the
// microphone's sample reaches the server, and the server's plan lands in
// the field through the text inserter and the assembled chain.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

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

}  // namespace VelunorPorts::whole_dictation_test
