#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPresentation/completion_views.hpp"
#include "VelunorPresentation/setup_section.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "VelunorPresentation/setup_window.hpp"
#include "completion_screens.hpp"
#include "kit_probe.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::completion_views_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using namespace Testing;
using Phase = FirstDictationPhase;

constexpr const char* fieldId = "setup.firstDictation.field";

std::optional<Views::Color> colourOf(const Views::ShapePaint& paint) {
  const auto* foreground = std::get_if<Views::Foreground>(&paint.paint);
  const auto* colour = foreground ? std::get_if<Views::Color>(foreground) : nullptr;
  if (colour == nullptr) return std::nullopt;
  return *colour;
}

class CompletionTest : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  // The setup window on the closing page.
  Views::Probe& shown(DonePage page) {
    screen_ = std::make_shared<HeldSetup>(doneState(std::move(page)));
    section_ = SetupSection::make(queue_, screen_, nullptr);
    return open([this] { return SetupWindow{section_, &announcer_}.body(); });
  }
  // The box alone, over the section of a closing page.
  Views::Probe& box(DonePractice practice, std::string text = {}) {
    auto page = donePage();
    page.practice = practice;
    screen_ = std::make_shared<HeldSetup>(doneState(page));
    section_ = SetupSection::make(queue_, screen_, nullptr);
    section_->setPracticeText(std::move(text));
    return open([this, practice] { return TryBox{section_, practice, [] {}}.body(); });
  }
  void publish(DonePage page) {
    screen_->publish(doneState(std::move(page)));
    probe_->settle();
  }
  std::vector<std::string> texts(const Element& root) const {
    std::vector<std::string> out;
    for (const auto* text : findAll(root, [](const Element& e) { return e.node.kind == NodeKind::text; })) {
      out.push_back(runsText(*text));
    }
    return out;
  }
  bool shows(const std::string& wanted) const {
    const auto all = texts(window_->root());
    return std::ranges::find(all, wanted) != all.end();
  }
  std::vector<std::string> ids() const { return identifiers(window_->root()); }
  bool carries(const std::string& id) const {
    const auto all = ids();
    return std::ranges::find(all, id) != all.end();
  }

  VelunorPlatform::Simulated::RecordingAnnouncer announcer_;
  std::shared_ptr<HeldSetup> screen_;
  std::shared_ptr<SetupSection> section_;
};

TEST_F(CompletionTest, TheBoxLooksAsItsPhaseStatusAndTextSay) {
  enum class Beside { titleAndHint, listening, statusChip, resultChip, nothing };
  struct Case {
    Phase phase;
    bool status;
    bool typed;
    bool active;  // the listening and writing look
    Beside beside;
    double height;
  };
  const std::vector<Case> cases{
      {Phase::ready, false, false, false, Beside::titleAndHint, 68},
      {Phase::ready, false, true, false, Beside::nothing, 68},
      {Phase::ready, true, false, false, Beside::titleAndHint, 68},
      {Phase::listening, false, false, true, Beside::listening, 68},
      {Phase::listening, true, true, true, Beside::listening, 68},
      {Phase::writing, false, false, true, Beside::nothing, 68},
      {Phase::writing, true, false, true, Beside::statusChip, 108},
      {Phase::writing, true, true, true, Beside::statusChip, 108},
      {Phase::done, false, true, false, Beside::nothing, 68},
      {Phase::done, true, false, false, Beside::resultChip, 108},
      {Phase::done, true, true, false, Beside::resultChip, 108},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "phase " << static_cast<int>(c.phase) << " status " << c.status << " typed "
                                      << c.typed);
    box(practiceIn(c.phase, c.status ? std::optional<std::string>("Writing it down…") : std::nullopt),
        c.typed ? "Hello" : "");
    const Element& frame = window_->root().children.front();
    ASSERT_TRUE(frame.node.modifiers.frame);
    EXPECT_EQ(frame.node.modifiers.frame->height, c.height);
    EXPECT_EQ(frame.node.modifiers.frame->maxWidth, INFINITY);
    ASSERT_TRUE(frame.background && frame.overlay);
    EXPECT_EQ(colourOf(frame.background->node.paint), c.active ? SetupStyle::tryFill : Tokens::Colours::clear);
    const auto& border = frame.overlay->node.paint;
    EXPECT_EQ(colourOf(border), c.active ? Tokens::Brand::drape : SetupStyle::dashLine);
    EXPECT_EQ(border.stroke.width, 1.5);
    EXPECT_EQ(border.stroke.dash, (std::vector<double>{3, 3}));
    EXPECT_EQ(frame.node.modifiers.clipShape, Views::roundedRectangle(14));

    const auto discs = findAll(frame, [](const Element& e) {
      return e.node.kind == NodeKind::shape && e.node.shape.kind == Views::Shape::Kind::circle;
    });
    ASSERT_FALSE(discs.empty());
    EXPECT_EQ(colourOf(discs.front()->node.paint), c.active ? Tokens::Brand::drape : Tokens::Brand::drapeTint);
    const auto mic = findAll(frame, [](const Element& e) { return isGlyph(e, GlyphSymbol::mic); });
    ASSERT_EQ(mic.size(), 1U);
    EXPECT_EQ(colourOf(mic.front()->node.paint), c.active ? Tokens::Colours::white : Tokens::Brand::drapeDeep);

    const auto shown = texts(frame);
    const auto has = [&](const std::string& text) { return std::ranges::find(shown, text) != shown.end(); };
    const auto capsules = findAll(frame, [](const Element& e) {
      return e.node.kind == NodeKind::shape && e.node.shape.kind == Views::Shape::Kind::capsule &&
             e.node.paint.mode == Views::ShapePaint::Mode::fill && colourOf(e.node.paint) == Tokens::Brand::drape;
    });
    EXPECT_EQ(has("Try it here"), c.beside == Beside::titleAndHint);
    EXPECT_EQ(has("Listening…"), c.beside == Beside::listening);
    EXPECT_EQ(capsules.size(), c.beside == Beside::listening ? 5U : 0U);
    EXPECT_EQ(has("Writing it down…"), c.beside == Beside::statusChip || c.beside == Beside::resultChip);
    const auto checks = findAll(frame, [](const Element& e) { return isGlyph(e, GlyphSymbol::check); });
    EXPECT_EQ(checks.size(), c.beside == Beside::resultChip ? 1U : 0U);
    // The field is covered while listening.
    const auto covers = findAll(frame, [](const Element& e) {
      return e.node.kind == NodeKind::colorFill && e.node.color == SetupStyle::tryFill;
    });
    EXPECT_EQ(covers.size(), c.phase == Phase::listening ? 1U : 0U);
  }
}

TEST_F(CompletionTest, TheHintGoesOnceTextIsThereAndComesBackWhenItIsEmptied) {
  auto& probe = box(practiceIn(Phase::ready));
  EXPECT_TRUE(shows("Try it here"));
  probe.key({"h", 0});
  EXPECT_EQ(section_->practiceText(), "h");
  EXPECT_FALSE(shows("Try it here"));
  section_->setPracticeText("");
  probe.settle();
  EXPECT_TRUE(shows("Try it here"));
}

TEST_F(CompletionTest, TheHintSpeaksItsKeysAsPlainTextAndDrawsThemAtTwiceAScaleOneScreen) {
  Views::Environment scaleOne;
  scaleOne.displayScale = 1;
  open(
      [] {
        return TryHint{{plain("Hold "), key("fn"), plain("+"), key("Space"), plain(" to talk.")}}.body();
      },
      scaleOne);
  const auto nodes = tree(window_->root());
  ASSERT_EQ(nodes.size(), 1U);
  EXPECT_EQ(nodes.front().label, "Hold fn+Space to talk.");
  EXPECT_TRUE(nodes.front().children.empty());
  std::vector<double> scales;
  for (const auto& run : window_->root().children.front().node.runs) {
    if (run.picture) {
      scales.push_back(run.picture->pixelScale);
      EXPECT_EQ(run.baselineOffset, -4);
    }
  }
  EXPECT_EQ(scales, (std::vector<double>{2, 2}));
}

TEST_F(CompletionTest, APushToTalkNoticeTakesThePlaceOfTheBoxAndTheSignInNoticeComesAfterEither) {
  struct Case {
    const char* what;
    bool practice;
    bool practiceNotice;
    bool hotkeyNotice;
    bool signInNotice;
    std::vector<std::string> shown;  // the box's field and the notices, in order
  };
  const std::vector<Case> cases{
      {"the box alone", true, false, false, false, {fieldId}},
      {"the box and its notice", true, true, false, false, {fieldId, "setup.done.practiceNotice"}},
      {"the key's notice instead", true, true, true, false, {"setup.done.hotkey"}},
      {"the key's notice, then sign-in", true, false, true, true, {"setup.done.hotkey", "setup.done.signIn"}},
      {"the box, its notice, then sign-in",
       true,
       true,
       false,
       true,
       {fieldId, "setup.done.practiceNotice", "setup.done.signIn"}},
      {"no practice: only sign-in", false, false, false, true, {"setup.done.signIn"}},
      {"no practice, no notice", false, false, false, false, {}},
  };
  const std::vector<std::string> watched{fieldId, "setup.done.practiceNotice", "setup.done.hotkey",
                                         "setup.done.signIn"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto page = donePage();
    if (!c.practice) page.practice.reset();
    if (c.practiceNotice) page.practice->notice = doneNotice("setup.done.practiceNotice", "We didn't hear anything.");
    if (c.hotkeyNotice) page.hotkeyNotice = doneNotice("setup.done.hotkey", "Your key isn't working yet.");
    if (c.signInNotice) page.signInNotice = doneNotice("setup.done.signIn", "You're not signed in.");
    page.steps = {PermissionLine{"Microphone", "Granted", true}};
    shown(page);
    std::vector<std::string> found;
    for (const auto& id : ids()) {
      if (std::ranges::find(watched, id) != watched.end()) found.push_back(id);
    }
    EXPECT_EQ(found, c.shown);
    // The permission lines belong to other pages.
    EXPECT_FALSE(shows("Microphone"));
  }
}

TEST_F(CompletionTest, CardsAreNumberedInOrderWithTheArrowOnlyOnTheMenuBarCard) {
  for (const auto& keys : {std::vector<std::string>{"fn"}, std::vector<std::string>{"Control", "Option"}}) {
    SCOPED_TRACE(keys.size());
    auto page = donePage(keys);
    std::swap(page.cards[0], page.cards[1]);
    shown(page);
    const auto cards = findAll(
        window_->root(), [](const Element& e) { return e.identity.ends_with("/#0") || e.identity.ends_with("/#1"); });
    const auto cardNamed = [&](const std::string& title) -> const Element* {
      for (const auto* card : cards) {
        const auto inside = texts(*card);
        if (std::ranges::find(inside, title) != inside.end()) return card;
      }
      return nullptr;
    };
    const auto* talk = cardNamed("Hold to talk");
    const auto* menuBar = cardNamed("Find Velunor in the menu bar");
    ASSERT_TRUE(talk && menuBar);
    EXPECT_TRUE(talk->identity.ends_with("/#0"));
    const auto numbers = [&](const Element& card) {
      std::vector<std::string> digits;
      for (const auto& text : texts(card)) {
        if (text == "1" || text == "2") digits.push_back(text);
      }
      return digits;
    };
    EXPECT_EQ(numbers(*talk), std::vector<std::string>{"1"});
    EXPECT_EQ(numbers(*menuBar), std::vector<std::string>{"2"});
    const auto arrows = [](const Element& card) {
      return findAll(card, [](const Element& e) { return isGlyph(e, GlyphSymbol::arrowUp); }).size();
    };
    EXPECT_EQ(arrows(*talk), 0U);
    EXPECT_EQ(arrows(*menuBar), 1U);
    // The last cap stretches only when there are two or more.
    const auto last = findAll(*talk, [&](const Element& e) {
      return e.node.kind == NodeKind::text && runsText(e) == keys.back() && e.node.modifiers.frame;
    });
    ASSERT_EQ(last.size(), 1U);
    EXPECT_EQ(last.front()->node.modifiers.frame->maxWidth == INFINITY, keys.size() > 1);
  }
}

TEST_F(CompletionTest, TheFooterListsTheControlsThenTheSignInOnesWithTheGearOnTheOwnQuietOne) {
  auto page = donePage();
  page.signInControls = {
      setupScreenControl("setup.done.signInLater", "Sign in later", doneIntent(SetupDoneIntent::tryInMail),
                         ControlRole{ControlRole::quiet{}}),
      setupScreenControl("setup.done.tryInMessages", "Try in Messages", doneIntent(SetupDoneIntent::tryInMessages))};
  auto& probe = shown(page);
  std::vector<std::string> footer;
  for (const auto& id : ids()) {
    if (id.starts_with("setup.done.") && id != "setup.done.practiceNotice") footer.push_back(id);
  }
  EXPECT_EQ(footer, (std::vector<std::string>{"setup.done.openSettings", "setup.done.signInLater",
                                              "setup.done.tryInMessages", "setup.done.startUsing"}));
  const auto gear = [&](const std::string& id) {
    return !findAll(probe.find(id), [](const Element& e) { return isGlyph(e, GlyphSymbol::gear); }).empty();
  };
  EXPECT_TRUE(gear("setup.done.openSettings"));
  EXPECT_FALSE(gear("setup.done.signInLater"));
  EXPECT_FALSE(gear("setup.done.tryInMessages"));
  EXPECT_FALSE(gear("setup.done.startUsing"));
  ASSERT_TRUE(probe.press("setup.done.tryInMessages"));
  EXPECT_EQ(screen_->sent(), std::vector<SetupScreenIntent>{doneIntent(SetupDoneIntent::tryInMessages)});
}

TEST_F(CompletionTest, ReturnInThePracticeFieldSendsTheFirstEnabledPrimaryOrNothing) {
  auto disabled = doneStart;
  disabled.enabled = false;
  auto second = setupScreenControl("setup.done.tryInMail", "Try in Mail", doneIntent(SetupDoneIntent::tryInMail),
                                   ControlRole{ControlRole::primary{}});
  struct Case {
    const char* what;
    std::vector<SetupScreenControl> controls;
    std::vector<SetupScreenControl> signIn;
    std::vector<SetupScreenIntent> sent;
  };
  const std::vector<Case> cases{
      {"one primary", {doneSettings, doneStart}, {}, {doneStart.intent}},
      {"two primaries: the first", {doneSettings, doneStart, second}, {}, {doneStart.intent}},
      {"a disabled one is passed over", {disabled, second}, {}, {second.intent}},
      {"none enabled: nothing", {doneSettings, disabled}, {}, {}},
      {"a sign-in primary is never the one", {doneSettings}, {second}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto page = donePage();
    page.controls = c.controls;
    page.signInControls = c.signIn;
    auto& probe = shown(page);
    // The field took the focus when the page opened.
    EXPECT_TRUE(probe.key({"return", 0}));
    EXPECT_EQ(screen_->sent(), c.sent);
    EXPECT_EQ(section_->practiceText(), "");
  }
}

TEST_F(CompletionTest, EachWatchedTextIsSpokenOnceWhenItChangesToAPresentText) {
  auto page = donePage();
  page.signInNotice = doneNotice("setup.done.signIn", "Sign in to sync.");
  page.practice->status = "Writing…";
  shown(page);
  // What is there when the page opens is not spoken.
  EXPECT_TRUE(announcer_.announcements().empty());

  auto next = page;
  next.signInNotice->message = "You're signed in.";
  next.hotkeyNotice = doneNotice("setup.done.hotkey", "Your key isn't working yet.");
  next.practice->status = "Done: 3 words";
  next.practice->notice = doneNotice("setup.done.practiceNotice", "That was quiet.");
  publish(next);
  EXPECT_EQ(announcer_.announcements(), (std::vector<std::string>{"You're signed in.", "Your key isn't working yet.",
                                                                  "Done: 3 words", "That was quiet."}));
  // Going away, or staying the same, says nothing.
  announcer_.clear();
  auto gone = next;
  gone.signInNotice.reset();
  gone.hotkeyNotice.reset();
  gone.practice->status.reset();
  gone.practice->notice.reset();
  publish(next);
  publish(gone);
  EXPECT_TRUE(announcer_.announcements().empty());
}

}  // namespace
}  // namespace VelunorPresentation::completion_views_test
