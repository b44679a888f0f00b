#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPresentation/microphone_input_store.hpp"
#include "VelunorPresentation/settings_pane_view.hpp"
#include "VelunorPresentation/settings_store.hpp"
#include "kit_probe.hpp"
#include "microphone_rows.hpp"
#include "settings_sections.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::settings_pane_view_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace Testing;
using Views::NodeKind;

// The frame over a settings screen the test holds.
class PaneFrame : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  Views::Probe& shown(SettingsState first, std::shared_ptr<MicrophoneInputStore> microphone = nullptr) {
    screen = std::make_shared<HeldSettings>(std::move(first));
    section = SettingsSection::make(queue_, screen, std::move(microphone), nullptr);
    return open([this] { return SettingsPaneView{section, "Settings", &announcer}.body(); });
  }
  void publish(SettingsState state) {
    screen->publish(std::move(state));
    probe_->settle();
  }
  const Views::Element& scroll() const { return window_->root().children.at(2); }

  VelunorPlatform::Simulated::RecordingAnnouncer announcer;
  std::shared_ptr<HeldSettings> screen;
  std::shared_ptr<SettingsSection> section;
};

struct PaneCase {
  SettingsPane pane;
  std::string shows;  // an identifier only this pane has
  std::function<bool(Views::Probe&)> act;
  SettingsIntent sends;
};

std::vector<PaneCase> paneCases() {
  const auto toggling = [](std::string id) { return [id](Views::Probe& probe) { return probe.toggle(id); }; };
  return {
      {SettingsPane::general,
       "settings.general.login",
       toggling("settings.general.sounds"),
       {SettingsIntent::sounds{false}}},
      {SettingsPane::profession,
       "settings.profession.ownWords",
       toggling("settings.profession.wordList"),
       {SettingsIntent::professionWordList{false}}},
      {SettingsPane::shortcuts,
       "settings.shortcuts.escape",
       [](Views::Probe& probe) { return probe.press("settings.shortcuts.add"); },
       {SettingsIntent::add{}}},
      {SettingsPane::microphone,
       "settings.microphone.switchBack",
       toggling("settings.microphone.switchBack"),
       {SettingsIntent::switchBack{true}}},
      {SettingsPane::writingStyle,
       "settings.writingStyle.swearing",
       toggling("settings.writingStyle.punctuation"),
       {SettingsIntent::writing{WritingSwitch::addPunctuation, false}}},
      {SettingsPane::apps,
       "settings.apps.choose",
       toggling("settings.apps.context.com.example.mail"),
       {SettingsIntent::appContext{"com.example.mail", false}}},
      {SettingsPane::privacy,
       "settings.privacy.voice",
       toggling("settings.privacy.clipboard"),
       {SettingsIntent::clipboard{false}}},
  };
}

TEST_F(PaneFrame, TheHeadingBarAndDividerSitAboveTheScrollingPaddedColumn) {
  shown(everyPane(SettingsPane::general));
  const auto& root = window_->root();
  EXPECT_EQ(root.node.kind, NodeKind::vstack);
  ASSERT_EQ(root.children.size(), 3U);
  EXPECT_EQ(runsText(root.children[0].children.at(0)), "Settings");
  EXPECT_EQ(root.children[1].node.kind, NodeKind::divider);
  EXPECT_EQ(scroll().node.kind, NodeKind::scroll);
  const auto& column = scroll().children.at(0);
  EXPECT_EQ(column.node.modifiers.padding, (Views::EdgeInsets{22, 22, 22, 22}));
  ASSERT_TRUE(column.node.modifiers.frame);
  EXPECT_EQ(column.node.modifiers.frame->alignment, Views::Alignment::topLeading);
  ASSERT_TRUE(root.node.modifiers.frame);
  EXPECT_EQ(root.node.modifiers.frame->alignment, Views::Alignment::topLeading);
  EXPECT_TRUE(root.node.modifiers.background);
}

TEST_F(PaneFrame, ANewSelectionSwapsThePaneInTheSameScrollViewAndEachPaneSendsThroughTheSection) {
  auto& probe = shown(everyPane(SettingsPane::general));
  const auto scrollIdentity = scroll().identity;
  const auto cases = paneCases();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shows);
    publish(everyPane(c.pane));
    EXPECT_EQ(scroll().identity, scrollIdentity);
    for (const auto& other : cases) EXPECT_EQ(probe.exists(other.shows), other.shows == c.shows) << other.shows;
    ASSERT_TRUE(c.act(probe));
    ASSERT_FALSE(screen->sent().empty());
    EXPECT_EQ(screen->sent().back(), c.sends);
  }
}

TEST_F(PaneFrame, TheMicrophonePaneHasInputRowsOnlyWhenTheSectionHasAStore) {
  shown(everyPane(SettingsPane::microphone));
  EXPECT_EQ(identifiers(scroll()), std::vector<std::string>{"settings.microphone.switchBack"});

  const auto level = MicrophoneLevelStore::make(queue_);
  auto input =
      std::make_shared<MicrophoneInputStore>(queue_, std::make_shared<HeldRows>(rowsState()), level, announcer);
  shown(everyPane(SettingsPane::microphone), input);
  const auto ids = identifiers(scroll());
  EXPECT_GT(ids.size(), 1U);
  EXPECT_EQ(ids.back(), "settings.microphone.switchBack");
}

TEST_F(PaneFrame, EachPaneAnnouncesANewMessageButNeverTheOneItOpensWithNorItsRemoval) {
  struct Case {
    SettingsPane pane;
    std::function<void(SettingsState&, std::optional<std::string>)> message;
  };
  const std::vector<Case> cases{
      {SettingsPane::general, [](SettingsState& s, auto m) { s.general.localeMessage = m; }},
      {SettingsPane::profession, [](SettingsState& s, auto m) { s.profession.message = m; }},
      {SettingsPane::writingStyle, [](SettingsState& s, auto m) { s.writingStyle.message = m; }},
      {SettingsPane::apps, [](SettingsState& s, auto m) { s.apps.message = m; }},
      {SettingsPane::privacy, [](SettingsState& s, auto m) { s.privacy.message = m; }},
  };
  const auto with = [&](const Case& c, std::optional<std::string> message) {
    auto state = everyPane(c.pane);
    for (const auto& each : cases) each.message(state, "Shown from the start");
    c.message(state, std::move(message));
    return state;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.pane));
    announcer.clear();
    shown(with(c, "Shown from the start"));
    EXPECT_TRUE(announcer.announcements().empty());
    publish(with(c, "Velunor can't reach your account settings right now."));
    EXPECT_EQ(announcer.announcements(),
              std::vector<std::string>{"Velunor can't reach your account settings right now."});
    announcer.clear();
    publish(with(c, std::nullopt));
    EXPECT_TRUE(announcer.announcements().empty());
    // Another pane coming in with its message already there says nothing.
    publish(with(c.pane == SettingsPane::general ? cases[1] : cases[0], "Shown from the start"));
    EXPECT_TRUE(announcer.announcements().empty());
  }
}

}  // namespace
}  // namespace VelunorPresentation::settings_pane_view_test
