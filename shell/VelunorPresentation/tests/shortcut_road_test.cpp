// The shortcut page of the setup window over the setup screen of a test
// core, its key step the application's: the user holds the chosen key on the
// simulated keyboard and records a key of their own in the setup-styled
// sheet, and every key reaches the core through the one in-application
// monitor of the simulated desktop.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "VelunorAgent/Simulated/Recording/own_windows_key_monitor.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPresentation/sheet_keys.hpp"
#include "setup_window_road.hpp"

namespace VelunorPresentation::shortcut_road_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace Flag = VelunorPlatform::ModifierFlag;
using namespace VelunorCore;
using namespace VelunorCore::testing::screens;

// The application's step as the core calls it; once the step's own block
// has run on main, each call is logged as "step.<call>", so that the test
// waits for what the step did, not for time to pass.
class LoggedStep final : public SetupKeys {
 public:
  LoggedStep(std::shared_ptr<StepKeys> step, VelunorPlatform::MainQueue& main,
             std::shared_ptr<VelunorCore::testing::CallLog> log)
      : step_(std::move(step)), main_(main), log_(std::move(log)) {}

  void start(const std::shared_ptr<HeldKeyReport>& listener) override {
    step_->start(listener);
    logged("step.start");
  }
  void select(const HoldKey& key) override {
    step_->select(key);
    logged("step.select");
  }
  void stop() override {
    step_->stop();
    logged("step.stop");
  }
  void listen(const std::shared_ptr<KeyRecordingSink>& sink) override {
    step_->listen(sink);
    logged("step.listen");
  }
  void finished() override {
    step_->finished();
    logged("step.finished");
  }

 private:
  void logged(const char* call) {
    main_.post([log = log_, call] { log->add(call); });
  }
  std::shared_ptr<StepKeys> step_;
  VelunorPlatform::MainQueue& main_;
  std::shared_ptr<VelunorCore::testing::CallLog> log_;
};

struct ShortcutRoad : Testing::SetupWindowRoad {
  void SetUp() override {
    core = served();
    ASSERT_TRUE(core);
    auto bundle = ports();
    bundle.keys = std::make_shared<LoggedStep>(step, main.queue, log);
    screen = desktopSetup(*core, bundle);
    ASSERT_TRUE(screen);
    pulled = pulledFrom(screen);
    walkToAccessibility(*screen, *pulled);
    ASSERT_FALSE(HasFatalFailure());
    comeBackTrusted(*pulled);
    ASSERT_FALSE(HasFatalFailure());
    // The page started the step and chose its first key.
    ASSERT_TRUE(log->waitFor("step.start"));
    ASSERT_TRUE(log->waitFor("step.select"));
    // The setup window in front, its field focused, so that a key the
    // step does not keep would show there.
    main.run([&] { world.user().click(field); });
    open([&] { return SetupSection::make(main.queue, screen, nullptr); });
  }
  void TearDown() override {
    main.run([&] { monitor->stop(); });
    SetupWindowRoad::TearDown();
  }

  const ShortcutPage* page() const { return VelunorCore::testing::screens::shortcutPage(section->state()); }
  bool chosen(const std::string& id) {
    return changes.waitUntil([&] {
      const auto* shown = page();
      if (!shown) return false;
      for (const auto& key : shown->keys) {
        if (key.id == id) return key.role == ControlRole{ControlRole::choice{true}};
      }
      return false;
    });
  }
  bool previewHeld(bool held) {
    return changes.waitUntil([&] {
      const auto* shown = page();
      return shown && shown->held == held;
    });
  }

  std::shared_ptr<VelunorCore::Core> core;
  std::shared_ptr<VelunorCore::SetupScreen> screen;
  std::shared_ptr<VelunorCore::testing::screens::SetupStore> pulled;
  VelunorPlatform::Simulated::World world{main.queue};
  VelunorPlatform::Simulated::Element& field = world.own().window("Setup").addTextField("practice");
  std::shared_ptr<VelunorAgent::Simulated::OwnWindowsKeyMonitor> monitor =
      std::make_shared<VelunorAgent::Simulated::OwnWindowsKeyMonitor>(world.keyboard());
  std::shared_ptr<StepKeys> step = std::make_shared<StepKeys>(main.queue, monitor);
};

constexpr VelunorPlatform::ModifierFlags rightCommandDown = Flag::command | Flag::rightCommand;
constexpr VelunorPlatform::ModifierFlags rightOptionDown = Flag::option | Flag::rightOption;

TEST_F(ShortcutRoad, HoldingTheChosenKeyLightsThePreviewAndARecordedKeyBecomesTheChoice) {
  // The user picks right command; the step watches it once told.
  ASSERT_TRUE(press("setup.shortcut.rightCommand"));
  ASSERT_TRUE(log->waitFor("step.select", 2));
  ASSERT_TRUE(chosen("setup.shortcut.rightCommand"));
  EXPECT_EQ(main.run([&] { return step->selected(); }), VelunorAgent::HoldToTalkKey::rightCommand);

  // Holding it lights the preview, letting go puts it out.
  main.run([&] { world.user().modifierChanged(54, rightCommandDown); });
  ASSERT_TRUE(previewHeld(true)) << main.run([&] { return described(section->state()); });
  main.run([&] { world.user().modifierChanged(54, 0); });
  ASSERT_TRUE(previewHeld(false));

  // "Set your own": the sheet opens over the disabled page and the step
  // records.
  ASSERT_TRUE(press("setup.shortcut.setYourOwn"));
  ASSERT_TRUE(log->waitFor("step.listen"));
  ASSERT_TRUE(shows("keyRecording.sheet"));
  EXPECT_TRUE(main.run([&] {
    const auto* page = VelunorCore::testing::screens::shortcutPage(section->state());
    return page && page->recording.has_value() && section->sheet() != nullptr;
  }));
  EXPECT_TRUE(main.run([&] { return step->isRecording(); }));
  main.run([&] { section->sheet()->onChange = [this](const KeyRecordingState&) { changes.told(); }; });

  // A letter is no key to hold: the core refuses it, and the letter is kept
  // from the window.
  main.run([&] { world.user().press(0); });
  ASSERT_TRUE(changes.waitUntil([&] {
    const auto& sheet = section->sheet();
    return sheet && sheet->state().chip && sheet->state().chip->refused;
  }));
  EXPECT_EQ(main.run([&] { return field.text(); }), u"");
  ASSERT_TRUE(press("keyRecording.tryAnother"));

  // Right option held and let go reaches the core's sheet, which offers it.
  ASSERT_TRUE(changes.waitUntil([&] { return section->sheet() && !section->sheet()->state().chip; }));
  // The core listens again from its own queue, whenever that runs after the
  // sheet was cleared. A listener set up while the key is down takes it as
  // already held, and its release would reach no one: the key goes down
  // once the step listens.
  ASSERT_TRUE(log->waitFor("step.listen", 2));
  // The core times the hold on its own clock, from when it took the key.
  main.run([&] { world.user().modifierChanged(61, rightOptionDown); });
  ASSERT_TRUE(changes.waitUntil([&] { return section->sheet() && !section->sheet()->state().caps.empty(); }));
  clock->advance(1.0);
  main.run([&] { world.user().modifierChanged(61, 0); });
  ASSERT_TRUE(press("keyRecording.use"));

  // The core's choice comes back without a recording: the sheet goes and
  // the page shows the recorded key chosen.
  ASSERT_TRUE(log->waitFor("step.finished"));
  ASSERT_TRUE(chosen("setup.shortcut.rightOption")) << main.run([&] { return described(section->state()); });
  EXPECT_TRUE(main.run([&] { return !probe->exists("keyRecording.sheet") && section->sheet() == nullptr; }));
  EXPECT_EQ(main.run([&] { return field.text(); }), u"");
  EXPECT_FALSE(main.run([&] { return step->isRecording(); }));
  EXPECT_TRUE(main.run([&] { return step->isPreviewing(); }));
}

}  // namespace
}  // namespace VelunorPresentation::shortcut_road_test
