// The menu's dictation closures over a dictation handle, held weakly.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "VelunorCore/generated/dictation_handle_objects.hpp"
#include "menu_fixture.hpp"

namespace VelunorPresentation {
namespace {

using VelunorCore::SwitchOutcome;

// A dictation that holds a heard text and a recovery, is busy, and offers a
// copy when asked to switch; it counts the copies asked of it.
class AnsweringDictation final : public VelunorCore::CoreDictationProtocol {
 public:
  void answerLearning(bool) const override {}
  void applicationPolicyChanged() const override {}
  bool canCopyRecovery() const override { return true; }
  void cancel() const override {}
  VelunorCore::SessionCensus census() const override { return {}; }
  bool claimsEscapeNow() const override { return false; }
  bool copyLastHeard() const override { return ++copies, true; }
  bool copyRecovery() const override { return ++copies, true; }
  bool copyTemplateAlternative() const override { return false; }
  void dismissRecovery() const override {}
  bool isBusy() const override { return busy; }
  std::optional<std::string> lastHeard() const override { return "what was heard"; }
  void markMutation() const override {}
  void microphoneChoiceChanged() const override {}
  VelunorCore::DictationPhase phase() const override { return {VelunorCore::DictationPhase::idle{true}}; }
  void practiceStart(const std::shared_ptr<VelunorCore::PracticeReport>&) const override {}
  void practiceStop() const override {}
  boost::asio::awaitable<SwitchOutcome> switchTemplate() const override { co_return SwitchOutcome::unavailable; }
  std::optional<VelunorCore::TemplateView> template_() const override { return std::nullopt; }
  boost::asio::awaitable<SwitchOutcome> useHeardInstead() const override { co_return SwitchOutcome::copyOffered; }

  bool busy = false;
  mutable int copies = 0;
};

class MenuDictation : public ::testing::Test, protected Testing::MenuFixture {};

// The closures answer the handle's facts while it lives and the neutral
// values once it is gone; the model never keeps it alive.
TEST_F(MenuDictation, TheClosuresAskTheHandleWhileItLives) {
  auto dictation = std::make_shared<AnsweringDictation>();
  const auto model = make();
  model->useDictation(dictation);
  EXPECT_EQ(dictation.use_count(), 1);
  model->busyChanged();
  EXPECT_TRUE(model->inputs().recoveryAvailable);
  EXPECT_EQ(model->inputs().lastHeard, "what was heard");
  EXPECT_TRUE(model->inputs().usesHeardInstead);
  model->perform(VelunorCore::MenuIntent{VelunorCore::MenuIntent::copyLastDictation{}});
  model->perform(VelunorCore::MenuIntent{VelunorCore::MenuIntent::copyWhatYouSaid{}});
  EXPECT_EQ(dictation->copies, 2);
  model->perform(VelunorCore::MenuIntent{VelunorCore::MenuIntent::useHeardInstead{}});
  drain();
  EXPECT_TRUE(model->inputs().heardCopied);
  dictation->busy = true;
  model->busyChanged();
  EXPECT_TRUE(model->inputs().heardBusy);

  dictation.reset();
  model->busyChanged();
  EXPECT_FALSE(model->inputs().recoveryAvailable);
  EXPECT_EQ(model->inputs().lastHeard, std::nullopt);
  EXPECT_FALSE(model->inputs().heardBusy);
  EXPECT_FALSE(model->copyRecovery());
  EXPECT_FALSE(model->copyLastHeard());
}

}  // namespace
}  // namespace VelunorPresentation
