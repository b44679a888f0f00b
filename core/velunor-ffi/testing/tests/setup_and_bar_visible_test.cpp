// The setup window and the dictation bar as visible text: the texts each
// page or frame lists, in order and without empty ones, as both its strings
// and its lines.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "velunor/ffi/testing/screens/visible/setup_and_bar.hpp"

namespace velunor::ffi::testing::screens::visible {
namespace {

namespace records = features::generated;
using protocol::copy::TextSegment;
using records::BarFrame;
using records::SetupPage;
using Lines = std::vector<std::string>;

records::SetupScreenControl setup_control(std::string title) {
  records::SetupScreenControl made{};
  made.id = "setup." + title;
  made.title = std::move(title);
  return made;
}

records::SetupScreenNotice notice(std::string message, std::optional<std::string> action = std::nullopt) {
  records::SetupScreenNotice made{};
  made.message = std::move(message);
  if (action) made.action = setup_control(*action);
  return made;
}

records::SetupScreenState page(SetupPage shown) {
  records::SetupScreenState state{};
  state.page = std::move(shown);
  state.progress = records::SetupProgress{2, 5, "Step 2 of 5"};
  return state;
}

void expect_listed(const ScreenVisibleEntry& entry, const Lines& texts) {
  EXPECT_EQ(entry.strings, texts);
  EXPECT_EQ(entry.snapshot_lines, texts);
  EXPECT_EQ(entry.headings, Lines{});
  EXPECT_EQ(entry.shell_owned, Lines{});
}

TEST(SetupVisible, PagesListTheirTexts) {
  records::DonePage done{};
  done.heading = "All set";
  done.body = {TextSegment::text("Hold "), TextSegment::key("fn"), TextSegment::text(" and talk")};
  done.cards = {{records::DoneCardKind::menuBar, "Menu bar", ""}};
  done.key_caps = {"fn"};
  records::DonePractice practice{};
  practice.title = "Try it";
  practice.hint = {TextSegment::key("fn"), TextSegment::text(" to start")};
  practice.listening = "Listening";
  practice.field_label = "Your words";
  practice.notice = notice("Nothing heard", "Again");
  done.practice = practice;
  done.sign_in_notice = notice("Sign in", "Sign in now");
  done.controls = {setup_control("Start")};

  records::SignInPage sign_in{};
  sign_in.heading = "Welcome";
  sign_in.body = "";
  sign_in.controls = {setup_control("Continue")};
  sign_in.terms = "Terms apply";
  sign_in.terms_link = setup_control("Terms");
  sign_in.badge = "never listed";
  sign_in.points = {"never listed"};

  records::ProfessionPage profession{};
  profession.heading = "Your work";
  profession.body = "Pick one";
  profession.options = {setup_control("Law")};
  profession.controls = {setup_control("Skip")};

  records::KeyboardPracticePage keyboard_practice{"Practice", "Say something", "Field", "Full access"};

  struct Case {
    std::string name;
    SetupPage shown;
    Lines texts;
  };
  const Case cases[] = {
      {"blank", {SetupPage::blank{}}, {}},
      // A keyed sentence is one text.
      {"done",
       {SetupPage::done{done}},
       {"All set", "Hold fn and talk", "Menu bar", "fn", "Try it", "fn to start", "Listening", "Your words",
        "Nothing heard", "Again", "Sign in", "Sign in now", "Start"}},
      {"sign in", {SetupPage::signIn{sign_in}}, {"Welcome", "Continue", "Terms apply", "Terms"}},
      // A notice's action is listed with its notice, in the notice's place.
      {"profession without a notice", {SetupPage::profession{profession}}, {"Your work", "Pick one", "Law", "Skip"}},
      {"practice", {SetupPage::practice{keyboard_practice}}, {"Practice", "Say something", "Field", "Full access"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_listed(setup(c.name, page(c.shown)), c.texts);
  }
  profession.notice = notice("Could not save", "Retry");
  expect_listed(setup("profession", page({SetupPage::profession{profession}})),
                {"Your work", "Pick one", "Law", "Could not save", "Retry", "Skip"});
}

TEST(SetupVisible, TheShortcutAndKeyboardPagesInTheirOrder) {
  records::ShortcutPage shortcut{};
  shortcut.heading = "Pick a key";
  shortcut.body = "Hold it";
  shortcut.keys = {setup_control("fn"), setup_control("F5")};
  shortcut.refusal = "Taken";
  shortcut.open_settings = setup_control("Settings");
  shortcut.open_failed = notice("Could not open");
  shortcut.preview = "fn";
  shortcut.next = setup_control("Next");
  expect_listed(setup("shortcut", page({SetupPage::shortcut{shortcut}})),
                {"Pick a key", "Hold it", "fn", "F5", "Taken", "Settings", "Could not open", "fn", "Next"});

  records::KeyboardPage keyboard{};
  keyboard.heading = "Keyboard";
  keyboard.body = "Add it";
  keyboard.steps = {"Open Settings"};
  keyboard.caption = "never listed";
  keyboard.switches = {{"Allow"}};
  keyboard.full_access = {"Full access", "Why", {{"Network", "For dictation", true}}, setup_control("Voice")};
  keyboard.controls = {setup_control("Done")};
  expect_listed(setup("keyboard", page({SetupPage::keyboard{keyboard}})),
                {"Keyboard", "Add it", "Open Settings", "Allow", "Full access", "Why", "Network", "For dictation",
                 "Voice", "Done"});
}

records::BarState bar_state(BarFrame frame) {
  records::BarState state{};
  state.frame = std::move(frame);
  state.announcement = "never listed";
  return state;
}

records::BarControl bar_control(std::string title) {
  return {std::move(title), records::BarIntent{records::BarIntent::copyText{}}};
}

TEST(BarVisible, FramesListTheirTexts) {
  records::BarRefusal refusal{"Can't write here", "Notes", bar_control("App settings")};
  records::BarNotice notice_look{};
  notice_look.headline = "No connection";
  notice_look.action = bar_control("Retry now");
  notice_look.retry = records::BarRetry{"Press", "R", "never listed"};
  struct Case {
    std::string name;
    BarFrame frame;
    Lines texts;
  };
  const Case cases[] = {
      {"hidden", {BarFrame::hidden{}}, {}},
      // The empty unconfirmed part is left out; the label is only read out.
      {"listening",
       {BarFrame::listening{{records::BarPartial{"Hello", ""}, std::nullopt, "Release", "Listening"}}},
       {"Hello", "Release"}},
      {"refusal", {BarFrame::refusal{refusal}}, {"Can't write here", "App settings", "Notes"}},
      {"notice", {BarFrame::notice{notice_look}}, {"No connection", "Retry now", "Press", "R"}},
      {"writing",
       {BarFrame::writing{{"Writing", records::BarKeyHint{"esc", "to cancel"}}}},
       {"Writing", "esc", "to cancel"}},
      {"template",
       {BarFrame::template_{{"Template", {"one", "two"}, records::BarTemplateLead::asking, {bar_control("Use")}}}},
       {"Template", "one", "two", "Use"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_listed(bar(c.name, bar_state(c.frame)), c.texts);
  }
}

TEST(BarVisible, TheRecoveryFollowsTheFrame) {
  auto state = bar_state({BarFrame::dormant{"Hold fn"}});
  state.recovery = records::BarRecovery{"Your words were kept", bar_control("Copy"), bar_control("Dismiss")};
  expect_listed(bar("kept", state), {"Hold fn", "Your words were kept", "Copy", "Dismiss"});
  state.frame = {BarFrame::hidden{}};
  expect_listed(bar("kept", state), {"Your words were kept", "Copy", "Dismiss"});
}

}  // namespace
}  // namespace velunor::ffi::testing::screens::visible
