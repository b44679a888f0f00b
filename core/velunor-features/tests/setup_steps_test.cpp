#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "setup_fixture.hpp"
#include "velunor/protocol/copy/catalogue.hpp"
#include "velunor/protocol/copy/vocabulary.hpp"

namespace velunor::features::setup::steps_test {

using namespace fixture;  // NOLINT(google-build-using-namespace): the fixture is this file's vocabulary
using Mic = g::SetupMicrophoneIntent;
using Rows = g::MicrophoneInputsIntent;
using session::practice::PracticeFailure;
using session::practice::PracticeProgress;
using settings::readings::ContextReading;
using settings::readings::ProfessionReading;
using Profession = protocol::generated::Profession;

SetupReadings with_microphone(MicrophoneAuthorization authorization) {
  auto r = ready();
  r.microphone = authorization;
  return r;
}

std::vector<Rows> rows_sent(const SetupEffects& effects) {
  std::vector<Rows> out;
  for (const auto& r : all_of<SetupEffect::SendRowsIntent>(effects)) out.push_back(r.intent);
  return out;
}

// ---- Microphone ------------------------------------------------------------------

TEST(SetupMicrophone, TheStepShowsOnlyWhileAccessIsMissing) {
  Driver granted;
  granted.past_profession(ready(false));
  EXPECT_NE(granted.page_index(), kMicrophone);

  Driver denied;
  const auto effects = denied.past_profession(with_microphone(MicrophoneAuthorization::Denied));
  const auto page = denied.page<g::SetupPage::microphone>();
  EXPECT_EQ(page.screen, g::SetupMicrophoneScreen::denied);
  EXPECT_EQ(page.heading, "macOS is blocking the microphone");
  EXPECT_EQ(ids(page.controls), std::vector<std::string>{"setup.microphone.openSettings"});
  EXPECT_FALSE(has<SetupEffect::RequestMicrophone>(effects));
}

TEST(SetupMicrophone, AMacGrantShowsTheRowsAndARecheckRefreshesThem) {
  auto facts = Driver::mac_facts();
  facts.rows_available = true;
  Driver d(facts);
  d.past_profession(with_microphone(MicrophoneAuthorization::NotDetermined));
  const auto asked = d.step(Mic::allow);
  ASSERT_TRUE(has<SetupEffect::RequestMicrophone>(asked));
  auto page = d.page<g::SetupPage::microphone>();
  ASSERT_EQ(page.controls.size(), 1u);
  EXPECT_TRUE(page.controls[0].busy);
  EXPECT_FALSE(page.controls[0].enabled);
  EXPECT_TRUE(d.step(Mic::allow).empty());

  const auto answered =
      d.send({SetupInput::MicrophoneAnswered{d.microphone_generation(), MicrophoneAuthorization::Authorized}});
  EXPECT_EQ(rows_sent(answered), std::vector<Rows>{{Rows::enter{}}});
  page = d.page<g::SetupPage::microphone>();
  EXPECT_EQ(page.screen, g::SetupMicrophoneScreen::granted);
  EXPECT_TRUE(page.rows);
  EXPECT_FALSE(page.status);
  EXPECT_EQ(titles(page.controls), std::vector<std::string>{"Continue"});

  d.intent({SI::resigned{}});
  d.intent({SI::activated{}});
  const auto rechecked = d.read(with_microphone(MicrophoneAuthorization::Authorized));
  EXPECT_EQ(rows_sent(rechecked), (std::vector<Rows>{{Rows::enter{}}, {Rows::recheck{}}}));

  const auto left = d.step(Mic::continueSetup);
  EXPECT_EQ(rows_sent(left), std::vector<Rows>{{Rows::leave{}}});
  EXPECT_TRUE(has<SetupEffect::Read>(left));
}

TEST(SetupMicrophone, APhoneGrantMovesOnAtOnce) {
  Driver d(Driver::phone_facts());
  d.past_profession(with_microphone(MicrophoneAuthorization::NotDetermined));
  EXPECT_EQ(d.page<g::SetupPage::microphone>().footnote, "iOS will ask for permission next.");
  d.step(Mic::allow);
  const auto answered =
      d.send({SetupInput::MicrophoneAnswered{d.microphone_generation(), MicrophoneAuthorization::Authorized}});
  ASSERT_TRUE(last_of<SetupEffect::Read>(answered));
  EXPECT_EQ(last_of<SetupEffect::Read>(answered)->purpose, effect::ReadPurpose::walk);
}

TEST(SetupMicrophone, AFailedSettingsOpenOffersTryAgain) {
  Driver d;
  d.past_profession(with_microphone(MicrophoneAuthorization::Denied));
  const auto opened = d.step(Mic::openSettings);
  const auto request = last_of<SetupEffect::OpenMicrophoneSettings>(opened);
  ASSERT_TRUE(request);
  d.send({SetupInput::MicrophoneSettingsOpened{request->generation, false}});
  const auto page = d.page<g::SetupPage::microphone>();
  ASSERT_TRUE(page.notice);
  EXPECT_EQ(page.notice->message, "Velunor couldn't open System Settings.");
  ASSERT_TRUE(page.notice->action);
  EXPECT_TRUE(has<SetupEffect::OpenMicrophoneSettings>(d.step(Mic::tryAgain)));
}

// Where the microphone is reached through a sound server, a microphone that
// can't be had is no administrator's doing: the page names the missing
// server and tries again, which finds one started since; elsewhere it is
// blocked by whoever manages the computer and offers only Quit.
TEST(SetupMicrophone, WithoutASoundServerThePageNamesItAndTriesAgain) {
  using protocol::copy::Vocabulary;
  const struct {
    Vocabulary vocabulary;
    const char* heading;
    const char* control;
  } cases[] = {
      {Vocabulary::mac, "macOS is blocking the microphone", "setup.microphone.quit"},
      {Vocabulary::gnome, "No sound server is running", "setup.microphone.tryAgain"},
      {Vocabulary::xdgDesktop, "No sound server is running", "setup.microphone.tryAgain"},
      {Vocabulary::kdeGlobalShortcuts, "No sound server is running", "setup.microphone.tryAgain"},
      {Vocabulary::gnomeWithoutGlobalKeys, "No sound server is running", "setup.microphone.tryAgain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(protocol::copy::name(c.vocabulary));
    protocol::copy::use_vocabulary(c.vocabulary);
    Driver d;
    d.past_profession(with_microphone(MicrophoneAuthorization::Restricted));
    auto page = d.page<g::SetupPage::microphone>();
    EXPECT_EQ(page.screen, g::SetupMicrophoneScreen::restricted);
    EXPECT_EQ(page.heading, c.heading);
    EXPECT_EQ(page.announcement, page.heading);
    EXPECT_EQ(ids(page.controls), std::vector<std::string>{c.control});
    if (c.vocabulary == Vocabulary::mac) {
      EXPECT_EQ(page.body, "Whoever manages this Mac has turned the microphone off for apps.");
      EXPECT_TRUE(has<SetupEffect::Signal>(d.step(Mic::quit)));
      continue;
    }
    // The page's words are read as it is made: the desktop's stay in use
    // until its case is done.
    EXPECT_EQ(page.body.find("Whoever manages"), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("PulseAudio or PipeWire"), std::string::npos) << page.body;
    EXPECT_EQ(titles(page.controls), std::vector<std::string>{"Try again"});
    // Not offered, not done.
    EXPECT_TRUE(d.step(Mic::quit).empty());
    // Still no server: the same page, offered again.
    ASSERT_TRUE(has<SetupEffect::RequestMicrophone>(d.step(Mic::allow)));
    EXPECT_TRUE(d.page<g::SetupPage::microphone>().controls.front().busy);
    d.send({SetupInput::MicrophoneAnswered{d.microphone_generation(), MicrophoneAuthorization::Restricted}});
    page = d.page<g::SetupPage::microphone>();
    EXPECT_EQ(page.screen, g::SetupMicrophoneScreen::restricted);
    ASSERT_EQ(page.controls.size(), 1u);
    EXPECT_TRUE(page.controls.front().enabled);
    // A server started since: the microphone is had.
    ASSERT_TRUE(has<SetupEffect::RequestMicrophone>(d.step(Mic::allow)));
    d.send({SetupInput::MicrophoneAnswered{d.microphone_generation(), MicrophoneAuthorization::Authorized}});
    EXPECT_EQ(d.page<g::SetupPage::microphone>().screen, g::SetupMicrophoneScreen::granted);
    protocol::copy::use_vocabulary(Vocabulary::mac);
  }
  protocol::copy::use_vocabulary(Vocabulary::mac);
}

// ---- Accessibility ---------------------------------------------------------------

TEST(SetupAccessibility, OnlyTheFirstRequestPromptsAndLaterStopsObservingFirst) {
  auto untrusted = ready();
  untrusted.accessibility = ports::AccessibilityTrust::untrusted;
  Driver d;
  const auto entered = d.past_profession(untrusted);
  ASSERT_EQ(d.page_index(), kAccessibility);
  EXPECT_EQ(last_of<SetupEffect::ObserveActivations>(entered), SetupEffect::ObserveActivations{true});

  using A = g::SetupAccessibilityIntent;
  const auto first = last_of<SetupEffect::RequestTrust>(d.step(A::openSettings));
  const auto second = last_of<SetupEffect::RequestTrust>(d.step(A::openSettings));
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->prompt);
  EXPECT_FALSE(second->prompt);
  d.send({SetupInput::AccessibilitySettingsOpened{first->generation, false}});
  const auto retry = last_of<SetupEffect::RequestTrust>(d.step(A::tryAgain));
  ASSERT_TRUE(retry);
  EXPECT_FALSE(retry->prompt);

  const auto later = d.step(A::later);
  const int stop = position<SetupEffect::ObserveActivations>(later);
  ASSERT_GE(stop, 0);
  EXPECT_EQ(std::get<SetupEffect::ObserveActivations>(later[stop].value).on, false);
  EXPECT_LT(stop, position<SetupEffect::Read>(later));
}

// ---- Shortcut --------------------------------------------------------------------

SetupReadings without_key(shortcut::KeyConflicts conflicts = {}) {
  auto r = ready();
  r.local.hold_key.reset();
  r.local.hold_keys.clear();
  r.conflicts = std::move(conflicts);
  return r;
}

TEST(SetupShortcut, TheStartingKeyIsTheFirstFreePreset) {
  struct Case {
    const char* name;
    shortcut::KeyConflicts conflicts;
    std::string selected;
    bool refused;
  };
  const Case cases[] = {
      {"free", {}, "setup.shortcut.fn", false},
      {"fn taken", {{K::fn, g::KeyConflict::globeStartsDictation}}, "setup.shortcut.rightCommand", false},
      {"all taken",
       {{K::fn, g::KeyConflict::globeStartsDictation},
        {K::rightCommand, g::KeyConflict::systemShortcut},
        {K::optionSpace, g::KeyConflict::systemShortcut}},
       "setup.shortcut.fn",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Driver d;
    d.past_profession(without_key(c.conflicts));
    const auto page = d.page<g::SetupPage::shortcut>();
    EXPECT_EQ(titles(page.keys), (std::vector<std::string>{"fn", "right ⌘", "⌥ space", "Set your own"}));
    std::vector<std::string> selected;
    for (const auto& k : page.keys) {
      if (k.role == state::choice(true)) selected.push_back(k.id);
    }
    EXPECT_EQ(selected, std::vector<std::string>{c.selected});
    EXPECT_EQ(page.refusal.has_value(), c.refused);
    EXPECT_EQ(page.open_settings.has_value(), c.refused);
    ASSERT_TRUE(page.next);
    EXPECT_EQ(page.next->enabled, !c.refused);
    if (c.refused) {
      EXPECT_TRUE(d.step(g::SetupShortcutIntent{g::SetupShortcutIntent::continueSetup{}}).empty());
    }
  }
}

shortcut::KeyConflicts every_key_taken() {
  shortcut::KeyConflicts conflicts;
  for (const auto key : context::hold_keys()) conflicts.push_back({key, g::KeyConflict::systemShortcut});
  return conflicts;
}

// Where the desktop lets no application hear a held key, no page offers,
// promises or names one: the welcome says nothing of holding a key, the key
// page offers no key to choose or try and says why and what to do (a
// system shortcut on a key none could hear is in no key's way), the setup
// goes on, and the last page neither says ready to hold a key nor asks to
// try one, but says the same. Elsewhere the pages speak of the key, and the
// key page says nothing until a key is refused.
TEST(SetupShortcut, ADesktopThatHearsNoKeyOffersAndPromisesNoneOnAnyPage) {
  using protocol::copy::Vocabulary;
  struct Case {
    Vocabulary vocabulary;
    shortcut::KeyConflicts conflicts;
    std::string names;
  };
  const Case cases[] = {
      {Vocabulary::gnomeWithoutGlobalKeys, {}, "GNOME on Xorg"},
      {Vocabulary::xdgDesktopWithoutGlobalKeys, {}, "an X11 session"},
      {Vocabulary::gnomeWithoutGlobalKeys, every_key_taken(), "GNOME on Xorg"},
  };
  const auto check = [](const Case& c) {
    Driver d;
    d.send({SetupInput::Start{}});
    d.send({SetupInput::IdentityChecked{d.sign_in_generation(), true, true, false}});
    EXPECT_EQ(d.page<g::SetupPage::signIn>().body.find("Hold"), std::string::npos);
    auto untrusted = ready();
    untrusted.accessibility = ports::AccessibilityTrust::untrusted;
    Driver trust;
    trust.past_profession(untrusted);
    for (const auto& line : trust.page<g::SetupPage::accessibility>().lines) {
      EXPECT_EQ(line.hint.find("hotkey"), std::string::npos) << line.hint;
    }
    Driver keys;
    const auto started = last_of<SetupEffect::StartKeys>(keys.past_profession(without_key(c.conflicts)));
    ASSERT_TRUE(started);
    keys.send({SetupInput::KeyHeld{started->generation, true}});
    const auto page = keys.page<g::SetupPage::shortcut>();
    EXPECT_TRUE(page.keys.empty()) << page.keys.size() << " keys offered";
    EXPECT_EQ(page.preview, "");
    EXPECT_FALSE(page.held);
    EXPECT_FALSE(page.open_settings);
    EXPECT_EQ(page.body.find("Hold"), std::string::npos) << page.body;
    ASSERT_TRUE(page.refusal);
    EXPECT_NE(page.refusal->find(c.names), std::string::npos) << *page.refusal;
    ASSERT_TRUE(page.next);
    EXPECT_TRUE(page.next->enabled);
    EXPECT_TRUE(keys.step(g::SetupShortcutIntent{g::SetupShortcutIntent::setYourOwn{}}).empty());
    EXPECT_FALSE(keys.step(g::SetupShortcutIntent{g::SetupShortcutIntent::continueSetup{}}).empty());

    Driver done;
    done.on_done();
    const auto last = done.page<g::SetupPage::done>();
    EXPECT_EQ(last.heading, "Velunor is set up");
    for (const auto& card : last.cards) EXPECT_NE(card.kind, g::DoneCardKind::holdToTalk) << card.title;
    EXPECT_TRUE(last.key_caps.empty());
    EXPECT_FALSE(last.practice);
    ASSERT_TRUE(last.hotkey_notice);
    EXPECT_NE(last.hotkey_notice->message.find(c.names), std::string::npos) << last.hotkey_notice->message;
    EXPECT_EQ(last.hotkey_notice->message.find("couldn't listen"), std::string::npos);
    EXPECT_FALSE(last.hotkey_notice->action);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << protocol::copy::name(c.vocabulary) << ", " << c.conflicts.size()
                                      << " keys taken");
    protocol::copy::use_vocabulary(c.vocabulary);
    check(c);
    protocol::copy::use_vocabulary(Vocabulary::mac);
  }
  for (const auto vocabulary :
       {Vocabulary::mac, Vocabulary::gnome, Vocabulary::kde, Vocabulary::xdgDesktop, Vocabulary::kdeGlobalShortcuts}) {
    SCOPED_TRACE(protocol::copy::name(vocabulary));
    protocol::copy::use_vocabulary(vocabulary);
    Driver d;
    d.send({SetupInput::Start{}});
    d.send({SetupInput::IdentityChecked{d.sign_in_generation(), true, true, false}});
    EXPECT_NE(d.page<g::SetupPage::signIn>().body.find("Hold one key"), std::string::npos);
    auto untrusted = ready();
    untrusted.accessibility = ports::AccessibilityTrust::untrusted;
    Driver trust;
    trust.past_profession(untrusted);
    EXPECT_EQ(trust.page<g::SetupPage::accessibility>().lines.back().hint,
              "Velunor reads nothing unless you're holding the hotkey.");
    Driver keys;
    keys.past_profession(without_key());
    const auto page = keys.page<g::SetupPage::shortcut>();
    EXPECT_FALSE(page.refusal);
    EXPECT_FALSE(page.keys.empty());
    EXPECT_EQ(page.preview, "Try holding it now");
    Driver done;
    done.on_done();
    const auto last = done.page<g::SetupPage::done>();
    EXPECT_EQ(last.heading, "Velunor is ready");
    EXPECT_FALSE(last.hotkey_notice);
    EXPECT_TRUE(last.practice);
    protocol::copy::use_vocabulary(Vocabulary::mac);
  }
}

// Among a Wayland session's X11 programs (velunor on XWayland) the key is
// heard only while an X11 program's window is in front: the keys are still
// offered and tried in setup's own window, and the welcome, the key page
// and the last page say where the key works rather than promising any app. The same
// desktops without that fact still promise any app.
TEST(SetupShortcut, AmongAWaylandSessionsX11ProgramsThePagesSayWhereTheKeyIsHeard) {
  using protocol::copy::Vocabulary;
  const auto joined = [](const auto& segments) {
    std::string text;
    for (const auto& segment : segments) text += segment.value;
    return text;
  };
  for (const auto vocabulary : {Vocabulary::gnome, Vocabulary::kde, Vocabulary::xdgDesktop}) {
    for (const bool only : {true, false}) {
      SCOPED_TRACE(::testing::Message() << protocol::copy::name(vocabulary) << (only ? ", X11 programs only" : ""));
      protocol::copy::use_vocabulary(vocabulary);
      protocol::copy::use_x11_programs_only(only);
      Driver welcome;
      welcome.send({SetupInput::Start{}});
      welcome.send({SetupInput::IdentityChecked{welcome.sign_in_generation(), true, true, false}});
      const auto greeting = welcome.page<g::SetupPage::signIn>().body;
      EXPECT_NE(greeting.find("Hold one key"), std::string::npos) << greeting;
      EXPECT_EQ(greeting.find("whatever app") == std::string::npos, only) << greeting;
      Driver keys;
      const auto started = last_of<SetupEffect::StartKeys>(keys.past_profession(without_key()));
      ASSERT_TRUE(started);
      auto page = keys.page<g::SetupPage::shortcut>();
      EXPECT_FALSE(page.keys.empty());
      EXPECT_EQ(page.preview, "Try holding it now");
      EXPECT_EQ(page.refusal.has_value(), only);
      if (page.refusal) EXPECT_EQ(*page.refusal, protocol::copy::x11_programs_only_key());
      ASSERT_TRUE(page.next);
      EXPECT_TRUE(page.next->enabled);
      keys.send({SetupInput::KeyHeld{started->generation, true}});
      EXPECT_EQ(keys.page<g::SetupPage::shortcut>().preview, "That's your talk key");

      Driver done;
      done.on_done();
      const auto last = done.page<g::SetupPage::done>();
      protocol::copy::use_x11_programs_only(false);
      protocol::copy::use_vocabulary(Vocabulary::mac);
      EXPECT_EQ(last.heading, "Velunor is ready");
      EXPECT_FALSE(last.hotkey_notice);
      EXPECT_TRUE(last.practice);
      const auto card = std::ranges::find(last.cards, g::DoneCardKind::holdToTalk, &g::DoneCard::kind);
      ASSERT_NE(card, last.cards.end());
      const auto body = joined(last.body);
      if (only) {
        EXPECT_EQ(body.find("any app"), std::string::npos) << body;
        EXPECT_NE(body.find("X11 programs"), std::string::npos) << body;
        EXPECT_EQ(card->caption, "Works while an X11 program's window is in front. Let go when you're done.");
      } else {
        EXPECT_EQ(body, "Talk instead of type, in any app. Here's everything you need to know.");
        EXPECT_EQ(card->caption, "Works in any app. Let go when you're done.");
      }
    }
  }
}

// "Set your own" opens a recording only where a pressed key can be heard for
// it. Elsewhere the press opens nothing and the page says why and what to do
// instead (beside a refused key's own sentence, which says why Continue
// waits); the controls, the chosen key and its held preview stay, and
// choosing a key takes the sentence away.
TEST(SetupShortcut, SetYourOwnRecordsOnlyWhereAPressedKeyCanBeHeard) {
  using protocol::copy::Vocabulary;
  struct Case {
    Vocabulary vocabulary;
    shortcut::KeyConflicts conflicts;
    bool records;
    // What the page's refusal says after the press.
    std::vector<std::string> says;
    bool next;
  };
  const Case cases[] = {
      {Vocabulary::mac, {}, true, {}, true},
      {Vocabulary::kde, {}, true, {}, true},
      {Vocabulary::kdeGlobalShortcuts,
       {},
       false,
       {"can't record a key", "an X11 session", "one of the keys above"},
       true},
      {Vocabulary::kdeGlobalShortcuts,
       every_key_taken(),
       false,
       {"for a keyboard shortcut. Velunor can't record a key", "one of the keys above"},
       false},
  };
  // Run in the case's words, which are put back however the case ends.
  const auto check = [](const Case& c) {
    Driver d;
    const auto started = last_of<SetupEffect::StartKeys>(d.past_profession(without_key(c.conflicts)));
    ASSERT_TRUE(started);
    d.send({SetupInput::KeyHeld{started->generation, true}});
    const auto before = d.page<g::SetupPage::shortcut>();
    const auto pressed = d.step(g::SetupShortcutIntent{g::SetupShortcutIntent::setYourOwn{}});
    const auto page = d.page<g::SetupPage::shortcut>();
    EXPECT_EQ(has<SetupEffect::OpenRecording>(pressed), c.records);
    EXPECT_EQ(page.recording.has_value(), c.records);
    if (c.records) {
      EXPECT_TRUE(page.keys.empty());
      return;
    }
    EXPECT_TRUE(pressed.empty());
    EXPECT_EQ(page.keys, before.keys);
    EXPECT_TRUE(page.held);
    ASSERT_TRUE(page.refusal);
    for (const auto& said : c.says)
      EXPECT_NE(page.refusal->find(said), std::string::npos) << said << ": " << *page.refusal;
    ASSERT_TRUE(page.next);
    EXPECT_EQ(page.next->enabled, c.next);

    d.intent(page.keys[1].intent);
    const auto chosen = d.page<g::SetupPage::shortcut>();
    EXPECT_FALSE(chosen.refusal && chosen.refusal->find("keys above") != std::string::npos) << *chosen.refusal;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << protocol::copy::name(c.vocabulary) << ", " << c.conflicts.size()
                                      << " keys taken");
    protocol::copy::use_vocabulary(c.vocabulary);
    check(c);
    protocol::copy::use_vocabulary(Vocabulary::mac);
  }
}

TEST(SetupShortcut, ARecordedKeyIsCheckedAndJoinsTheList) {
  Driver d;
  d.past_profession(without_key());
  const auto opened = d.step(g::SetupShortcutIntent{g::SetupShortcutIntent::setYourOwn{}});
  ASSERT_TRUE(has<SetupEffect::OpenRecording>(opened));
  auto page = d.page<g::SetupPage::shortcut>();
  EXPECT_TRUE(page.keys.empty());
  EXPECT_FALSE(page.open_settings);
  EXPECT_FALSE(page.next);
  EXPECT_EQ(page.recording, d.recording_generation());
  EXPECT_TRUE(d.step(g::SetupShortcutIntent{g::SetupShortcutIntent::continueSetup{}}).empty());

  const auto finished = d.send({SetupInput::RecordingFinished{d.recording_generation(), K::f5}});
  const auto check = last_of<SetupEffect::Read>(finished);
  ASSERT_TRUE(check);
  EXPECT_EQ(check->purpose, effect::ReadPurpose::keyCheck);
  EXPECT_EQ(check->key, K::f5);
  const auto selected = d.read(without_key());
  EXPECT_EQ(last_of<SetupEffect::SelectKey>(selected), SetupEffect::SelectKey{K::f5});
  page = d.page<g::SetupPage::shortcut>();
  ASSERT_EQ(page.keys.size(), 5u);
  EXPECT_EQ(page.keys[3].id, "setup.shortcut.f5");
  EXPECT_EQ(page.keys[3].title, "F5");
  EXPECT_EQ(page.keys[3].role, state::choice(true));

  const auto chosen = d.step(g::SetupShortcutIntent{g::SetupShortcutIntent::continueSetup{}});
  EXPECT_TRUE(writes(chosen, {g::SetupLocalChange::holdKey{K::f5}}));
  EXPECT_TRUE(has<SetupEffect::StopKeys>(chosen));
}

// ---- Profession ------------------------------------------------------------------

TEST(SetupProfession, TheStepIsSkippedWhenNothingCanBeChosen) {
  struct Case {
    const char* name;
    profession::ProfessionAnswer answer;
  };
  const Case cases[] = {
      {"stored", ProfessionReading{3, Profession::vet, true}},
      {"empty and read-only", ProfessionReading{3, std::nullopt, false}},
      {"failed", std::unexpected(ClientError::transport(client::error::TransportFailure::unavailable))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Driver d;
    d.signed_in();
    d.read(ready());
    ASSERT_EQ(d.page<g::SetupPage::profession>().screen, g::SetupProfessionScreen::reading);
    const auto read = d.profession_read(c.answer);
    ASSERT_TRUE(last_of<SetupEffect::Read>(read));
    d.read(ready());
    EXPECT_EQ(d.page_index(), kDone);
  }
}

TEST(SetupProfession, TheDeadlineSkipsTheStepAndDropsTheLateAnswer) {
  Driver d;
  d.signed_in();
  d.read(ready());
  const auto read_generation = d.profession_generation();
  EXPECT_TRUE(has<SetupEffect::Read>(d.send({SetupInput::ProfessionTimedOut{read_generation}})));
  EXPECT_TRUE(d.send({SetupInput::ProfessionRead{read_generation, ProfessionReading{3, std::nullopt, true}}}).empty());
}

// On the choosing page, vet picked, with the preferences at revision 3.
Driver choosing() {
  Driver d;
  d.signed_in();
  d.read(ready());
  d.profession_read(ProfessionReading{3, std::nullopt, true});
  d.step(g::SetupProfessionIntent{g::SetupProfessionIntent::choose{Profession::vet}});
  return d;
}

TEST(SetupProfession, AChangedRevisionIsReadAndWrittenAgainOnContinue) {
  using PI = g::SetupProfessionIntent;
  Driver d = choosing();
  const auto write = last_of<SetupEffect::WriteProfession>(d.step(PI{PI::continue_{}}));
  ASSERT_TRUE(write);
  EXPECT_EQ(write->revision, 3);
  auto page = d.page<g::SetupPage::profession>();
  EXPECT_TRUE(page.controls[0].busy);
  EXPECT_EQ(titles(page.controls), (std::vector<std::string>{"Continue", "Skip for now"}));

  const auto reread =
      d.send({SetupInput::ProfessionWritten{write->generation, Profession::vet, std::unexpected(kRevisionMismatch)}});
  ASSERT_TRUE(has<SetupEffect::ReadProfession>(reread));
  d.profession_read(ProfessionReading{9, std::nullopt, true});
  page = d.page<g::SetupPage::profession>();
  ASSERT_TRUE(page.notice);
  EXPECT_EQ(page.notice->message, "Your settings changed elsewhere. Click Continue again to save your choice.");
  const auto again = last_of<SetupEffect::WriteProfession>(d.step(PI{PI::continue_{}}));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->revision, 9);
  EXPECT_EQ(again->profession, Profession::vet);
}

TEST(SetupProfession, AnUnclearWriteThatLandedCountsAsSaved) {
  using PI = g::SetupProfessionIntent;
  Driver d = choosing();
  const auto write = last_of<SetupEffect::WriteProfession>(d.step(PI{PI::continue_{}}));
  d.send({SetupInput::ProfessionWritten{
      write->generation, Profession::vet,
      std::unexpected(ClientError::indeterminate(client::operations::ControlOperation{}))}});
  const auto saved = d.profession_read(ProfessionReading{4, Profession::vet, true});
  EXPECT_TRUE(has<SetupEffect::Read>(saved));
  EXPECT_FALSE(has<SetupEffect::WriteProfession>(saved));
}

// ---- Privacy ---------------------------------------------------------------------

TEST(SetupPrivacy, TheClipboardValueIsWrittenEvenWhenUnchanged) {
  auto facts = Driver::mac_facts();
  facts.has_context_port = true;
  facts.has_reliability_switch = true;
  Driver d(facts);
  auto unseen = ready();
  unseen.local.privacy_seen = false;
  unseen.local.clipboard_consent = true;
  const auto entered = d.past_profession(unseen);
  ASSERT_TRUE(has<SetupEffect::ReadContext>(entered));
  d.send({SetupInput::ContextRead{d.privacy_generation(), false, ContextReading{4, true, true}}});
  auto page = d.page<g::SetupPage::privacy>();
  ASSERT_EQ(page.toggles.size(), 3u);
  EXPECT_TRUE(page.toggles[0].on);
  EXPECT_TRUE(page.toggles[0].enabled);

  const auto written = d.step(g::SetupPrivacyIntent{g::SetupPrivacyIntent::setClipboard{true}});
  EXPECT_TRUE(writes(written, {g::SetupLocalChange::clipboardConsent{true}}));

  // A context change in flight shows the old value, busy and disabled.
  const auto change =
      last_of<SetupEffect::WriteContext>(d.step(g::SetupPrivacyIntent{g::SetupPrivacyIntent::setContext{false}}));
  ASSERT_TRUE(change);
  EXPECT_EQ(change->revision, 4);
  page = d.page<g::SetupPage::privacy>();
  EXPECT_TRUE(page.toggles[0].on);
  EXPECT_TRUE(page.toggles[0].busy);
  EXPECT_FALSE(page.toggles[0].enabled);
  d.send({SetupInput::ContextWritten{change->generation, change->previous, std::unexpected(kRevisionMismatch)}});
  const auto reread = d.send({SetupInput::ContextRead{d.privacy_generation(), true, ContextReading{5, true, true}}});
  EXPECT_TRUE(reread.empty());
  page = d.page<g::SetupPage::privacy>();
  ASSERT_TRUE(page.notice);
  EXPECT_EQ(page.notice->message, "This setting changed elsewhere. This is its current value.");
}

// Where the desktop lends Velunor no clipboard or paste keystroke, the
// clipboard's choice is shown off and closed, saying why, whatever the
// person chose before; where it lends them, the choice is theirs again.
TEST(SetupPrivacy, WhereTheDesktopLendsNoPasteTheClipboardIsOfferedOff) {
  for (const bool pastes : {false, true}) {
    SCOPED_TRACE(pastes ? "pastes" : "no paste");
    protocol::copy::use_pastes(pastes);
    Driver d;
    auto unseen = ready();
    unseen.local.privacy_seen = false;
    unseen.local.clipboard_consent = true;
    d.past_profession(unseen);
    const auto page = d.page<g::SetupPage::privacy>();
    protocol::copy::use_pastes(true);
    ASSERT_FALSE(page.toggles.empty());
    const auto& clipboard = page.toggles.front();
    EXPECT_EQ(clipboard.id, "setup.privacy.clipboard");
    EXPECT_EQ(clipboard.label, "Use the clipboard to insert text");
    EXPECT_EQ(clipboard.on, pastes);
    EXPECT_EQ(clipboard.enabled, pastes);
    EXPECT_EQ(clipboard.hint == protocol::copy::no_paste_here(), !pastes) << clipboard.hint;
  }
}

TEST(SetupPrivacy, WithoutAContextPortThereAreTwoTogglesAndNoRead) {
  auto facts = Driver::mac_facts();
  facts.has_reliability_switch = true;
  Driver d(facts);
  auto unseen = ready();
  unseen.local.privacy_seen = false;
  const auto entered = d.past_profession(unseen);
  EXPECT_FALSE(has<SetupEffect::ReadContext>(entered));
  const auto page = d.page<g::SetupPage::privacy>();
  ASSERT_EQ(page.toggles.size(), 2u);
  EXPECT_EQ(page.toggles[0].id, "setup.privacy.clipboard");
  EXPECT_EQ(page.toggles[1].id, "setup.privacy.reliability");
  const auto on = d.step(g::SetupPrivacyIntent{g::SetupPrivacyIntent::setReliability{true}});
  EXPECT_TRUE(writes(on, {g::SetupLocalChange::reliabilityDiagnostics{true}}));
  EXPECT_EQ(last_of<SetupEffect::ReliabilityChanged>(on), SetupEffect::ReliabilityChanged{true});
}

// ---- Completion and first dictation ----------------------------------------------

TEST(SetupFirstDictation, ResultLines) {
  struct Case {
    std::uint32_t words;
    async::Duration duration;
    std::string line;
  };
  const Case cases[] = {
      {1, async::Duration::from_millis(400), "1 word in 1 second"},
      {3, async::Duration::from_millis(1500), "3 words in 2 seconds"},
      {0, async::Duration::from_millis(200), "0 words in 1 second"},
      {1, async::Duration::from_millis(2499), "1 word in 2 seconds"},
      {5, async::Duration::from_seconds(1), "5 words in 1 second"},
  };
  for (const auto& c : cases) EXPECT_EQ(first_dictation::result_line(c.words, c.duration), c.line);
}

TEST(SetupFirstDictation, ThePracticeFollowsItsOwnProgressOnly) {
  Driver d;
  d.on_done();
  const auto generation = d.practice_generation();
  auto practice = [&] { return *d.page<g::SetupPage::done>().practice; };
  ASSERT_EQ(titles(d.page<g::SetupPage::done>().controls),
            (std::vector<std::string>{"Settings", "Start using Velunor"}));
  EXPECT_FALSE(d.step(g::SetupFirstDictationIntent::continueSetup).size());

  d.send({SetupInput::PracticeProgress{generation - 1, PracticeProgress{PracticeProgress::Listening{}}}});
  EXPECT_EQ(practice().phase, g::FirstDictationPhase::ready);

  d.send({SetupInput::PracticeProgress{generation, PracticeProgress::failed(PracticeFailure::nothingHeard)}});
  ASSERT_TRUE(practice().notice);
  EXPECT_EQ(practice().notice->message, "Velunor didn't hear anything. Hold the key while you speak.");
  ASSERT_TRUE(practice().notice->action);
  EXPECT_EQ(practice().notice->action->id, "setup.firstDictation.tryAgain");
  d.send({SetupInput::PracticeProgress{generation, PracticeProgress{PracticeProgress::Listening{}}}});
  EXPECT_FALSE(practice().notice);
  EXPECT_EQ(practice().status, "Listening…");

  d.send({SetupInput::PracticeProgress{generation, PracticeProgress::inserted(3, async::Duration::from_millis(1500))}});
  EXPECT_EQ(practice().phase, g::FirstDictationPhase::done);
  EXPECT_EQ(practice().status, "3 words in 2 seconds");
  const auto practised = d.step(g::SetupFirstDictationIntent::continueSetup);
  EXPECT_TRUE(writes(practised, {g::SetupLocalChange::firstDictation{g::StoredFirstDictation::practised}}));
}

TEST(SetupFirstDictation, AnUntrustedNoticeOutlastsListening) {
  auto untrusted = ready(true);
  untrusted.accessibility = ports::AccessibilityTrust::untrusted;
  Driver d;
  d.on_done(untrusted);
  const auto generation = d.practice_generation();
  ASSERT_TRUE(d.page<g::SetupPage::done>().practice->notice);
  d.send({SetupInput::PracticeProgress{generation, PracticeProgress{PracticeProgress::Listening{}}}});
  const auto practice = *d.page<g::SetupPage::done>().practice;
  ASSERT_TRUE(practice.notice);
  EXPECT_EQ(practice.notice->message, "Velunor needs Accessibility access to type here.");
}

// The last page sends the person to the item only where the desktop shows
// it; elsewhere the window that opens as setup ends is where to find
// Velunor, and a launch brings it back. Both in the desktop's words.
TEST(SetupCompletion, TheLastPageSendsThePersonToTheItemOnlyWhereTheDesktopShowsIt) {
  using protocol::copy::Vocabulary;
  for (const auto vocabulary : {Vocabulary::mac, Vocabulary::gnomeWithoutGlobalKeys, Vocabulary::kdeGlobalShortcuts}) {
    for (const bool shown : {true, false}) {
      SCOPED_TRACE(::testing::Message() << protocol::copy::name(vocabulary) << (shown ? ", shown" : ", no item"));
      protocol::copy::use_vocabulary(vocabulary);
      protocol::copy::use_item_shown(shown);
      Driver d;
      d.on_done();
      const auto cards = d.page<g::SetupPage::done>().cards;
      const auto place = std::string(protocol::copy::words().item_place);
      protocol::copy::use_item_shown(true);
      protocol::copy::use_vocabulary(Vocabulary::mac);
      ASSERT_FALSE(cards.empty());
      EXPECT_EQ(cards.front().kind, g::DoneCardKind::menuBar);
      if (shown) {
        EXPECT_EQ(cards.front().title, "Find it in your " + place);
        EXPECT_EQ(cards.front().caption, "Click it any time for settings");
      } else {
        EXPECT_EQ(cards.front().title, "Find it in its window");
        EXPECT_EQ(cards.front().caption, "Start Velunor again any time to bring it back");
      }
    }
  }
}

TEST(SetupCompletion, AHiddenDonePageOffersNothing) {
  using D = g::SetupDoneIntent;
  completion::CompletionStep step(false);
  step.set_problem({completion::HoldKeyProblem::Rejected{K::fn, g::KeyConflict::globeShowsEmoji}});
  EXPECT_TRUE(step.controls(false).empty());
  ASSERT_TRUE(step.notice(false));
  EXPECT_FALSE(step.notice(false)->action);
  for (const auto intent : {D::startUsing, D::openSettings, D::openAccessibility, D::changeKey, D::retryHotkey,
                            D::tryInMessages, D::tryInMail}) {
    EXPECT_FALSE(step.perform(intent, false));
  }
  step.set_shown(true);
  EXPECT_EQ(step.perform(D::changeKey, false), D::changeKey);
  EXPECT_FALSE(step.perform(D::changeKey, true));
  EXPECT_FALSE(step.perform(D::tryInMail, false));
  EXPECT_EQ(step.cards().size(), 2u);
  EXPECT_TRUE(step.steps().empty());
}

// ---- Phone keyboard --------------------------------------------------------------

// On the phone's keyboard page.
Driver on_keyboard(SetupFacts facts = Driver::phone_facts()) {
  Driver d(facts);
  d.past_profession(ready());
  EXPECT_EQ(d.page_index(), kKeyboard);
  return d;
}

SetupEffects trip_and_return(Driver& d, g::KeyboardPresence presence) {
  d.step(g::SetupKeyboardIntent::openSettings);
  d.send({SetupInput::KeyboardSettingsOpened{d.keyboard_generation(), true}});
  d.intent({SI::resigned{}});
  d.intent({SI::keyboardPresence{presence}});
  return d.read(ready());
}

TEST(SetupKeyboard, APresenceWithoutATripDoesNotPass) {
  Driver d = on_keyboard();
  d.intent({SI::keyboardPresence{g::KeyboardPresence::added}});
  d.read(ready());
  EXPECT_EQ(d.page_index(), kKeyboard);
  const auto passed = trip_and_return(d, g::KeyboardPresence::added);
  EXPECT_TRUE(writes(passed, {g::SetupLocalChange::keyboardStepPassed{}}));
  EXPECT_TRUE(writes(passed, {g::SetupLocalChange::keyboardTrip{false}}));
  d.read(ready());
  EXPECT_EQ(d.page_index(), kPractice);
}

TEST(SetupKeyboard, AFailedOpenOffersTryAgain) {
  Driver d = on_keyboard();
  d.step(g::SetupKeyboardIntent::openSettings);
  d.send({SetupInput::KeyboardSettingsOpened{d.keyboard_generation(), false}});
  const auto page = d.page<g::SetupPage::keyboard>();
  ASSERT_TRUE(page.notice);
  EXPECT_EQ(page.notice->message, "Velunor couldn't open Settings.");
  ASSERT_TRUE(page.notice->action);
  EXPECT_EQ(page.notice->action->title, "Try again");
  EXPECT_TRUE(has<SetupEffect::OpenKeyboardSettings>(d.step(g::SetupKeyboardIntent::tryAgain)));
}

TEST(SetupKeyboard, AnUnclearCheckOffersContinueAndAMissingKeyboardNothing) {
  Driver unclear = on_keyboard();
  trip_and_return(unclear, g::KeyboardPresence::unknown);
  auto page = unclear.page<g::SetupPage::keyboard>();
  ASSERT_TRUE(page.notice && page.notice->action);
  EXPECT_EQ(page.notice->action->id, "setup.keyboard.notice.continue");
  const auto passed = unclear.step(g::SetupKeyboardIntent::continue_);
  EXPECT_TRUE(writes(passed, {g::SetupLocalChange::keyboardStepPassed{}}));

  Driver missing = on_keyboard();
  trip_and_return(missing, g::KeyboardPresence::missing);
  page = missing.page<g::SetupPage::keyboard>();
  ASSERT_TRUE(page.notice);
  EXPECT_EQ(page.notice->message, "Velunor isn’t in your keyboards yet.");
  EXPECT_FALSE(page.notice->action);
  EXPECT_TRUE(missing.step(g::SetupKeyboardIntent::continue_).empty());
}

TEST(SetupKeyboard, APassedStepClearsAStaleTrip) {
  Driver d(Driver::phone_facts());
  auto passed = ready();
  passed.local.keyboard_step_passed = true;
  passed.local.keyboard_trip = true;
  const auto effects = d.past_profession(passed);
  EXPECT_TRUE(writes(effects, {g::SetupLocalChange::keyboardTrip{false}}));
  EXPECT_EQ(d.page_index(), kPractice);
}

TEST(SetupKeyboard, WithoutAPrivacyLinkThereIsNoVoiceControl) {
  auto facts = Driver::phone_facts();
  facts.privacy_link = false;
  Driver d = on_keyboard(facts);
  EXPECT_FALSE(d.page<g::SetupPage::keyboard>().full_access.voice);
  EXPECT_TRUE(d.step(g::SetupKeyboardIntent::voice).empty());

  Driver linked = on_keyboard();
  EXPECT_TRUE(linked.page<g::SetupPage::keyboard>().full_access.voice);
  EXPECT_TRUE(has<SetupEffect::OpenPrivacyNotice>(linked.step(g::SetupKeyboardIntent::voice)));
}

}  // namespace velunor::features::setup::steps_test
