#include <gtest/gtest.h>
// clang-format off
#include <X11/keysym.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XRes.h>
// clang-format on
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gio/gio.h>

#include "VelunorAgent/Keys/virtual_key.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_accessibility_tree.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_trust.hpp"
#include "VelunorAgent/Linux/x11/Shortcuts/x11_grab_shortcuts.hpp"
#include "VelunorAgent/Linux/x11/Tap/xinput_hold_keys.hpp"
#include "VelunorAgent/Linux/x11/Tap/xinput_key_source.hpp"
#include "VelunorAgent/Registration/hold_to_talk_registration.hpp"
#include "hold_key_fakes.hpp"
#include "qt_editor.hpp"
#include "x11_test_client.hpp"

namespace VelunorAgent::Linux::tests {
namespace {

using K = HoldToTalkKey;
using S = RegistrationStatus;

// What the registration told, each hold with the host time of the event.
class Holds final : public HoldToTalkListener {
 public:
  explicit Holds(const XInputKeySource& source) : source_(&source) {}
  struct Told {
    std::string what;
    XInputKeySource::Clock::time_point at;
  };
  std::vector<Told> told;

  void holdBegan(K, HoldIntent) override { told.push_back({"began", source_->eventTime()}); }
  void holdEnded() override { told.push_back({"ended", source_->eventTime()}); }
  void holdCancelled() override { told.push_back({"cancelled", source_->eventTime()}); }
  void holdLost() override { told.push_back({"lost", source_->eventTime()}); }
  void registrationChanged(const RegistrationStatus&) override {}
  bool claimsEscape() const override { return false; }
  void escapePressed() override {}

 private:
  const XInputKeySource* source_;
};

struct Registered {
  std::shared_ptr<XInputKeySource> source;
  std::shared_ptr<Holds> holds = std::make_shared<Holds>(*source);
  std::shared_ptr<Preferences> preferences;
  std::shared_ptr<HoldToTalkRegistration> registration;

  explicit Registered(std::vector<K> keys, std::shared_ptr<AccessibilityPermission> trust = std::make_shared<Trusted>(),
                      std::shared_ptr<XInputKeySource> tap = nullptr)
      : source(tap ? std::move(tap) : std::make_shared<XInputKeySource>(desktop().display())),
        preferences(std::make_shared<Preferences>(std::move(keys))) {
    registration = HoldToTalkRegistration::create(
        {preferences, std::move(trust), std::make_shared<X11GrabShortcuts>(desktop().display()), nullptr,
         std::make_shared<NoActivations>(), std::make_shared<XInputHoldKeys>(source)},
        holds, false);
    registration->sessionChanged(true);
  }
};

TEST(X11HoldKey, RightAltPressedAndReleasedBeginsAndEndsAHoldInTheOrderOfItsTimes) {
  Registered keys({K::rightOption});
  ASSERT_EQ(keys.registration->status(), (S{S::registered{K::rightOption}}));
  const auto before = XInputKeySource::Clock::now();
  TestClient user;
  user.key(XK_Alt_R, true);
  // Released a little later by the server's own clock.
  user.key(XK_Alt_R, false, 20);
  ASSERT_TRUE(runUntil([&] { return keys.holds->told.size() >= 2; }));
  ASSERT_EQ(keys.holds->told.size(), 2u);
  EXPECT_EQ(keys.holds->told[0].what, "began");
  EXPECT_EQ(keys.holds->told[1].what, "ended");
  EXPECT_LT(keys.holds->told[0].at, keys.holds->told[1].at);
  EXPECT_GE(keys.holds->told[0].at + std::chrono::seconds(1), before) << "host times, not the server's";
}

// Another client takes the whole keyboard while the key is held (a menu
// opening, a screen locker, a game): the release is heard all the same and
// ends the hold.
TEST(X11HoldKey, AReleaseDuringAnotherClientsKeyboardGrabEndsTheHold) {
  Registered keys({K::rightOption});
  ASSERT_EQ(keys.registration->status(), (S{S::registered{K::rightOption}}));
  TestClient user;
  user.key(XK_Alt_R, true);
  ASSERT_TRUE(runUntil([&] { return !keys.holds->told.empty(); }));
  TestClient menu;
  ASSERT_EQ(XGrabKeyboard(menu.display(), DefaultRootWindow(menu.display()), False, GrabModeAsync, GrabModeAsync,
                          CurrentTime),
            GrabSuccess);
  XSync(menu.display(), False);
  user.key(XK_Alt_R, false);
  ASSERT_TRUE(runUntil([&] { return keys.holds->told.size() >= 2; }));
  XUngrabKeyboard(menu.display(), CurrentTime);
  XSync(menu.display(), False);
  ASSERT_EQ(keys.holds->told.size(), 2u);
  EXPECT_EQ(keys.holds->told[0].what, "began");
  EXPECT_EQ(keys.holds->told[1].what, "ended");
}

// A second keyboard of its own (a master device with the server's test
// keyboard under it), whose keys the test presses, and which it takes away
// while a key is down, as when a keyboard is unplugged.
class SecondKeyboard {
 public:
  explicit SecondKeyboard(Display* display) : display_(display) {
    XIAddMasterInfo add{XIAddMaster, const_cast<char*>("velunor-test"), True, True};
    XIChangeHierarchy(display_, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&add), 1);
    XSync(display_, False);
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display_, XIAllDevices, &count);
    for (int index = 0; index < count; ++index) {
      const std::string_view name(devices[index].name);
      if (name == "velunor-test keyboard") master_ = devices[index].deviceid;
      if (name == "velunor-test XTEST keyboard") keys_ = devices[index].deviceid;
    }
    XIFreeDeviceInfo(devices);
    if (keys_ != 0) device_ = XOpenDevice(display_, static_cast<XID>(keys_));
  }
  ~SecondKeyboard() { unplug(); }
  SecondKeyboard(const SecondKeyboard&) = delete;
  SecondKeyboard& operator=(const SecondKeyboard&) = delete;

  bool found() const { return master_ != 0 && device_ != nullptr; }
  void key(KeySym keysym, bool down) {
    XTestFakeDeviceKeyEvent(display_, device_, XKeysymToKeycode(display_, keysym), down ? True : False, nullptr, 0, 0);
    XSync(display_, False);
  }
  void unplug() {
    if (device_ != nullptr) XCloseDevice(display_, device_);
    device_ = nullptr;
    if (master_ == 0) return;
    XIRemoveMasterInfo remove{XIRemoveMaster, master_, XIFloating, 0, 0};
    XIChangeHierarchy(display_, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&remove), 1);
    XSync(display_, False);
    master_ = 0;
  }

 private:
  Display* display_;
  int master_ = 0;
  int keys_ = 0;
  XDevice* device_ = nullptr;
};

// A keyboard that goes while its key is down sends no release of its own:
// the server lets go of the keys it held, and the tap hears that as the
// release, so the hold ends (the dictation is finished and its words kept)
// instead of running on as if the key were still held.
TEST(X11HoldKey, AKeyboardUnpluggedWhileTheKeyIsDownEndsTheHold) {
  Registered keys({K::rightOption});
  ASSERT_EQ(keys.registration->status(), (S{S::registered{K::rightOption}}));
  TestClient user;
  SecondKeyboard keyboard(user.display());
  ASSERT_TRUE(keyboard.found());
  keyboard.key(XK_Alt_R, true);
  ASSERT_TRUE(runUntil([&] { return !keys.holds->told.empty(); }));
  keyboard.unplug();
  ASSERT_TRUE(runUntil([&] { return keys.holds->told.size() >= 2; })) << "the hold ran on";
  ASSERT_EQ(keys.holds->told.size(), 2u);
  EXPECT_EQ(keys.holds->told[0].what, "began");
  EXPECT_EQ(keys.holds->told[1].what, "ended");
}

// The X server's clients that this process holds, each by an identifier
// of its own that the server can be asked to close it by.
std::set<XID> ownClients(Display* display) {
  XResClientIdSpec every{0, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* values = nullptr;
  std::set<XID> clients;
  if (XResQueryClientIds(display, 1, &every, &count, &values) != Success) return clients;
  for (long index = 0; index < count; ++index) {
    if (XResGetClientPid(&values[index]) == ::getpid()) clients.insert(values[index].spec.client);
  }
  XResClientIdsDestroy(count, values);
  return clients;
}

// The tap's connection closed by the server while the key is down (another
// client killed it, as a person's xkill can): whether the key was let go
// cannot be known, so the hold ends as lost (its words kept, nothing
// written), velunor goes on instead of exiting with the connection, and a
// new connection hears the next hold.
TEST(X11HoldKey, ATapConnectionKilledWhileTheKeyIsDownLosesTheHoldAndTheNextHoldIsHeard) {
  TestClient user;
  auto source = std::make_shared<XInputKeySource>(desktop().display());
  const auto before = ownClients(user.display());
  (void)source->currentModifiers();
  std::vector<XID> tap;
  for (const auto client : ownClients(user.display())) {
    if (!before.contains(client)) tap.push_back(client);
  }
  ASSERT_EQ(tap.size(), 1U) << "the tap's own connection";
  Registered keys({K::rightOption}, std::make_shared<Trusted>(), source);
  ASSERT_EQ(keys.registration->status(), (S{S::registered{K::rightOption}}));

  user.key(XK_Alt_R, true);
  ASSERT_TRUE(runUntil([&] { return !keys.holds->told.empty(); }));
  XKillClient(user.display(), tap.front());
  XSync(user.display(), False);
  ASSERT_TRUE(runUntil([&] { return keys.holds->told.size() >= 2; })) << "the loss was never told";
  EXPECT_EQ(keys.holds->told[1].what, "lost");
  EXPECT_EQ(keys.registration->status(), (S{S::registered{K::rightOption}}));

  // The key held across the loss starts nothing when let go; pressed again
  // it is a new hold.
  user.key(XK_Alt_R, false);
  user.key(XK_Alt_R, true);
  user.key(XK_Alt_R, false);
  ASSERT_TRUE(runUntil([&] { return keys.holds->told.size() >= 4; }));
  std::vector<std::string> told;
  for (const auto& hold : keys.holds->told) told.push_back(hold.what);
  EXPECT_EQ(told, (std::vector<std::string>{"began", "lost", "began", "ended"}));
}

// Accessibility turned off while the key is registered takes away what the
// key writes with: the registration hears of it at once and says so (the
// status that the menu and the lost-access notice follow), not only the
// next time something asks it again.
TEST(X11HoldKey, AccessibilityTurnedOffOnTheBusMakesTheRegisteredKeyUntrusted) {
  AccessibilitySwitch toolkits;
  ASSERT_TRUE(toolkits.set(true));
  Registered keys({K::rightOption}, std::make_shared<CheckedAccessibilityPermission>(
                                        [](bool prompt) { return isAccessibilityTrusted(prompt); }));
  ASSERT_EQ(keys.registration->status(), (S{S::registered{K::rightOption}}));
  ASSERT_TRUE(toolkits.set(false));
  EXPECT_TRUE(runUntil([&] { return keys.registration->status() == S{S::untrusted{K::rightOption}}; }))
      << "the registration did not hear that accessibility went off";
}

TEST(X11HoldKey, AKeyHeldDownIsOnePressHoweverOftenItRepeats) {
  XInputKeySource source(desktop().display());
  std::vector<KeyEventSnapshot> seen;
  ASSERT_TRUE(source.install(
      [&](const KeyEventSnapshot& event) {
        if (event.keyCode == 0) seen.push_back(event);  // the "a" key
        return false;
      },
      {}));
  TestClient user;
  user.key(XK_a, true);
  // The keyboard's auto-repeat, as the server passes on repeated presses.
  for (int repeat = 0; repeat < 5; ++repeat) user.key(XK_a, true);
  user.key(XK_a, false);
  ASSERT_TRUE(runUntil([&] { return !seen.empty() && seen.back().kind == KeyEventSnapshot::Kind::keyUp; }));
  int presses = 0;
  for (const auto& event : seen) {
    if (event.kind == KeyEventSnapshot::Kind::keyDown && !event.isRepeat) ++presses;
  }
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(seen.front().kind, KeyEventSnapshot::Kind::keyDown);
  EXPECT_FALSE(seen.front().isRepeat);
  source.uninstall();
}

// The raw keys as the source tells them, through the matchers every
// reader of raw keys shares: a modifier's or a function key's hold from
// its press to its release, however often it repeats; another key pressed
// during it spoils it; of two keys, the one holding keeps its hold while
// the other comes and goes; Escape pressed alone is told, with a modifier
// it is not. Each case ends with a hold of its first key (`first`), told
// once all before it is.
TEST(X11HoldKey, TheSourceTellsTheHoldsOfTheRawKeys) {
  struct Press {
    KeySym key;
    bool down;
  };
  struct Case {
    const char* name;
    std::vector<K> keys;
    KeySym first;
    std::vector<Press> presses;
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"right Alt",
       {K::rightOption},
       XK_Alt_R,
       {{XK_Alt_R, true}, {XK_Alt_R, false}},
       {"began rightOption", "ended rightOption"}},
      {"F5 repeating",
       {K::f5},
       XK_F5,
       {{XK_F5, true}, {XK_F5, true}, {XK_F5, true}, {XK_F5, false}},
       {"began f5", "ended f5"}},
      {"a letter during the hold",
       {K::rightOption},
       XK_Alt_R,
       {{XK_Alt_R, true}, {XK_a, true}, {XK_a, false}, {XK_Alt_R, false}},
       {"began rightOption", "cancelled rightOption"}},
      {"Escape during the hold",
       {K::rightOption},
       XK_Alt_R,
       {{XK_Alt_R, true}, {XK_Escape, true}, {XK_Escape, false}, {XK_Alt_R, false}},
       {"began rightOption", "cancelled rightOption"}},
      {"another key during the hold",
       {K::rightOption, K::f5},
       XK_Alt_R,
       {{XK_Alt_R, true}, {XK_F5, true}, {XK_F5, false}, {XK_Alt_R, false}},
       {"began rightOption", "ended rightOption"}},
      {"Escape alone", {K::f5}, XK_F5, {{XK_Escape, true}, {XK_Escape, true}, {XK_Escape, false}}, {"escape"}},
      {"Shift with Escape",
       {K::f5},
       XK_F5,
       {{XK_Shift_L, true}, {XK_Escape, true}, {XK_Escape, false}, {XK_Shift_L, false}},
       {}},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    XInputHoldKeys source(std::make_shared<XInputKeySource>(desktop().display()));
    source.listenFor(item.keys);
    std::vector<std::string> told;
    ASSERT_TRUE(source.install({
        .changed =
            [&](const HoldKeyChange& change) {
              const char* kind = change.kind == HoldKeyChange::Kind::began   ? "began "
                                 : change.kind == HoldKeyChange::Kind::ended ? "ended "
                                                                             : "cancelled ";
              told.push_back(kind + std::string(change.key.rawValue()));
            },
        .escapePressed = [&] { told.emplace_back("escape"); },
    }));
    TestClient user;
    for (const auto& press : item.presses) user.key(press.key, press.down);
    user.key(item.first, true);
    user.key(item.first, false);
    auto expected = item.told;
    const std::string first(item.keys.front().rawValue());
    expected.push_back("began " + first);
    expected.push_back("ended " + first);
    ASSERT_TRUE(runUntil([&] { return told.size() >= expected.size(); })) << told.size();
    EXPECT_EQ(told, expected);
    source.uninstall();
  }
}

TEST(X11HoldKey, ModifierKeysChangeTheFlagsWithTheirSide) {
  XInputKeySource source(desktop().display());
  std::vector<KeyEventSnapshot> seen;
  ASSERT_TRUE(source.install(
      [&](const KeyEventSnapshot& event) {
        seen.push_back(event);
        return false;
      },
      {}));
  TestClient user;
  user.key(XK_Control_R, true);
  ASSERT_TRUE(runUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(source.currentModifiers(), KeyModifiers::control);
  user.key(XK_Control_R, false);
  ASSERT_TRUE(runUntil([&] { return seen.size() >= 2; }));
  EXPECT_EQ(seen[0], (KeyEventSnapshot{KeyEventSnapshot::Kind::modifierChanged, VirtualKey::rightControl,
                                       KeyModifiers::control, PhysicalModifiers::rightControl, false}));
  EXPECT_EQ(seen[1], (KeyEventSnapshot{KeyEventSnapshot::Kind::modifierChanged, VirtualKey::rightControl,
                                       KeyModifiers{}, std::nullopt, false}));
  EXPECT_EQ(source.currentModifiers(), KeyModifiers{});
  source.uninstall();
}

TEST(X11HoldKey, FnIsNotHeardSoTheOtherKeysAreOffered) {
  Registered fnAlone({K::fn});
  EXPECT_EQ(fnAlone.registration->status(), (S{S::rejected{K::fn, ShortcutConflict::globeUnknown}}));
  Registered fnThenF5({K::fn, K::f5});
  EXPECT_EQ(fnThenF5.registration->status(), (S{S::registered{K::f5}}));
}

TEST(X11HoldKey, AKeyAnotherClientGrabbedIsAShortcutConflictUntilItLetsGo) {
  struct Case {
    K key;
    KeySym keysym;
    unsigned int modifiers;
  };
  const Case cases[] = {{K::f5, XK_F5, 0}, {K::controlSpace, XK_space, ControlMask}};
  for (const auto& item : cases) {
    TestClient other;
    const Window root = DefaultRootWindow(other.display());
    const KeyCode code = XKeysymToKeycode(other.display(), item.keysym);
    XGrabKey(other.display(), code, item.modifiers, root, False, GrabModeAsync, GrabModeAsync);
    XSync(other.display(), False);
    Registered keys({item.key});
    EXPECT_EQ(keys.registration->status(), (S{S::rejected{item.key, ShortcutConflict::systemShortcut}}))
        << item.key.rawValue();
    XUngrabKey(other.display(), code, item.modifiers, root);
    XSync(other.display(), False);
    keys.registration->refresh();
    EXPECT_EQ(keys.registration->status(), (S{S::registered{item.key}})) << item.key.rawValue();
  }
}

TEST(X11HoldKey, RightAltIsRefusedWhereTheLayoutMakesItAltGr) {
  // The key of right Alt made AltGr, as a German or French layout has it,
  // then Alt again.
  TestClient other;
  Display* display = other.display();
  const KeyCode code = XKeysymToKeycode(display, XK_Alt_R);
  ASSERT_NE(code, 0);
  int width = 0;
  KeySym* before = XGetKeyboardMapping(display, code, 1, &width);
  ASSERT_NE(before, nullptr);
  const std::vector<KeySym> saved(before, before + width);
  XFree(before);
  std::vector<KeySym> altGr(saved.size(), NoSymbol);
  altGr[0] = XK_ISO_Level3_Shift;
  XChangeKeyboardMapping(display, code, width, altGr.data(), 1);
  XSync(display, False);

  Registered keys({K::rightOption});
  EXPECT_EQ(keys.registration->status(), (S{S::rejected{K::rightOption, ShortcutConflict::typesCharacters}}));

  std::vector<KeySym> back = saved;
  XChangeKeyboardMapping(display, code, width, back.data(), 1);
  XSync(display, False);
  keys.registration->refresh();
  EXPECT_EQ(keys.registration->status(), (S{S::registered{K::rightOption}}));
}

// The key events of the session as another client hears them, in order:
// each key code with whether it went down.
class KeyWitness {
 public:
  using Heard = std::vector<std::pair<int, bool>>;

  KeyWitness() : display_(XOpenDisplay(desktop().display().c_str())) {
    int event = 0;
    int error = 0;
    XQueryExtension(display_, "XInputExtension", &opcode_, &event, &error);
    int major = 2;
    int minor = 2;
    XIQueryVersion(display_, &major, &minor);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
    XSync(display_, False);
  }
  ~KeyWitness() { XCloseDisplay(display_); }
  KeyWitness(const KeyWitness&) = delete;
  KeyWitness& operator=(const KeyWitness&) = delete;

  // Everything the server had made by the time it answers.
  const Heard& heard() {
    XSync(display_, False);
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      XGenericEventCookie* cookie = &event.xcookie;
      if (cookie->type != GenericEvent || cookie->extension != opcode_ || !XGetEventData(display_, cookie)) continue;
      const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
      heard_.emplace_back(raw->detail, cookie->evtype == XI_RawKeyPress);
      XFreeEventData(display_, cookie);
    }
    return heard_;
  }

 private:
  Display* display_;
  int opcode_ = 0;
  Heard heard_;
};

// The person's keys, each carried out by the server and then heard by the
// tap (its round trip brings the event in) before the next.
void pressInTurn(TestClient& user, XInputKeySource& tap, KeyCode code, bool down) {
  user.press(code, down);
  (void)tap.currentModifiers();
  tap.dispatchPending();
}

std::vector<std::string> toldOf(const Holds& holds) {
  std::vector<std::string> told;
  for (const auto& hold : holds.told) told.push_back(hold.what);
  return told;
}

// Some programs take a modifier pressed and let go with no other key as a
// key of its own (an Alt let go alone gives a Qt program's or a browser's
// menu bar the keyboard). Once the hold of a modifier has begun, one press
// and release of a key code bound to nothing follows it while it is down,
// and the hold passes that key by; a key the person presses meanwhile,
// even one bound to nothing, still ends it as another key. A function key
// and a modifier pressed with another already held (no hold begins) have
// nothing sent with them.
TEST(X11HoldKey, AModifierHoldIsMadeAChordByOneKeyBoundToNothingWhichTheHoldPassesBy) {
  TestClient user;
  const auto free = keyCodesBoundToNothing(user.display());
  ASSERT_GE(free.size(), 2U) << "the session's keyboard map";
  const auto code = [&](KeySym keysym) { return XKeysymToKeycode(user.display(), keysym); };
  // A key of the person's own that the map binds to nothing.
  const KeyCode nothing = free.front();
  struct Step {
    KeyCode key;
    bool down;
  };
  struct Case {
    const char* name;
    K key;
    std::vector<Step> steps;
    std::vector<std::string> told;
    bool accompanied;
  };
  const Case cases[] = {
      {"right Alt alone", K::rightOption, {{code(XK_Alt_R), true}, {code(XK_Alt_R), false}}, {"began", "ended"}, true},
      {"right Ctrl alone",
       K::rightControl,
       {{code(XK_Control_R), true}, {code(XK_Control_R), false}},
       {"began", "ended"},
       true},
      {"right Alt with the person's own key bound to nothing",
       K::rightOption,
       {{code(XK_Alt_R), true}, {nothing, true}, {nothing, false}, {code(XK_Alt_R), false}},
       {"began", "cancelled"},
       true},
      {"F5", K::f5, {{code(XK_F5), true}, {code(XK_F5), false}}, {"began", "ended"}, false},
      {"right Alt with Shift already held",
       K::rightOption,
       {{code(XK_Shift_L), true}, {code(XK_Alt_R), true}, {code(XK_Alt_R), false}, {code(XK_Shift_L), false}},
       {},
       false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Registered keys({row.key});
    ASSERT_EQ(keys.registration->status(), (S{S::registered{row.key}}));
    KeyWitness witness;
    std::set<int> persons;
    for (const auto& step : row.steps) {
      pressInTurn(user, *keys.source, step.key, step.down);
      persons.insert(step.key);
    }
    EXPECT_EQ(toldOf(*keys.holds), row.told);
    const auto& heard = witness.heard();
    KeyWitness::Heard sent;
    std::copy_if(heard.begin(), heard.end(), std::back_inserter(sent),
                 [&](const auto& event) { return !persons.contains(event.first); });
    if (!row.accompanied) {
      EXPECT_TRUE(sent.empty()) << sent.size() << " keys sent";
      continue;
    }
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0].first, sent[1].first);
    EXPECT_TRUE(sent[0].second);
    EXPECT_FALSE(sent[1].second);
    EXPECT_NE(std::find(free.begin(), free.end(), sent[0].first), free.end()) << "key code " << sent[0].first;
    // Sent while the hold key is down: after its press, before its release.
    const auto at = std::find(heard.begin(), heard.end(), sent[0]);
    const auto pressed = std::find(heard.begin(), heard.end(), std::pair<int, bool>(row.steps.front().key, true));
    const auto released = std::find(heard.begin(), heard.end(), std::pair<int, bool>(row.steps.back().key, false));
    EXPECT_LT(pressed, at);
    EXPECT_LT(at, released);
  }
}

// With every key code of the map bound to a symbol there is no key that
// types nothing: none is sent, and the hold is as it would be without.
TEST(X11HoldKey, WithEveryKeyCodeBoundAModifierHoldHasNoKeySentWithIt) {
  TestClient user;
  Display* display = user.display();
  const auto free = keyCodesBoundToNothing(display);
  int width = 0;
  XFree(XGetKeyboardMapping(display, free.front(), 1, &width));
  const auto bind = [&](KeySym symbol) {
    std::vector<KeySym> row(static_cast<std::size_t>(width), NoSymbol);
    row[0] = symbol;
    for (const auto code : free) XChangeKeyboardMapping(display, code, width, row.data(), 1);
    XSync(display, False);
  };
  bind(XK_F35);
  {
    Registered keys({K::rightOption});
    ASSERT_EQ(keys.registration->status(), (S{S::registered{K::rightOption}}));
    KeyWitness witness;
    pressInTurn(user, *keys.source, XKeysymToKeycode(display, XK_Alt_R), true);
    pressInTurn(user, *keys.source, XKeysymToKeycode(display, XK_Alt_R), false);
    EXPECT_EQ(toldOf(*keys.holds), (std::vector<std::string>{"began", "ended"}));
    EXPECT_EQ(witness.heard().size(), 2U) << "only the person's two keys";
  }
  bind(NoSymbol);
  EXPECT_EQ(keyCodesBoundToNothing(display), free);
}

// FeatherPad, a Qt program with a menu bar, has the keyboard in its text:
// right Alt held and let go alone as the hold key leaves the keyboard
// there (Qt would give it to the menu bar), so the next key the person
// types lands in the text.
TEST(X11HoldKey, RightAltHeldAndLetGoInAQtProgramLeavesTheKeyboardInItsText) {
  const auto tree = AtspiAccessibilityTree::connect();
  ASSERT_TRUE(tree) << "the accessibility bus";
  const auto folder = std::filesystem::temp_directory_path() / ("velunor-qt-alt-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string line = "a line of text";
  std::ofstream(folder / "line.txt", std::ios::binary) << line;
  auto editor =
      VelunorPlatform::Linux::tests::openQtEditor(*tree, folder / "line.txt", static_cast<std::int64_t>(line.size()));
  ASSERT_TRUE(editor) << editor.error();
  Registered keys({K::rightOption});
  ASSERT_EQ(keys.registration->status(), (S{S::registered{K::rightOption}}));
  TestClient user;
  user.key(XK_Alt_R, true);
  ASSERT_TRUE(runUntil([&] { return !keys.holds->told.empty(); }));
  // While the key is down the field is read, as a dictation reads it at
  // the hold's start.
  const auto focused = tree->focusedApplication();
  ASSERT_TRUE(focused);
  const auto field = tree->focusedElement(*focused);
  ASSERT_TRUE(field && tree->same(*field, editor->text));
  EXPECT_EQ(tree->characterCount(*field), static_cast<std::int64_t>(line.size()));
  EXPECT_TRUE(tree->selectedUTF16Range(*field));
  user.key(XK_Alt_R, false);
  ASSERT_TRUE(runUntil([&] { return keys.holds->told.size() >= 2; }));
  EXPECT_EQ(toldOf(*keys.holds), (std::vector<std::string>{"began", "ended"}));
  // The program handles its keys in order: once the next key's effect is
  // seen, the release before it was handled.
  const auto inText = [&] {
    const auto now = tree->focusedApplication();
    if (!now) return false;
    const auto element = tree->focusedElement(*now);
    return element && tree->same(*element, editor->text);
  };
  user.key(XK_x, true);
  user.key(XK_x, false);
  ASSERT_TRUE(runUntil(
      [&] { return !inText() || tree->characterCount(editor->text) == static_cast<std::int64_t>(line.size()) + 1; }));
  EXPECT_TRUE(inText()) << "the keyboard left the text";
  EXPECT_EQ(tree->characterCount(editor->text), static_cast<std::int64_t>(line.size()) + 1) << "the x typed after";
  editor->process->stop(VelunorPlatform::Linux::testing::deadlineIn(TestEditor::answerLimit));
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace VelunorAgent::Linux::tests
