// The shortcut page of the setup window over a setup screen the test holds,
// with the setup-styled recording sheet of a sheet screen it holds too.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPresentation/setup_section.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "VelunorPresentation/setup_window.hpp"
#include "kit_probe.hpp"
#include "page_fixture.hpp"
#include "setup_screens.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::shortcut_page_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using namespace Testing;

SetupScreenIntent shortcutIntent(SetupShortcutIntent intent) {
  return {SetupScreenIntent::shortcut{std::move(intent)}};
}
SetupScreenIntent choose(HoldKey key) { return shortcutIntent({SetupShortcutIntent::choose{key}}); }
const SetupScreenIntent setYourOwn = shortcutIntent({SetupShortcutIntent::setYourOwn{}});
const SetupScreenIntent openKeyboardSettings = shortcutIntent({SetupShortcutIntent::openKeyboardSettings{}});
const SetupScreenIntent continueSetup = shortcutIntent({SetupShortcutIntent::continueSetup{}});

SetupScreenControl keyChoice(std::string id, std::string title, HoldKey key, bool selected) {
  return setupScreenControl("setup.shortcut." + id, std::move(title), choose(key),
                            ControlRole{ControlRole::choice{selected}});
}

// The page as the core offers it: three hold keys, fn chosen, then "Set
// your own", and the way on.
ShortcutPage shortcut(bool held = false) {
  ShortcutPage page{};
  page.heading = "Choose your talk key";
  page.body = "Hold it down while you speak, let go to stop.";
  page.keys = {keyChoice("fn", "fn", HoldKey::fn, true),
               keyChoice("rightCommand", "Right ⌘", HoldKey::rightCommand, false),
               keyChoice("optionSpace", "⌥ Space", HoldKey::optionSpace, false),
               setupScreenControl("setup.shortcut.setYourOwn", "Set your own", setYourOwn)};
  page.preview = held ? "Listening…" : "Hold fn to try it";
  page.held = held;
  page.next =
      setupScreenControl("setup.shortcut.continue", "Continue", continueSetup, ControlRole{ControlRole::primary{}});
  return page;
}

ShortcutPage refused(ShortcutPage page, bool openFailed) {
  page.refusal = "The system uses fn to switch input sources.";
  page.openSettings = setupScreenControl("setup.shortcut.openSettings", "Open Keyboard Settings", openKeyboardSettings);
  if (openFailed) {
    page.openFailed = SetupScreenNotice{"setup.shortcut.openFailed", "Keyboard Settings didn't open.", std::nullopt};
  }
  return page;
}

SetupScreenState shortcutState(ShortcutPage page) { return setupState({SetupPage::shortcut{std::move(page)}}); }

const RecordingChip accepted{"That's your talk key", false};

class ShortcutPageTest : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  Views::Probe& shown(ShortcutPage page) {
    screen = std::make_shared<HeldSetup>(shortcutState(std::move(page)));
    section = SetupSection::make(queue_, screen, nullptr);
    return open([this] { return SetupWindow{section, &announcer}.body(); });
  }
  void publish(ShortcutPage page) {
    screen->publish(shortcutState(std::move(page)));
    probe_->settle();
  }
  // The page with a recording under way, the core's sheet showing `state`.
  Views::Probe& recording(KeyRecordingState state) {
    sheet = std::make_shared<HeldSheet>(std::move(state));
    auto page = shortcut();
    page.recording = 7;
    screen = std::make_shared<HeldSetup>(shortcutState(page));
    screen->answers.push_back(sheet);
    section = SetupSection::make(queue_, screen, nullptr);
    return open([this] { return SetupWindow{section, &announcer}.body(); });
  }
  std::vector<std::string> ids() const { return identifiers(window_->root()); }
  std::vector<std::string> cards() const {
    std::vector<std::string> out;
    for (const auto& id : ids()) {
      if (id == "setup.shortcut.conflict" || id == "setup.shortcut.openFailed") out.push_back(id);
    }
    return out;
  }
  const Element* text(const std::string& wanted) const {
    const auto found = findAll(
        window_->root(), [&](const Element& e) { return e.node.kind == NodeKind::text && runsText(e) == wanted; });
    return found.empty() ? nullptr : found.front();
  }

  VelunorPlatform::Simulated::RecordingAnnouncer announcer;
  std::shared_ptr<HeldSetup> screen;
  std::shared_ptr<HeldSheet> sheet;
  std::shared_ptr<SetupSection> section;
};

TEST_F(ShortcutPageTest, TheKeysWrapInTheCoresOrderAndEachSendsItsIntent) {
  auto& probe = shown(shortcut());
  EXPECT_EQ(ids(),
            (std::vector<std::string>{"setup.shortcut.fn", "setup.shortcut.rightCommand", "setup.shortcut.optionSpace",
                                      "setup.shortcut.setYourOwn", "setup.shortcut.continue"}));
  // The key buttons, and nothing else, share one wrapping row 10 points apart.
  const auto rows = findAll(window_->root(), [](const Element& e) { return e.node.kind == NodeKind::flow; });
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0]->node.spacing, 10);
  EXPECT_EQ(identifiers(*rows[0]),
            (std::vector<std::string>{"setup.shortcut.fn", "setup.shortcut.rightCommand", "setup.shortcut.optionSpace",
                                      "setup.shortcut.setYourOwn"}));
  const auto selected = probe.find("setup.shortcut.fn").node.modifiers.accessibilityTraits;
  EXPECT_EQ(std::ranges::count(selected, Views::AccessibilityTrait::selected), 1);

  for (const char* id : {"setup.shortcut.rightCommand", "setup.shortcut.setYourOwn", "setup.shortcut.continue"}) {
    EXPECT_TRUE(probe.press(id)) << id;
  }
  EXPECT_EQ(screen->sent(), (std::vector<SetupScreenIntent>{choose(HoldKey::rightCommand), setYourOwn, continueSetup}));
  EXPECT_FALSE(text("Hold fn to try it") == nullptr) << "the preview bar shows the core's text";
}

TEST_F(ShortcutPageTest, ARefusalShowsItsCardAndAFailureToOpenTheSettingsASecondOne) {
  struct Case {
    const char* what;
    ShortcutPage page;
    std::vector<std::string> cards;
  };
  auto failedAlone = shortcut();
  failedAlone.openFailed =
      SetupScreenNotice{"setup.shortcut.openFailed", "Keyboard Settings didn't open.", std::nullopt};
  const std::vector<Case> cases{
      {"no refusal", shortcut(), {}},
      {"a refusal", refused(shortcut(), false), {"setup.shortcut.conflict"}},
      {"a refusal and a failure to open",
       refused(shortcut(), true),
       {"setup.shortcut.conflict", "setup.shortcut.openFailed"}},
      {"a failure to open without a refusal", failedAlone, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    shown(c.page);
    EXPECT_EQ(cards(), c.cards);
  }
  // The refusal's card carries the way to the keyboard's settings.
  auto& probe = shown(refused(shortcut(), true));
  EXPECT_TRUE(probe.exists("setup.shortcut.openSettings"));
  ASSERT_TRUE(probe.press("setup.shortcut.openSettings"));
  EXPECT_EQ(screen->sent(), std::vector<SetupScreenIntent>{openKeyboardSettings});
}

TEST_F(ShortcutPageTest, ThePreviewLightsUpWhileTheKeyIsHeld) {
  shown(shortcut(false));
  ASSERT_NE(text("Hold fn to try it"), nullptr);
  EXPECT_EQ(text("Hold fn to try it")->node.modifiers.foreground, Views::Foreground{SetupStyle::barQuiet});
  publish(shortcut(true));
  ASSERT_NE(text("Listening…"), nullptr);
  EXPECT_EQ(text("Listening…")->node.modifiers.foreground, Views::Foreground{SetupStyle::barStrong});
}

// Where the desktop lets no key be heard, the core offers no key and leaves
// the preview empty: the page shows its sentence and the way on, and no
// preview bar to try a key with.
TEST_F(ShortcutPageTest, APageWithNoKeyToTryShowsNoPreviewBar) {
  const auto previewText = [&] {
    return findAll(window_->root(), [](const Element& e) {
      return e.node.kind == NodeKind::text && (e.node.modifiers.foreground == Views::Foreground{SetupStyle::barQuiet} ||
                                               e.node.modifiers.foreground == Views::Foreground{SetupStyle::barStrong});
    });
  };
  shown(shortcut());
  EXPECT_EQ(previewText().size(), 1U);
  auto unheard = shortcut();
  unheard.keys.clear();
  unheard.preview.clear();
  unheard.refusal = "This Wayland desktop doesn't let apps hear a key held while another app is in front.";
  shown(unheard);
  EXPECT_TRUE(previewText().empty());
  EXPECT_EQ(ids(), (std::vector<std::string>{"setup.shortcut.conflict", "setup.shortcut.continue"}));
  EXPECT_EQ(cards(), (std::vector<std::string>{"setup.shortcut.conflict"}));
}

TEST_F(ShortcutPageTest, WhileRecordingThePageIsDisabledAndHiddenUnderTheSetupSheet) {
  auto state = sheetState({"⌥", "Space"}, accepted, true);
  auto& probe = recording(state);
  // Only the sheet speaks, as one modal container.
  const auto nodes = tree(window_->root());
  ASSERT_EQ(nodes.size(), 1U);
  EXPECT_EQ(nodes[0].identifier, "keyRecording.sheet");
  EXPECT_EQ(std::ranges::count(nodes[0].traits, Views::AccessibilityTrait::modal), 1);
  EXPECT_EQ(identifiers(window_->root()),
            (std::vector<std::string>{"keyRecording.sheet", "keyRecording.caps", "keyRecording.chip",
                                      "keyRecording.cancel", "keyRecording.tryAnother", "keyRecording.use"}));
  const auto* fn = window_->find(probe.find("setup.shortcut.fn").identity);
  ASSERT_NE(fn, nullptr);
  EXPECT_FALSE(fn->environment.enabled);
  EXPECT_FALSE(window_->press(probe.find("setup.shortcut.continue").identity));
  EXPECT_TRUE(screen->sent().empty());

  // The setup face: left-aligned, 400 points wide.
  const auto& face = probe.find("keyRecording.sheet");
  ASSERT_TRUE(face.node.modifiers.frame);
  EXPECT_EQ(face.node.modifiers.frame->width, 400);
  EXPECT_EQ(face.node.alignment, Views::Alignment::leading);
  // Cancel at the left edge, the choices at the right; the primary one
  // has no arrow.
  EXPECT_TRUE(findAll(probe.find("keyRecording.use"), [](const Element& e) {
                return isGlyph(e, GlyphSymbol::arrowRight);
              }).empty());
  const std::vector<std::string> buttons{"keyRecording.cancel", "keyRecording.tryAnother", "keyRecording.use"};
  const auto row =
      findAll(face, [&](const Element& e) { return e.node.kind == NodeKind::hstack && identifiers(e) == buttons; });
  ASSERT_EQ(row.size(), 1U);
  ASSERT_EQ(row[0]->children.size(), 4U);
  EXPECT_EQ(row[0]->children[2].node.kind, NodeKind::spacer);
  EXPECT_EQ(accessibilityNode(window_->root(), "keyRecording.caps")->label, "⌥ Space");

  // The sheet's buttons go to the sheet, not to the page.
  EXPECT_TRUE(probe.press("keyRecording.use"));
  EXPECT_TRUE(probe.press("keyRecording.cancel"));
  EXPECT_EQ(sheet->sent(), (std::vector<KeyRecordingIntent>{KeyRecordingIntent::use, KeyRecordingIntent::cancel}));
  EXPECT_TRUE(screen->sent().empty());

  // The core's choice comes back as a page without a recording: the sheet
  // goes and the page is back.
  publish(shortcut());
  EXPECT_FALSE(probe.exists("keyRecording.sheet"));
  EXPECT_TRUE(window_->find(probe.find("setup.shortcut.fn").identity)->environment.enabled);
  EXPECT_EQ(ids().front(), "setup.shortcut.fn") << "the page can be read again";
}

TEST_F(ShortcutPageTest, AHintOnTheSheetIsInkAndTheOtherLinesSlate) {
  auto state = sheetState();
  state.hint = "Try a key you do not use for anything else.";
  recording(state);
  for (const auto& line : {state.body, state.supportedKeys, state.functionKeyHint}) {
    ASSERT_NE(text(line), nullptr) << line;
    EXPECT_EQ(text(line)->node.modifiers.foreground, Views::Foreground{Tokens::Brand::slate}) << line;
  }
  ASSERT_NE(text(*state.hint), nullptr);
  EXPECT_EQ(text(*state.hint)->node.modifiers.foreground, Views::Foreground{Tokens::Brand::ink});
}

// Each change to a present value is spoken once; the values present when
// the page appears, a hold ending and a refusal going away are not.
TEST_F(ShortcutPageTest, AHoldARefusalAndAFailureToOpenAreSpokenWhenTheyAppear) {
  shown(refused(shortcut(true), true));
  EXPECT_TRUE(announcer.announcements().empty());
  struct Step {
    const char* what;
    ShortcutPage page;
    std::vector<std::string> spoken;
  };
  const std::vector<Step> steps{
      {"the hold ends, the refusal and its failure go", shortcut(false), {}},
      {"the key is held", shortcut(true), {"Listening…"}},
      {"a refusal appears", refused(shortcut(true), false), {"The system uses fn to switch input sources."}},
      {"the settings did not open", refused(shortcut(true), true), {"Keyboard Settings didn't open."}},
      {"nothing changes", refused(shortcut(true), true), {}},
  };
  std::vector<std::string> all;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    publish(step.page);
    all.insert(all.end(), step.spoken.begin(), step.spoken.end());
    EXPECT_EQ(announcer.announcements(), all);
  }
}

// The shortcut page's states, each written where the browser run of the
// view layer loads it and checked here by a strict parse.
class ShortcutPages : public ::testing::Test, protected PageFixture {
 protected:
  void page(const std::string& state, ShortcutPage shown, const std::vector<std::string>& texts,
            std::optional<KeyRecordingState> sheetShown = std::nullopt) {
    if (sheetShown) shown.recording = 3;
    screen_ = std::make_shared<HeldSetup>(shortcutState(std::move(shown)));
    if (sheetShown) screen_->answers.push_back(std::make_shared<HeldSheet>(*sheetShown));
    section_ = SetupSection::make(queue_, screen_, nullptr);
    writeChecked(
        "setup", state,
        [this] {
          return SetupWindow{section_, nullptr}.body();
        },
        {600, 600}, texts);
  }

  std::shared_ptr<HeldSetup> screen_;
  std::shared_ptr<SetupSection> section_;
};

TEST_F(ShortcutPages, Shortcut) {
  page("shortcut-idle", shortcut(),
       {"Choose your talk key", "fn", "Right ⌘", "⌥ Space", "Set your own", "Hold fn to try it", "Continue"});
  page("shortcut-held", shortcut(true), {"Listening…"});
  page("shortcut-refused", refused(shortcut(), true),
       {"The system uses fn to switch input sources.", "Open Keyboard Settings", "Keyboard Settings didn't open."});
  page("shortcut-recording", shortcut(),
       {"Press the key you want to hold", "That's your talk key", "Use this key", "Cancel"},
       sheetState({"⌥", "Space"}, accepted, true));
}

}  // namespace
}  // namespace VelunorPresentation::shortcut_page_test
