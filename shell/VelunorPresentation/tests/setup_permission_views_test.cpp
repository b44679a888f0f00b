#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPresentation/fade_mask.hpp"
#include "VelunorPresentation/microphone_input_store.hpp"
#include "VelunorPresentation/setup_section.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "VelunorPresentation/setup_window.hpp"
#include "kit_probe.hpp"
#include "microphone_rows.hpp"
#include "setup_permission_pages.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::setup_permission_views_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using namespace Testing;

// The microphone, accessibility and privacy pages in the setup window over
// a setup screen the test holds; the microphone rows, when the section has
// them, over a rows screen the test holds too.
class PermissionPages : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  Views::Probe& shown(SetupScreenState first, bool withRows = false) {
    screen = std::make_shared<HeldSetup>(std::move(first));
    std::shared_ptr<MicrophoneInputStore> rowsStore;
    if (withRows) {
      rows = std::make_shared<HeldRows>(rowsState());
      rowsStore = std::make_shared<MicrophoneInputStore>(queue_, rows, MicrophoneLevelStore::make(queue_), announcer);
    }
    section = SetupSection::make(queue_, screen, rowsStore);
    return open([this] { return SetupWindow{section, &announcer}.body(); });
  }
  void publish(SetupScreenState state) {
    screen->publish(std::move(state));
    probe_->settle();
  }
  const Element& root() const { return window_->root(); }
  std::vector<std::string> ids() const { return identifiers(root()); }
  bool carries(const std::string& id) const {
    const auto all = ids();
    return std::ranges::find(all, id) != all.end();
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto* text : findAll(root(), [](const Element& e) { return e.node.kind == NodeKind::text; })) {
      out.push_back(runsText(*text));
    }
    return out;
  }
  bool showsText(const std::string& wanted) const {
    const auto shown = texts();
    return std::ranges::find(shown, wanted) != shown.end();
  }
  std::size_t glyphs(GlyphSymbol symbol) const {
    return findAll(root(), [symbol](const Element& e) { return isGlyph(e, symbol); }).size();
  }
  // The tiles of a side, in the order met.
  std::vector<const Element*> tiles(double side) const {
    return findAll(root(), [side](const Element& e) {
      return e.background && e.overlay && e.node.modifiers.frame && e.node.modifiers.frame->width == side &&
             e.node.modifiers.frame->height == side && e.node.modifiers.accessibilityHidden;
    });
  }
  // The white cards of the page, notice cards among them.
  std::size_t cards() const {
    return findAll(root(),
                   [](const Element& e) {
                     return e.background && e.background->node.kind == NodeKind::shape &&
                            e.background->node.shape.kind == Views::Shape::Kind::roundedRectangle &&
                            e.background->node.shape.cornerRadius == 14 &&
                            e.background->node.paint.paint == std::variant<Views::Foreground, Views::LinearGradient>{
                                                                  Views::Foreground{SetupStyle::cardFill}};
                   })
        .size();
  }
  // The footer's step dots: whether each is reached.
  std::vector<bool> dots() const {
    std::vector<bool> out;
    for (const auto* dot : findAll(root(), [](const Element& e) {
           return e.node.kind == NodeKind::shape && e.node.shape.kind == Views::Shape::Kind::circle &&
                  e.node.modifiers.frame && e.node.modifiers.frame->width == 6;
         })) {
      out.push_back(dot->node.paint.paint ==
                    std::variant<Views::Foreground, Views::LinearGradient>{Views::Foreground{SetupStyle::ink}});
    }
    return out;
  }
  static std::vector<bool> reached(int of, int total = 7) {
    std::vector<bool> out(total, false);
    std::fill_n(out.begin(), of, true);
    return out;
  }
  // The rows of a card, each identified as `id`: how many elements each
  // holds (a divider and the row, or the row alone).
  std::vector<std::size_t> rowParts(const std::vector<std::string>& rowIds) const {
    std::vector<std::size_t> out;
    for (const auto& id : rowIds) out.push_back(row(id) ? row(id)->children.size() : 0);
    return out;
  }
  static bool hasSpinner(const Element& within) {
    return !findAll(within, [](const Element& e) { return e.node.kind == NodeKind::spinner; }).empty();
  }
  bool spinnerIn(const std::string& id) const { return hasSpinner(probe_->find(id)); }
  // A row of a card by the identity its list gives it.
  const Element* row(const std::string& id) const {
    const auto rows = findAll(root(), [&](const Element& e) { return e.identity.ends_with("/#" + id); });
    return rows.size() == 1 ? rows[0] : nullptr;
  }

  VelunorPlatform::Simulated::RecordingAnnouncer announcer;
  std::shared_ptr<HeldSetup> screen;
  std::shared_ptr<HeldRows> rows;
  std::shared_ptr<SetupSection> section;
};

// --- Microphone -----------------------------------------------------------

TEST_F(PermissionPages, TheMicrophoneTileFollowsTheScreenAndTheFootIsAtStepFourOfSeven) {
  struct Case {
    SetupMicrophoneScreen screen;
    GlyphSymbol glyph;
  };
  for (const auto& c : std::vector<Case>{{SetupMicrophoneScreen::ask, GlyphSymbol::mic},
                                         {SetupMicrophoneScreen::granted, GlyphSymbol::mic},
                                         {SetupMicrophoneScreen::denied, GlyphSymbol::micOff},
                                         {SetupMicrophoneScreen::restricted, GlyphSymbol::micOff}}) {
    const auto what = static_cast<int>(c.screen);
    shown(microphoneState(microphonePage(c.screen)), true);
    const auto tile = tiles(44);
    ASSERT_EQ(tile.size(), 1U) << what;
    EXPECT_EQ(
        tile[0]->background->node.paint.paint,
        (std::variant<Views::Foreground, Views::LinearGradient>{Views::Foreground{Tokens::Colours::quaternaryFill}}))
        << "the neutral look: " << what;
    EXPECT_EQ(glyphs(c.glyph), 1U) << what;
    EXPECT_EQ(glyphs(c.glyph == GlyphSymbol::mic ? GlyphSymbol::micOff : GlyphSymbol::mic), 0U) << what;
    EXPECT_EQ(dots(), reached(4)) << what;
    EXPECT_TRUE(showsText(microphonePage(c.screen).heading)) << what;
    EXPECT_TRUE(showsText("Velunor listens only while you hold your key.")) << what;
    // The steps, lines and footnote are never this page's to show.
    for (const auto* hidden : {"Choose Privacy & Security", "Then Microphone", "Your voice is never stored.",
                               "You can change this later in System Settings."}) {
      EXPECT_FALSE(showsText(hidden)) << hidden << " " << what;
    }
  }
}

TEST_F(PermissionPages, TheMicrophoneRowsShowOnlyWhenThePageAsksAndTheSectionHasThem) {
  struct Case {
    bool asks;
    bool store;
  };
  for (const auto& c : std::vector<Case>{{true, true}, {true, false}, {false, true}, {false, false}}) {
    auto page = microphonePage(SetupMicrophoneScreen::granted);
    page.rows = c.asks;
    shown(microphoneState(page), c.store);
    EXPECT_EQ(carries("microphone.input.picker"), c.asks && c.store) << c.asks << c.store;
    EXPECT_EQ(carries("microphone.input.level"), c.asks && c.store) << c.asks << c.store;
  }
  // The rows come and go with the record, over the same store.
  auto page = microphonePage(SetupMicrophoneScreen::granted);
  auto& probe = shown(microphoneState(page), true);
  ASSERT_TRUE(probe.pick("microphone.input.picker", "input:built-in"));
  EXPECT_EQ(rows->sent().size(), 1U) << "the rows send to their own screen";
  EXPECT_TRUE(screen->sent().empty());
  page.rows = false;
  publish(microphoneState(page));
  EXPECT_FALSE(carries("microphone.input.picker"));
  page.rows = true;
  publish(microphoneState(page));
  EXPECT_TRUE(carries("microphone.input.picker"));
}

TEST_F(PermissionPages, TheMicrophoneStatusAndNoticeShowOnlyWhenPresentAndTheButtonsSendTheirIntents) {
  auto page = microphonePage(SetupMicrophoneScreen::granted);
  auto& probe = shown(microphoneState(page));
  EXPECT_EQ(ids(), std::vector<std::string>{"setup.microphone.continue"}) << "no status, no notice";
  const auto bare = texts().size();

  page.status = "Using USB Microphone";
  page.notice = microphoneNotice("We can't hear anything.", false);
  publish(microphoneState(page));
  EXPECT_TRUE(showsText("Using USB Microphone"));
  EXPECT_EQ(texts().size(), bare + 2) << "the status and the notice's message";
  ASSERT_TRUE(probe.exists("setup.microphone.notice"));
  EXPECT_TRUE(
      findAll(probe.find("setup.microphone.notice"), [](const Element& e) { return e.node.kind == NodeKind::button; })
          .empty())
      << "a notice without an action has no button";

  page.notice = microphoneNotice("We can't hear anything.");
  publish(microphoneState(page));
  ASSERT_TRUE(probe.press("setup.microphone.notice.tryAgain"));
  ASSERT_TRUE(probe.press("setup.microphone.continue"));
  // A cancelling control sends its intent like any other.
  publish(microphoneState(microphonePage(SetupMicrophoneScreen::denied)));
  ASSERT_TRUE(probe.press("setup.microphone.quit"));
  ASSERT_TRUE(probe.press("setup.microphone.openSettings"));
  EXPECT_EQ(screen->sent(), (std::vector<SetupScreenIntent>{microphoneIntent(SetupMicrophoneIntent::tryAgain),
                                                            microphoneIntent(SetupMicrophoneIntent::continueSetup),
                                                            microphoneIntent(SetupMicrophoneIntent::quit),
                                                            microphoneIntent(SetupMicrophoneIntent::openSettings)}));
}

TEST_F(PermissionPages, TheMicrophonePageSpeaksAScreenChangesAnnouncementAndANewNoticeOnlyOnChange) {
  auto first = microphonePage(SetupMicrophoneScreen::granted);
  first.notice = microphoneNotice("Already here.");
  shown(microphoneState(first));
  EXPECT_TRUE(announcer.announcements().empty()) << "nothing at first, though both are present";

  struct Step {
    const char* what;
    MicrophonePage page;
    std::vector<std::string> spoken;  // what this step adds
  };
  const auto with = [](MicrophonePage page, std::optional<std::string> announcement,
                       std::optional<SetupScreenNotice> notice = std::nullopt) {
    page.announcement = std::move(announcement);
    page.notice = std::move(notice);
    return page;
  };
  const std::vector<Step> steps{
      {"the same screen, another announcement", with(first, "Still allowed.", first.notice), {}},
      {"the notice goes away", with(first, "Still allowed."), {}},
      {"a new screen with an announcement",
       with(microphonePage(SetupMicrophoneScreen::denied), "Access is off."),
       {"Access is off."}},
      {"a new screen without one", with(microphonePage(SetupMicrophoneScreen::restricted), std::nullopt), {}},
      {"a new notice",
       with(microphonePage(SetupMicrophoneScreen::restricted), std::nullopt, microphoneNotice("Try once more.")),
       {"Try once more."}},
      {"a new screen and a new notice together",
       with(microphonePage(SetupMicrophoneScreen::ask), "Asking again.", microphoneNotice("Answer the prompt.")),
       {"Asking again.", "Answer the prompt."}},
      {"the same again",
       with(microphonePage(SetupMicrophoneScreen::ask), "Asking again.", microphoneNotice("Answer the prompt.")),
       {}},
  };
  std::vector<std::string> spoken;
  for (const auto& step : steps) {
    publish(microphoneState(step.page));
    spoken.insert(spoken.end(), step.spoken.begin(), step.spoken.end());
    EXPECT_EQ(announcer.announcements(), spoken) << step.what;
  }
}

// --- Accessibility ----------------------------------------------------------

TEST_F(PermissionPages, TheExplainingScreenHasTheKeyTileOnlyWithoutANoticeAndTheWaitingScreenNever) {
  struct Case {
    SetupAccessibilityScreen screen;
    bool notice;
    bool tile;
  };
  for (const auto& c : std::vector<Case>{{SetupAccessibilityScreen::explain, false, true},
                                         {SetupAccessibilityScreen::explain, true, false},
                                         {SetupAccessibilityScreen::waiting, false, false},
                                         {SetupAccessibilityScreen::waiting, true, false}}) {
    auto page = accessibilityPage(c.screen);
    if (c.notice) page.notice = accessibilityNotice("We couldn't open System Settings.");
    auto& probe = shown(accessibilityState(page));
    const auto what = std::to_string(static_cast<int>(c.screen)) + (c.notice ? " with a notice" : "");
    EXPECT_EQ(tiles(44).size(), c.tile ? 1U : 0U) << what;
    EXPECT_EQ(glyphs(GlyphSymbol::key), c.tile ? 1U : 0U) << what;
    EXPECT_EQ(probe.exists("setup.accessibility.notice"), c.notice) << what;
    EXPECT_EQ(dots(), reached(5)) << what;
    EXPECT_TRUE(showsText(page.heading)) << what;
    EXPECT_TRUE(showsText(page.body)) << what;
  }
}

TEST_F(PermissionPages, EachPermissionLineIsACheckOrABrickCrossWithADividerAboveAllButTheFirst) {
  shown(accessibilityState(accessibilityPage()));
  const auto marks =
      findAll(root(), [](const Element& e) { return isGlyph(e, GlyphSymbol::check) || isGlyph(e, GlyphSymbol::x); });
  ASSERT_EQ(marks.size(), 3U);
  const auto colour = [](const Element& e) { return std::get<Views::Foreground>(e.node.paint.paint); };
  EXPECT_TRUE(isGlyph(*marks[0], GlyphSymbol::check));
  EXPECT_EQ(colour(*marks[0]), Views::Foreground{Tokens::Colours::secondary});
  EXPECT_TRUE(isGlyph(*marks[1], GlyphSymbol::check));
  EXPECT_TRUE(isGlyph(*marks[2], GlyphSymbol::x));
  EXPECT_EQ(colour(*marks[2]), Views::Foreground{SetupStyle::brick});
  EXPECT_EQ(rowParts({"line0", "line1", "line2"}), (std::vector<std::size_t>{1, 2, 2}));
  // Each row speaks as one element: its label and hint.
  EXPECT_TRUE(showsText("Read your screen or keystrokes"));
  EXPECT_TRUE(showsText("Velunor never watches what you do."));

  // With no lines the card is still there, empty.
  auto page = accessibilityPage();
  const auto withLines = cards();
  page.lines.clear();
  publish(accessibilityState(page));
  EXPECT_EQ(cards(), withLines);
  EXPECT_EQ(glyphs(GlyphSymbol::check) + glyphs(GlyphSymbol::x), 0U);
}

TEST_F(PermissionPages, TheWaitingScreenPicturesTheSystemsRowAsOneElementBesideAStatusChip) {
  auto& probe = shown(accessibilityState(accessibilityPage(SetupAccessibilityScreen::waiting)));
  const auto brandTiles = tiles(26);
  ASSERT_EQ(brandTiles.size(), 1U);
  EXPECT_EQ(brandTiles[0]->background->node.paint.paint,
            (std::variant<Views::Foreground, Views::LinearGradient>{Views::Foreground{SetupStyle::brandFill}}));
  EXPECT_EQ(glyphs(GlyphSymbol::wave), 1U);
  EXPECT_TRUE(showsText("Velunor"));
  EXPECT_TRUE(showsText("Waiting for access…"));
  EXPECT_TRUE(findAll(root(), [](const Element& e) { return e.node.kind == NodeKind::toggle; }).empty())
      << "the switch is a picture, nothing to flip";
  // The pictured row is one element that combines its children.
  const auto combined = findAll(root(), [](const Element& e) {
    return e.node.kind == NodeKind::hstack &&
           e.node.modifiers.accessibilityChildren == Views::AccessibilityChildren::combine &&
           !findAll(e, [](const Element& inner) {
              return inner.node.kind == NodeKind::text && runsText(inner) == "Velunor";
            }).empty();
  });
  ASSERT_EQ(combined.size(), 1U);
  EXPECT_FALSE(findAll(*combined[0],
                       [](const Element& e) { return e.node.modifiers.frame && e.node.modifiers.frame->width == 38; })
                   .empty())
      << "the decorative switch is in it";
  EXPECT_EQ(ids(), (std::vector<std::string>{"setup.accessibility.later", "setup.accessibility.openSettings"}));
  ASSERT_TRUE(probe.press("setup.accessibility.openSettings"));
  EXPECT_EQ(screen->sent(),
            std::vector<SetupScreenIntent>{accessibilityIntent(SetupAccessibilityIntent::openSettings)});
}

TEST_F(PermissionPages, TheAccessibilityPageSpeaksTheHeadingOnMovingToWaitingAndANewNoticeOnlyOnChange) {
  // A page first shown waiting says nothing.
  shown(accessibilityState(accessibilityPage(SetupAccessibilityScreen::waiting)));
  EXPECT_TRUE(announcer.announcements().empty());

  auto explaining = accessibilityPage();
  explaining.notice = accessibilityNotice("Already here.");
  shown(accessibilityState(explaining));
  EXPECT_TRUE(announcer.announcements().empty()) << "nor one first shown with a notice";

  const auto noticed = [](AccessibilityPage page, std::optional<std::string> message) {
    page.notice.reset();
    if (message) page.notice = accessibilityNotice(*message);
    return page;
  };
  struct Step {
    const char* what;
    AccessibilityPage page;
    std::vector<std::string> spoken;
  };
  const auto waiting = accessibilityPage(SetupAccessibilityScreen::waiting);
  const std::vector<Step> steps{
      {"to waiting, the notice kept", noticed(waiting, "Already here."), {"Turn on Velunor in the list"}},
      {"waiting still", noticed(waiting, "Already here."), {}},
      {"the notice goes away", noticed(waiting, std::nullopt), {}},
      {"back to explaining, a new notice",
       noticed(accessibilityPage(), "Access is still off."),
       {"Access is still off."}},
      {"to waiting again", noticed(waiting, "Access is still off."), {"Turn on Velunor in the list"}},
  };
  std::vector<std::string> spoken;
  for (const auto& step : steps) {
    publish(accessibilityState(step.page));
    spoken.insert(spoken.end(), step.spoken.begin(), step.spoken.end());
    EXPECT_EQ(announcer.announcements(), spoken) << step.what;
  }
}

TEST_F(PermissionPages, AccessibilityButtonsShowDisabledAndBusyAndSendTheirIntentWhateverCancels) {
  auto page = accessibilityPage();
  page.controls[0].enabled = false;
  page.controls[1].busy = true;
  page.notice = accessibilityNotice("We couldn't open System Settings.");
  auto& probe = shown(accessibilityState(page));
  EXPECT_FALSE(probe.find("setup.accessibility.later").environment.enabled);
  EXPECT_FALSE(probe.press("setup.accessibility.later"));
  EXPECT_TRUE(spinnerIn("setup.accessibility.openSettings"));
  EXPECT_FALSE(spinnerIn("setup.accessibility.later"));
  ASSERT_TRUE(probe.press("setup.accessibility.openSettings")) << "busy, and still usable";
  ASSERT_TRUE(probe.press("setup.accessibility.notice.tryAgain"));
  // Enabled again, the cancelling one sends its intent as it is.
  page.controls[0].enabled = true;
  publish(accessibilityState(page));
  ASSERT_TRUE(probe.press("setup.accessibility.later"));
  EXPECT_EQ(screen->sent(), (std::vector<SetupScreenIntent>{accessibilityIntent(SetupAccessibilityIntent::openSettings),
                                                            accessibilityIntent(SetupAccessibilityIntent::tryAgain),
                                                            accessibilityIntent(SetupAccessibilityIntent::later)}));
}

// --- Privacy ------------------------------------------------------------------

TEST_F(PermissionPages, ThePrivacyPageShowsItsFactsSwitchesAndNoticeInAScrollAreaThatFadesOutAtTheBottom) {
  auto page = privacyPage();
  page.notice = privacyNotice("We couldn't save your choice.");
  auto& probe = shown(privacyState(page));
  for (const auto& fact : page.facts) EXPECT_TRUE(showsText(fact)) << fact;
  EXPECT_EQ(ids(),
            (std::vector<std::string>{"setup.privacy.context", "setup.privacy.reliability", "setup.privacy.notice",
                                      "setup.privacy.notice.tryAgain", "setup.privacy.finish"}))
      << "the busy clipboard switch is a spinner";
  ASSERT_TRUE(row("setup.privacy.clipboard"));
  EXPECT_TRUE(hasSpinner(*row("setup.privacy.clipboard")));
  EXPECT_FALSE(hasSpinner(*row("setup.privacy.context")));
  EXPECT_EQ(rowParts({"setup.privacy.context", "setup.privacy.clipboard", "setup.privacy.reliability"}),
            (std::vector<std::size_t>{1, 2, 2}));
  EXPECT_EQ(dots(), reached(7)) << "every step reached";

  const auto areas = findAll(root(), [](const Element& e) { return e.node.kind == NodeKind::scroll; });
  ASSERT_EQ(areas.size(), 1U);
  ASSERT_TRUE(areas[0]->node.modifiers.mask);
  const auto& mask = *areas[0]->node.modifiers.mask;
  const auto expected = bottomFadeMask();
  ASSERT_EQ(mask.children.size(), expected.children.size());
  EXPECT_EQ(mask.children[1].gradient, expected.children[1].gradient);
  EXPECT_EQ(mask.children[1].modifiers.frame->height, 16.0);
  // The column in it leaves the fade's height free below its last card.
  ASSERT_EQ(areas[0]->children.size(), 1U);
  const auto& column = areas[0]->children[0].node.modifiers;
  ASSERT_TRUE(column.padding);
  EXPECT_EQ(*column.padding, (Views::EdgeInsets{0, 0, 16, 0}));
  EXPECT_FALSE(probe.find("setup.privacy.notice").node.modifiers.mask);
}

TEST_F(PermissionPages, APrivacyPageWithoutFactsSwitchesOrNoticeStillShowsTheEmptyCardAndTheFoot) {
  auto page = privacyPage();
  shown(privacyState(page));
  const auto full = texts().size();
  const auto withSwitches = cards();
  page.facts.clear();
  page.toggles.clear();
  publish(privacyState(page));
  EXPECT_EQ(texts().size(), full - 3 - 2 * 3) << "no facts, no labels and hints";
  EXPECT_EQ(cards(), withSwitches) << "the switch card stays, empty";
  EXPECT_EQ(ids(), std::vector<std::string>{"setup.privacy.finish"});
  EXPECT_EQ(dots(), reached(7));
  // A notice without an action is a message alone.
  page.notice = privacyNotice("Your choices are saved on this Mac only.", false);
  publish(privacyState(page));
  EXPECT_EQ(ids(), (std::vector<std::string>{"setup.privacy.notice", "setup.privacy.finish"}));
  EXPECT_EQ(cards(), withSwitches + 1);
}

TEST_F(PermissionPages, FlippingAPrivacySwitchSendsItsIntentAndTheSwitchWaitsForTheNextState) {
  auto page = privacyPage();
  page.toggles[1].busy = false;
  auto& probe = shown(privacyState(page));
  ASSERT_TRUE(probe.toggle("setup.privacy.context"));    // on: flipped off
  ASSERT_TRUE(probe.toggle("setup.privacy.clipboard"));  // off: flipped on
  EXPECT_EQ(screen->sent(), (std::vector<SetupScreenIntent>{page.toggles[0].turnOff, page.toggles[1].turnOn}));
  EXPECT_TRUE(probe.find("setup.privacy.context").node.isOn) << "the switch moves only when the core says so";
  EXPECT_FALSE(probe.find("setup.privacy.clipboard").node.isOn);
  page.toggles[0].on = false;
  publish(privacyState(page));
  EXPECT_FALSE(probe.find("setup.privacy.context").node.isOn);
  ASSERT_TRUE(probe.toggle("setup.privacy.context"));
  EXPECT_EQ(screen->sent().back(), page.toggles[0].turnOn);
  // A disabled switch takes no flip.
  page.toggles[2].enabled = false;
  publish(privacyState(page));
  EXPECT_FALSE(probe.toggle("setup.privacy.reliability"));
  EXPECT_EQ(screen->sent().size(), 3U);
  ASSERT_TRUE(probe.press("setup.privacy.finish"));
  EXPECT_EQ(screen->sent().back(), privacyIntent(SetupPrivacyIntent{SetupPrivacyIntent::finish{}}));
}

TEST_F(PermissionPages, ThePrivacyPageSpeaksANewNoticeMessageOnlyOnChange) {
  auto page = privacyPage();
  page.notice = privacyNotice("Already here.");
  shown(privacyState(page));
  EXPECT_TRUE(announcer.announcements().empty());
  page.toggles[0].on = false;
  publish(privacyState(page));
  EXPECT_TRUE(announcer.announcements().empty()) << "the same message";
  page.notice = privacyNotice("We couldn't save your choice.");
  publish(privacyState(page));
  page.notice.reset();
  publish(privacyState(page));
  page.notice = privacyNotice("We couldn't save your choice.");
  publish(privacyState(page));
  EXPECT_EQ(announcer.announcements(),
            (std::vector<std::string>{"We couldn't save your choice.", "We couldn't save your choice."}))
      << "a message coming back after none is new again";
}

}  // namespace
}  // namespace VelunorPresentation::setup_permission_views_test
