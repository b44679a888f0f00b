#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
#include "setup_screens.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::setup_window_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using namespace Testing;

// The setup window over a setup screen the test holds.
class SetupWindowTest : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  Views::Probe& shown(SetupScreenState first) {
    screen = std::make_shared<HeldSetup>(std::move(first));
    section = SetupSection::make(queue_, screen, nullptr);
    return open([this] { return SetupWindow{section, &announcer}.body(); });
  }
  Views::Probe& shown(SignInPage page) { return shown(signInState(std::move(page))); }
  Views::Probe& shown(ProfessionPage page) { return shown(professionState(std::move(page))); }
  void publish(SetupScreenState state) {
    screen->publish(std::move(state));
    probe_->settle();
  }
  std::vector<std::string> ids() const { return identifiers(window_->root()); }
  std::vector<const Element*> all(NodeKind kind) const {
    return findAll(window_->root(), [kind](const Element& e) { return e.node.kind == kind; });
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto* text : all(NodeKind::text)) out.push_back(runsText(*text));
    return out;
  }
  bool showsText(const std::string& wanted) const {
    const auto shown = texts();
    return std::ranges::find(shown, wanted) != shown.end();
  }
  std::string focused() const { return window_->focusedIdentity().value_or(""); }

  VelunorPlatform::Simulated::RecordingAnnouncer announcer;
  std::shared_ptr<HeldSetup> screen;
  std::shared_ptr<SetupSection> section;
};

bool isClearSurface(const Element& e) {
  return e.node.kind == NodeKind::colorFill && e.node.color == Tokens::Colours::clear && e.node.modifiers.frame &&
         e.node.modifiers.frame->width == 600 && e.node.modifiers.frame->height == 600;
}

// The rim of a field or box: its colour and line width.
struct Rim {
  Views::Color colour;
  double width = 0;
  friend bool operator==(const Rim&, const Rim&) = default;
};
std::optional<Rim> rim(const Element& e) {
  if (!e.overlay || e.overlay->node.kind != NodeKind::shape) return std::nullopt;
  const auto& paint = e.overlay->node.paint;
  const auto* foreground = std::get_if<Views::Foreground>(&paint.paint);
  const auto* colour = foreground ? std::get_if<Views::Color>(foreground) : nullptr;
  if (colour == nullptr) return std::nullopt;
  return Rim{*colour, paint.stroke.width};
}
const Rim brandRim{Tokens::Brand::drape, 1.5};
const Rim plainRim{SetupStyle::cardLine, 1};

TEST_F(SetupWindowTest, EachPageHasItsViewOnALightSurfaceAndThePagesWithoutOneAreEmpty) {
  struct Case {
    const char* what;
    SetupScreenState state;
    std::optional<std::string> carries;  // none: the empty surface
  };
  const std::vector<Case> cases{
      {"blank", blankPage(), std::nullopt},
      {"keyboard", setupState({SetupPage::keyboard{KeyboardPage{}}}), std::nullopt},
      {"practice", setupState({SetupPage::practice{KeyboardPracticePage{"Try it", "", "Field", ""}}}), std::nullopt},
      {"sign-in", signInState(welcome()), "setup.signIn.email"},
      {"profession", professionState(professionPage()), "setup.profession.continue"},
  };
  for (const auto& c : cases) {
    shown(c.state);
    const auto& root = window_->root();
    ASSERT_TRUE(root.node.modifiers.frame) << c.what;
    EXPECT_EQ(root.node.modifiers.frame->width, 600) << c.what;
    EXPECT_EQ(root.node.modifiers.frame->height, 600) << c.what;
    EXPECT_EQ(root.node.modifiers.preferredColorScheme, Views::ColorScheme::light) << c.what;
    ASSERT_TRUE(root.background) << c.what;
    EXPECT_EQ(root.background->node.color, SetupStyle::surface) << c.what;
    const auto empty = findAll(root, isClearSurface);
    if (c.carries) {
      EXPECT_TRUE(empty.empty()) << c.what;
      const auto carried = ids();
      EXPECT_NE(std::ranges::find(carried, *c.carries), carried.end()) << c.what;
    } else {
      EXPECT_EQ(empty.size(), 1U) << c.what;
      EXPECT_TRUE(ids().empty()) << c.what;
      EXPECT_TRUE(texts().empty()) << c.what;
    }
  }
  // A page change replaces the page at once.
  publish(signInState(welcome()));
  EXPECT_FALSE(ids().empty());
  publish(blankPage());
  EXPECT_TRUE(ids().empty());
}

TEST_F(SetupWindowTest, StartingAndSignedInShowOnlyTheEmptySurface) {
  for (const auto screen : {SetupSignInScreen::starting, SetupSignInScreen::signedIn}) {
    auto page = welcome();
    page.screen = screen;
    page.notice = setupNotice("Something went wrong.");
    shown(page);
    EXPECT_EQ(findAll(window_->root(), isClearSurface).size(), 1U);
    EXPECT_TRUE(ids().empty());
    EXPECT_TRUE(texts().empty());
  }
}

TEST_F(SetupWindowTest, TheWelcomeChoicesAreWideInTheCoresOrderAboveAFootOfTermsAndLink) {
  auto& probe = shown(welcome());
  EXPECT_EQ(ids(), (std::vector<std::string>{"setup.signIn.google", "setup.signIn.apple", "setup.signIn.email",
                                             "setup.signIn.privacyNotice"}));
  for (const auto* id : {"setup.signIn.google", "setup.signIn.apple", "setup.signIn.email"}) {
    const auto& inner = face(probe.find(id)).children.front().node;
    EXPECT_TRUE(inner.modifiers.frame && inner.modifiers.frame->maxWidth &&
                std::isinf(*inner.modifiers.frame->maxWidth))
        << id;
  }
  EXPECT_TRUE(showsText("By continuing you agree to the terms and the privacy notice."));
  EXPECT_EQ(findAll(window_->root(), [](const Element& e) { return isGlyph(e, GlyphSymbol::wave); }).size(), 1U);
  ASSERT_TRUE(probe.press("setup.signIn.apple"));
  ASSERT_TRUE(probe.press("setup.signIn.privacyNotice"));
  EXPECT_EQ(screen->sent(),
            (std::vector<SetupScreenIntent>{welcome().controls[1].intent, welcome().privacyNotice->intent}));

  // Without either, the foot holds nothing to see.
  shown(welcome(false));
  EXPECT_EQ(ids(), (std::vector<std::string>{"setup.signIn.google", "setup.signIn.apple", "setup.signIn.email"}));
  EXPECT_FALSE(showsText("By continuing you agree to the terms and the privacy notice."));
}

TEST_F(SetupWindowTest, TheAddressFieldSendsOnlyChangedTextsAndReturnAlways) {
  auto& probe = shown(emailEntry("ada"));
  const auto address = [](std::string text) { return SetupScreenIntent{SetupScreenIntent::address{std::move(text)}}; };
  const SetupScreenIntent submit{SetupScreenIntent::submitAddress{}};
  EXPECT_EQ(probe.text("setup.signIn.address"), "ada");
  ASSERT_TRUE(probe.type("setup.signIn.address", "ada"));  // an identical paste
  ASSERT_TRUE(probe.submit("setup.signIn.address"));       // Return, unchanged
  ASSERT_TRUE(probe.type("setup.signIn.address", "ada@"));
  ASSERT_TRUE(probe.type("setup.signIn.address", "ada@"));
  ASSERT_TRUE(probe.type("setup.signIn.address", "ada@e"));
  EXPECT_EQ(screen->sent(), (std::vector<SetupScreenIntent>{submit, address("ada@"), address("ada@e")}));
  // The field keeps what was typed while the core's record lags behind.
  publish(signInState(emailEntry("ada@")));
  EXPECT_EQ(probe.text("setup.signIn.address"), "ada@e");
  // Return from the keyboard, in the focused field.
  ASSERT_TRUE(probe.key({"return"}));
  EXPECT_EQ(screen->sent().back(), submit);
  // The back control cancels; it sends its intent like any other.
  ASSERT_TRUE(probe.press("setup.signIn.back"));
  EXPECT_EQ(screen->sent().back(), signInIntent(SetupSignInIntent{SetupSignInIntent::back{}}));

  // A new entry view starts from the core's text.
  publish(signInState(codeEntry("")));
  publish(signInState(emailEntry("ada@")));
  EXPECT_EQ(probe.text("setup.signIn.address"), "ada@");
}

TEST_F(SetupWindowTest, ADisabledAddressFieldTakesNeitherEditsNorReturn) {
  auto& probe = shown(emailEntry("ada@example.com", false));
  EXPECT_FALSE(probe.type("setup.signIn.address", "bob@example.com"));
  EXPECT_FALSE(probe.submit("setup.signIn.address"));
  EXPECT_TRUE(screen->sent().empty());
  EXPECT_EQ(probe.text("setup.signIn.address"), "ada@example.com");
}

TEST_F(SetupWindowTest, TheAddressFieldHasTheCaretAtOnceAndABrandRimWhileFocused) {
  auto& probe = shown(emailEntry());
  const auto& field = probe.find("setup.signIn.address");
  EXPECT_EQ(focused(), field.identity);
  EXPECT_EQ(rim(field), brandRim);
  EXPECT_EQ(field.node.contentType, Views::ContentType::emailAddress);
  EXPECT_EQ(accessibilityNode(window_->root(), "setup.signIn.address")->label, "Email address");
  probe.blur();
  EXPECT_EQ(rim(probe.find("setup.signIn.address")), plainRim);
  ASSERT_TRUE(probe.focus("setup.signIn.address"));
  EXPECT_EQ(rim(probe.find("setup.signIn.address")), brandRim);

  // Without an address field: the header, the notice and the footer only.
  auto page = emailEntry();
  page.address.reset();
  page.notice = setupNotice("We couldn't reach the server.");
  shown(page);
  EXPECT_FALSE(probe_->exists("setup.signIn.address"));
  EXPECT_EQ(ids(), (std::vector<std::string>{"setup.signIn.notice", "setup.signIn.back", "setup.signIn.sendCode"}));
  EXPECT_TRUE(showsText("What's your email?"));
}

TEST_F(SetupWindowTest, ANoticeIsSpokenWhenItsMessageChangesAndNeverAtFirst) {
  auto page = emailEntry();
  page.notice = setupNotice("We couldn't reach the server.");
  shown(page);
  EXPECT_TRUE(announcer.announcements().empty()) << "present when the page first appears";
  EXPECT_EQ(
      findAll(probe_->find("setup.signIn.notice"), [](const Element& e) { return e.node.kind == NodeKind::button; })
          .size(),
      0U)
      << "a notice without an action has no button";

  const std::vector<std::string> spoken{"That address doesn't look right."};
  page.notice =
      setupNotice(spoken[0], setupScreenControl("setup.signIn.tryAgain", "Try again",
                                                signInIntent(SetupSignInIntent{SetupSignInIntent::tryAgain{}})));
  publish(signInState(page));
  EXPECT_EQ(announcer.announcements(), spoken);
  ASSERT_TRUE(probe_->press("setup.signIn.tryAgain"));
  EXPECT_EQ(screen->sent().back(), signInIntent(SetupSignInIntent{SetupSignInIntent::tryAgain{}}));
  // Another sub-screen with the same message, then no notice: nothing more.
  auto code = codeEntry("");
  code.notice = page.notice;
  publish(signInState(code));
  code.notice.reset();
  publish(signInState(code));
  EXPECT_EQ(announcer.announcements(), spoken);
}

TEST_F(SetupWindowTest, TheCodeBoxesShowTheCoresDigitsAndMarkWhereTheNextGoes) {
  struct Case {
    std::string digits;
    bool enabled;
    std::uint32_t length;
    std::vector<std::string> shown;
    std::optional<std::size_t> marked;
  };
  const std::vector<Case> cases{
      {"", true, 6, {"", "", "", "", "", ""}, 0},
      {"123", true, 6, {"1", "2", "3", "", "", ""}, 3},
      {"123456", true, 6, {"1", "2", "3", "4", "5", "6"}, std::nullopt},
      {"12", false, 6, {"1", "2", "", "", "", ""}, std::nullopt},
      {"1234567", true, 6, {"1", "2", "3", "4", "5", "6"}, std::nullopt},
      {"", true, 0, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    shown(codeEntry(c.digits, c.enabled, c.length));
    const auto boxes = findAll(window_->root(), [](const Element& e) {
      return e.node.kind == NodeKind::text && e.node.modifiers.frame && e.node.modifiers.frame->width == 48 &&
             e.node.modifiers.frame->height == 56;
    });
    std::vector<std::string> shownDigits;
    std::optional<std::size_t> marked;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      shownDigits.push_back(runsText(*boxes[i]));
      if (rim(*boxes[i]) == brandRim) {
        EXPECT_FALSE(marked) << c.digits;
        marked = i;
      } else {
        EXPECT_EQ(rim(*boxes[i]), plainRim) << c.digits;
      }
    }
    EXPECT_EQ(shownDigits, c.shown) << c.digits;
    EXPECT_EQ(marked, c.marked) << c.digits;
    // Only the field speaks, under the core's label.
    EXPECT_EQ(ids(), (std::vector<std::string>{"setup.signIn.code", "setup.signIn.useDifferentAddress",
                                               "setup.signIn.sendAgain"}));
    EXPECT_EQ(accessibilityNode(window_->root(), "setup.signIn.code")->label, "Verification code");
  }
}

TEST_F(SetupWindowTest, TheCodeFieldSendsWhatIsTypedUnfilteredAndRestartsWhenTheCoreEmptiesIt) {
  auto& probe = shown(codeEntry(""));
  const auto code = [](std::string text) { return SetupScreenIntent{SetupScreenIntent::code{std::move(text)}}; };
  const auto& field = probe.find("setup.signIn.code");
  EXPECT_EQ(field.node.contentType, Views::ContentType::oneTimeCode);
  EXPECT_EQ(field.node.modifiers.foreground, Views::Foreground{Tokens::Colours::clear});
  EXPECT_EQ(field.node.modifiers.tint, Tokens::Colours::clear);
  EXPECT_EQ(focused(), field.identity) << "the caret is in the code at once";

  ASSERT_TRUE(probe.type("setup.signIn.code", "12 34-5"));  // a paste
  ASSERT_TRUE(probe.type("setup.signIn.code", "12 34-5"));
  publish(signInState(codeEntry("12345")));
  EXPECT_EQ(probe.text("setup.signIn.code"), "12 34-5") << "the field keeps what was typed";
  EXPECT_EQ(screen->sent(), std::vector<SetupScreenIntent>{code("12 34-5")});

  // The core checks the code: the entry is off, then empty and on again.
  publish(signInState(codeEntry("123456", false)));
  EXPECT_FALSE(probe.type("setup.signIn.code", "1234567"));
  probe.blur();
  publish(signInState(codeEntry("", true)));
  EXPECT_EQ(focused(), probe.find("setup.signIn.code").identity) << "focus returns when the entry is on again";
  EXPECT_EQ(probe.text("setup.signIn.code"), "");
  ASSERT_TRUE(probe.key({"7"}));
  EXPECT_EQ(screen->sent().back(), code("7")) << "a new text, not the old one extended";

  // A tap on the boxes gives the field the caret.
  probe.blur();
  ASSERT_TRUE(probe.press("setup.signIn.codeBoxes"));
  EXPECT_EQ(focused(), probe.find("setup.signIn.code").identity);
}

TEST_F(SetupWindowTest, EnrollingShowsOnlyWhatThePageHasAndApprovalANeutralLaptop) {
  struct Case {
    std::string heading;
    bool spinner;
  };
  for (const auto& c :
       std::vector<Case>{{"", false}, {"", true}, {"Adding this Mac", false}, {"Adding this Mac", true}}) {
    auto page = signIn(SetupSignInScreen::enrolling, c.heading, "One moment.");
    page.spinner = c.spinner;
    shown(page);
    EXPECT_EQ(showsText("One moment."), !c.heading.empty()) << c.heading;
    EXPECT_EQ(all(NodeKind::spinner).size(), c.spinner ? 1U : 0U) << c.heading;
  }

  auto approval = signIn(SetupSignInScreen::approval, "Add this Mac?", "It will be able to dictate into your account.");
  approval.controls = {setupScreenControl("setup.signIn.addThisMac", "Add this Mac",
                                          signInIntent(SetupSignInIntent{SetupSignInIntent::addThisDevice{}}),
                                          ControlRole{ControlRole::primary{}})};
  auto& probe = shown(approval);
  const auto laptop = findAll(window_->root(), [](const Element& e) { return isGlyph(e, GlyphSymbol::laptop); });
  ASSERT_EQ(laptop.size(), 1U);
  const auto tiles = findAll(window_->root(), [](const Element& e) {
    return e.node.modifiers.frame && e.node.modifiers.frame->width == 44 && e.node.modifiers.frame->height == 44;
  });
  ASSERT_EQ(tiles.size(), 1U);
  EXPECT_EQ(
      tiles[0]->background->node.paint.paint,
      (std::variant<Views::Foreground, Views::LinearGradient>{Views::Foreground{Tokens::Colours::quaternaryFill}}));
  EXPECT_TRUE(showsText("Add this Mac?"));
  ASSERT_TRUE(probe.key({"return"}));
  EXPECT_EQ(screen->sent(), std::vector<SetupScreenIntent>{approval.controls[0].intent});
}

ProfessionPage threeProfessions() {
  auto page = professionPage();
  page.options = {professionOption("vet", "Vet", Profession::vet, ControlRole{ControlRole::choice{true}}),
                  professionOption("medicalWriter", "Medical writer", Profession::medicalWriter,
                                   ControlRole{ControlRole::choice{false}}),
                  professionOption("other", "Something else", Profession::other, ControlRole{ControlRole::primary{}})};
  return page;
}

TEST_F(SetupWindowTest, WhileReadingTheProfessionPageIsASpinnerAlone) {
  auto page = threeProfessions();
  page.screen = SetupProfessionScreen::reading;
  page.notice = setupNotice("We couldn't read your profession.");
  shown(page);
  EXPECT_EQ(all(NodeKind::spinner).size(), 1U);
  EXPECT_TRUE(ids().empty());
  EXPECT_TRUE(texts().empty());
}

TEST_F(SetupWindowTest, ProfessionRowsAreDividedAndOnlyTheSelectedChoiceIsChosen) {
  auto& probe = shown(threeProfessions());
  EXPECT_EQ(ids(),
            (std::vector<std::string>{"setup.profession.vet", "setup.profession.medicalWriter",
                                      "setup.profession.other", "setup.profession.skip", "setup.profession.continue"}));
  // A divider above every row but the first.
  for (const auto& [id, divided] : std::vector<std::pair<std::string, bool>>{{"setup.profession.vet", false},
                                                                             {"setup.profession.medicalWriter", true},
                                                                             {"setup.profession.other", true}}) {
    const auto rows = findAll(window_->root(), [&](const Element& e) { return e.identity.ends_with("/#" + id); });
    ASSERT_EQ(rows.size(), 1U) << id;
    EXPECT_EQ(rows[0]->children.size(), divided ? 2U : 1U) << id;
  }
  const auto selected = [&](const std::string& id) {
    const auto traits = probe.find(id).node.modifiers.accessibilityTraits;
    return std::ranges::find(traits, Views::AccessibilityTrait::selected) != traits.end();
  };
  EXPECT_TRUE(selected("setup.profession.vet"));
  EXPECT_FALSE(selected("setup.profession.medicalWriter"));
  EXPECT_FALSE(selected("setup.profession.other"));
  // A primary role among the options is still a row: Return is the footer's.
  ASSERT_TRUE(probe.key({"return"}));
  ASSERT_TRUE(probe.press("setup.profession.medicalWriter"));
  EXPECT_EQ(screen->sent(), (std::vector<SetupScreenIntent>{threeProfessions().controls[1].intent,
                                                            threeProfessions().options[1].intent}));

  // Seven step dots, three reached.
  const auto dots = findAll(window_->root(), [](const Element& e) {
    return e.node.kind == NodeKind::shape && e.node.shape.kind == Views::Shape::Kind::circle;
  });
  ASSERT_EQ(dots.size(), 7U);
  for (std::size_t i = 0; i < dots.size(); ++i) {
    EXPECT_EQ(dots[i]->node.paint.paint, (std::variant<Views::Foreground, Views::LinearGradient>{
                                             Views::Foreground{i < 3 ? SetupStyle::ink : SetupStyle::stepOff}}))
        << i;
  }
}

TEST_F(SetupWindowTest, TheProfessionNoticeIsACardWithItsActionAndIsSpokenOnChange) {
  auto page = threeProfessions();
  page.options.clear();
  shown(page);
  EXPECT_EQ(ids(), (std::vector<std::string>{"setup.profession.skip", "setup.profession.continue"}))
      << "no notice, no rows";
  page.notice = setupNotice("We couldn't save that.");
  publish(professionState(page));
  EXPECT_TRUE(probe_->exists("setup.signIn.notice"));
  EXPECT_FALSE(probe_->exists("setup.profession.retry"));
  page.notice = setupNotice("Still couldn't save that.", setupScreenControl("setup.profession.retry", "Try again",
                                                                            threeProfessions().controls[1].intent));
  publish(professionState(page));
  ASSERT_TRUE(probe_->press("setup.profession.retry"));
  EXPECT_EQ(announcer.announcements(),
            (std::vector<std::string>{"We couldn't save that.", "Still couldn't save that."}));
  page.notice.reset();
  publish(professionState(page));
  EXPECT_EQ(announcer.announcements().size(), 2U);
  EXPECT_EQ(screen->sent(), std::vector<SetupScreenIntent>{threeProfessions().controls[1].intent});
}

}  // namespace
}  // namespace VelunorPresentation::setup_window_test
