// The microphone, accessibility and privacy pages of the setup window over
// the setup screen of a test core, reached as the first pages leave them:
// the core's client talks to a scripted control API on loopback, the
// system's answers come from the binding's test ports. From the microphone
// page on, every intent the core hears is one a view sent when the test
// pressed or flipped a control in the window.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelunorPresentation/microphone_input_store.hpp"
#include "VelunorPresentation/microphone_level_store.hpp"
#include "VelunorPresentation/setup_section.hpp"
#include "kit_probe.hpp"
#include "setup_window_road.hpp"

namespace VelunorPresentation::setup_permission_road_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace VelunorCore;
using namespace VelunorCore::testing::screens;

// The setup screen with the microphone rows of the setup window, and, for
// the pages before the microphone's, a store that pulls the screen's states
// for the core's road helpers.
struct PermissionRoad : Testing::SetupWindowRoad {
  void SetUp() override {
    core = served();
    ASSERT_TRUE(core);
    main.run([&] { level = MicrophoneLevelStore::make(main.queue); });
    auto rowsPorts = screens.microphone();
    rowsPorts.levels = level->observer();
    auto rows = core->microphoneInputsScreen(MicrophoneInputsHost::setup, rowsPorts);
    ASSERT_TRUE(rows && *rows);
    auto bundle = ports();
    bundle.rows = *rows;
    screen = desktopSetup(*core, bundle);
    ASSERT_TRUE(screen);
    pulling = pulledFrom(screen);
    open([&] {
      input = std::make_shared<MicrophoneInputStore>(main.queue, *rows, level, announcer);
      return SetupSection::make(main.queue, screen, input);
    });
  }
  void TearDown() override {
    main.run([&] {
      input.reset();
      level.reset();
    });
    SetupWindowRoad::TearDown();
  }

  bool flip(const std::string& identifier) {
    return shows(identifier) && main.run([&] { return window->toggle(probe->find(identifier).identity); });
  }
  bool isOn(const std::string& identifier) {
    return main.run([&] { return probe->exists(identifier) && probe->find(identifier).node.isOn; });
  }
  bool exists(const std::string& identifier) {
    return main.run([&] { return probe->exists(identifier); });
  }
  std::size_t glyphs(GlyphSymbol symbol) {
    return main.run([&] {
      return Testing::findAll(window->root(), [symbol](const Views::Element& e) { return Testing::isGlyph(e, symbol); })
          .size();
    });
  }
  std::vector<std::string> spoken() {
    return main.run([&] { return announcer.announcements(); });
  }
  // The record of the page the section shows, when it is of this case.
  template <typename Case>
  auto page() {
    return main.run([&]() -> std::optional<decltype(Case::page)> {
      if (const auto* shown = std::get_if<Case>(&section->state().page.value)) return shown->page;
      return std::nullopt;
    });
  }
  // The system's microphone prompt answers, from its own thread.
  void answerPrompt(MicrophoneAuthorization answer) {
    ASSERT_TRUE(log->waitFor("microphone.request"));
    microphone->answer(answer);
    permissions->microphone = answer;
  }

  std::shared_ptr<Core> core;
  std::shared_ptr<SetupScreen> screen;
  std::shared_ptr<VelunorCore::testing::screens::SetupStore> pulling;
  std::shared_ptr<MicrophoneLevelStore> level;
  std::shared_ptr<MicrophoneInputStore> input;
};

TEST_F(PermissionRoad, TheAllowButtonWithThePromptAnsweredBringsTheMicrophoneRows) {
  walkToMicrophone(*screen, *pulling);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(shows("setup.microphone.allow"));
  EXPECT_FALSE(exists("microphone.input.picker")) << "no rows while asking";
  EXPECT_EQ(glyphs(GlyphSymbol::mic), 1U);
  EXPECT_TRUE(spoken().empty());

  ASSERT_TRUE(press("setup.microphone.allow"));
  answerPrompt(MicrophoneAuthorization::authorized);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(shows("microphone.input.picker"));
  ASSERT_TRUE(shows("setup.microphone.continue"));
  EXPECT_TRUE(exists("microphone.input.level"));
  EXPECT_EQ(glyphs(GlyphSymbol::mic), 1U);
  const auto granted = page<SetupPage::microphone>();
  ASSERT_TRUE(granted);
  EXPECT_EQ(granted->screen, SetupMicrophoneScreen::granted);
  if (granted->announcement) {
    const auto said = spoken();
    EXPECT_NE(std::ranges::find(said, *granted->announcement), said.end()) << "the new screen was announced";
  }

  // Going on leaves the rows behind with the page.
  ASSERT_TRUE(press("setup.microphone.continue"));
  ASSERT_TRUE(
      changes.waitUntil([&] { return !std::holds_alternative<SetupPage::microphone>(section->state().page.value); }));
  EXPECT_FALSE(exists("microphone.input.picker"));
}

TEST_F(PermissionRoad, ADeniedPromptCrossesTheMicrophoneOutAndShowsNoRows) {
  walkToMicrophone(*screen, *pulling);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(press("setup.microphone.allow"));
  answerPrompt(MicrophoneAuthorization::denied);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(changes.waitUntil([&] {
    const auto* shown = std::get_if<SetupPage::microphone>(&section->state().page.value);
    return shown && shown->page.screen == SetupMicrophoneScreen::denied;
  })) << main.run([&] { return described(section->state()); });
  EXPECT_EQ(glyphs(GlyphSymbol::micOff), 1U);
  EXPECT_EQ(glyphs(GlyphSymbol::mic), 0U);
  EXPECT_FALSE(exists("microphone.input.picker"));
}

TEST_F(PermissionRoad, TheAccessibilityPageWaitsWhileTheCoreWaitsAndGoesWhenTrustComesBack) {
  walkToMicrophone(*screen, *pulling);
  ASSERT_FALSE(HasFatalFailure());
  allowMicrophone(*screen, *pulling);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(press("setup.microphone.continue"));

  // Explaining: the key tile over the permission's lines.
  ASSERT_TRUE(shows("setup.accessibility.openSettings"));
  EXPECT_EQ(glyphs(GlyphSymbol::key), 1U);
  const auto explaining = page<SetupPage::accessibility>();
  ASSERT_TRUE(explaining);
  EXPECT_EQ(explaining->screen, SetupAccessibilityScreen::explain);
  const auto before = spoken().size();

  // The system's settings open and leave the application untrusted: the
  // core waits, and the page with it.
  trust->trusted = false;
  ASSERT_TRUE(press("setup.accessibility.openSettings"));
  ASSERT_TRUE(log->waitFor("request"));
  ASSERT_TRUE(changes.waitUntil([&] { return waitingForTrust(section->state()); }))
      << main.run([&] { return described(section->state()); });
  const auto waiting = page<SetupPage::accessibility>();
  ASSERT_TRUE(waiting);
  EXPECT_EQ(glyphs(GlyphSymbol::key), 0U);
  EXPECT_EQ(glyphs(GlyphSymbol::wave), 1U) << "the pictured row of the product";
  const auto said = spoken();
  ASSERT_EQ(said.size(), before + 1);
  EXPECT_EQ(said.back(), waiting->heading);

  // Trusted on coming back, the core moves on, and the page goes.
  comeBackTrusted(*pulling);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(changes.waitUntil([&] { return showing<SetupPage::shortcut>(section->state()); }));
  EXPECT_FALSE(exists("setup.accessibility.openSettings"));
  EXPECT_EQ(glyphs(GlyphSymbol::wave), 0U);
}

TEST_F(PermissionRoad, ThePrivacySwitchesSendTheirIntentsAndFollowTheCore) {
  walkToAccessibility(*screen, *pulling);
  ASSERT_FALSE(HasFatalFailure());
  comeBackTrusted(*pulling);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(ServedSetup::press(*screen, *pulling, "setup.shortcut.continue"));

  ASSERT_TRUE(changes.waitUntil([&] { return showing<SetupPage::privacy>(section->state()); }))
      << main.run([&] { return described(section->state()); });
  const auto first = page<SetupPage::privacy>();
  ASSERT_TRUE(first);
  ASSERT_FALSE(first->toggles.empty());
  // On main: the switch as the section's state holds it.
  const auto current = [&](const std::string& id) -> std::optional<SetupScreenToggle> {
    const auto* shown = std::get_if<SetupPage::privacy>(&section->state().page.value);
    if (!shown) return std::nullopt;
    const auto found = std::ranges::find(shown->page.toggles, id, &SetupScreenToggle::id);
    if (found == shown->page.toggles.end()) return std::nullopt;
    return *found;
  };
  std::optional<bool> clipboardBefore;
  for (const auto& listed : first->toggles) {
    const auto& id = listed.id;
    // A switch the core is still busy with is a spinner; it is flipped once
    // it shows what the core holds.
    ASSERT_TRUE(shows(id)) << id;
    const auto before = main.run([&] { return current(id); });
    ASSERT_TRUE(before && !before->busy) << id;
    EXPECT_EQ(isOn(id), before->on) << id;
    if (id == "setup.privacy.clipboard") clipboardBefore = before->on;
    if (id == "setup.privacy.context") {
      // The account's own switch, on as the account was read: the server
      // takes the write and answers with the account's preferences at the
      // next revision.
      ASSERT_TRUE(before->on);
      auto written = served_samples::preferences(8);
      const std::string on = R"("contextEnabled":true)";
      written.replace(written.find(on), on.size(), R"("contextEnabled":false)");
      api.answer_in_turn("PATCH", "/v1/preferences", {Reply::with_status(200, written)});
    }
    ASSERT_TRUE(flip(id)) << id;
    ASSERT_TRUE(changes.waitUntil([&] {
      const auto now = current(id);
      return now && now->on != before->on && !now->busy && probe->exists(id) && probe->find(id).node.isOn == now->on;
    })) << id
        << " never flipped; " << main.run([&] { return described(section->state()); });
  }

  const auto patches = api.requests("PATCH", "/v1/preferences");
  ASSERT_EQ(patches.size(), 2U) << "the profession's write and the context switch's";
  EXPECT_NE(patches[1].body.find(R"("contextEnabled":false)"), std::string::npos) << patches[1].body;

  // Finishing stores what the switches said.
  ASSERT_TRUE(clipboardBefore);
  ASSERT_TRUE(press("setup.privacy.finish"));
  ASSERT_TRUE(changes.waitUntil([&] { return showing<SetupPage::done>(section->state()); }))
      << main.run([&] { return described(section->state()); });
  EXPECT_EQ(preferences->setupLocal()->read().clipboardConsent, !*clipboardBefore);
}

}  // namespace
}  // namespace VelunorPresentation::setup_permission_road_test
