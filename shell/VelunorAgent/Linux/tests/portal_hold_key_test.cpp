// The desktop portal's global shortcuts as a hold key's source, against a
// portal the test plays on the session bus where the session has none of
// its own: the keys asked for as shortcuts in the desktop's notation, each
// of the portal's answers and what it gives, a session closed or lost with
// the portal (the key asked for again, not in a loop), and the sessions
// that get the portal's keys.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorAgent/Linux/common/Microphone/pulse_server.hpp"
#include "VelunorAgent/Linux/wayland/System/wayland_desktop_backends.hpp"
#include "VelunorAgent/Linux/wayland/Tap/portal_hold_keys.hpp"
#include "VelunorAgent/Linux/wayland/Tap/unoffered_key_input.hpp"
#include "VelunorAgent/Registration/hold_to_talk_registration.hpp"
#include "VelunorPlatform/Linux/common/Workspace/desktop_workspace.hpp"
#include "VelunorPlatform/Linux/testing/main_context_wait.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "bus_stand_in.hpp"
#include "desktop.hpp"
#include "hold_key_fakes.hpp"
#include "portal_stand_in.hpp"

namespace VelunorAgent::Linux::tests {
namespace {

using K = HoldToTalkKey;
using S = RegistrationStatus;
using Change = HoldKeyChange;
using VelunorPlatform::Linux::testing::runMainContextUntil;
using VelunorPlatform::Linux::tests::desktop;

constexpr const char* kGlobalShortcuts = "org.freedesktop.portal.GlobalShortcuts";

// The portal's global shortcuts as a desktop's answer a client: the
// session's creation and the binding each answered with the response
// given (0 granted), the shortcuts bound with the trigger asked for
// (none when `triggers` is off, as for keys another application has).
// Activations, a closed session and the portal's end are the test's to
// play.
struct PortalAnswers {
  std::uint32_t created = 0;
  std::uint32_t bound = 0;
  bool triggers = true;
  // The binding asks the person first, as GNOME's portal does on a dialog:
  // its answer waits until the test gives the person's.
  bool asksThePerson = false;
};

class GlobalShortcutsStandIn {
 public:
  using Answers = PortalAnswers;

  static std::unique_ptr<GlobalShortcutsStandIn> start(Answers answers = {}) {
    auto portal = std::unique_ptr<GlobalShortcutsStandIn>(new GlobalShortcutsStandIn);
    portal->answers_ = answers;
    portal->bus_ = BusStandIn::start(
        desktop().busAddress(), PortalStandIn::name, PortalStandIn::path,
        "<node><interface name='org.freedesktop.portal.GlobalShortcuts'>"
        "<method name='CreateSession'><arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
        "<method name='BindShortcuts'><arg type='o' direction='in'/><arg type='a(sa{sv})' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
        "<property name='version' type='u' access='read'/>"
        "</interface></node>",
        [&portal = *portal](BusStandIn& bus, const gchar* sender, const std::string& method, GVariant* parameters,
                            GDBusMethodInvocation* invocation) {
          portal.answer(bus, sender, method, parameters, invocation);
        },
        [](const std::string& property) { return property == "version" ? g_variant_new_uint32(1) : nullptr; });
    if (!portal->bus_) return nullptr;
    return portal;
  }

  int sessions() const {
    const std::lock_guard lock(mutex_);
    return sessions_;
  }
  // The triggers the last binding asked for, and the descriptions, by
  // shortcut.
  std::map<std::string, std::string> asked() const {
    const std::lock_guard lock(mutex_);
    return asked_;
  }
  std::map<std::string, std::string> described() const {
    const std::lock_guard lock(mutex_);
    return described_;
  }

  // The shortcut activated or deactivated in the last session (or in
  // another client's session), as the desktop tells its key's press and
  // release.
  void activate(K key, bool active, bool inAnotherSession = false) {
    const auto [client, session] = last();
    const auto path = inAnotherSession ? PortalStandIn::objectPath("session", ":1.9999", "another") : session;
    bus_->signal(client.c_str(), PortalStandIn::path, kGlobalShortcuts, active ? "Activated" : "Deactivated",
                 g_variant_new("(ost@a{sv})", path.c_str(), std::string(key.rawValue()).c_str(), guint64{0},
                               g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
  }
  // The desktop closes the last session.
  void close() {
    const auto [client, session] = last();
    bus_->signal(client.c_str(), session, "org.freedesktop.portal.Session", "Closed",
                 g_variant_new("(@a{sv})", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
  }
  void stop() { bus_->stop(); }
  // Whether a binding waits on the person's answer, and that answer
  // (`bound` in place of the one given at the start).
  bool asking() const {
    const std::lock_guard lock(mutex_);
    return withheld_.has_value();
  }
  void personAnswers(std::uint32_t bound) {
    std::optional<Withheld> answer;
    {
      const std::lock_guard lock(mutex_);
      answer.swap(withheld_);
    }
    if (!answer) return;
    const auto request = PortalStandIn::objectPath("request", answer->client.c_str(), answer->token.c_str());
    bus_->signal(answer->client.c_str(), request, "org.freedesktop.portal.Request", "Response",
                 g_variant_new("(u@a{sv})", bound, answer->results));
    g_variant_unref(answer->results);
  }

 private:
  struct Withheld {
    std::string client;
    std::string token;
    GVariant* results;
  };

  GlobalShortcutsStandIn() = default;

  std::pair<std::string, std::string> last() const {
    const std::lock_guard lock(mutex_);
    return {client_, session_};
  }

  void answer(BusStandIn& bus, const gchar* sender, const std::string& method, GVariant* parameters,
              GDBusMethodInvocation* invocation) {
    const bool creating = method == "CreateSession";
    GVariant* options = g_variant_get_child_value(parameters, creating ? 0 : 3);
    const char* handle = "none";
    g_variant_lookup(options, "handle_token", "&s", &handle);
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    std::uint32_t response = 0;
    if (creating) {
      const char* token = "session";
      g_variant_lookup(options, "session_handle_token", "&s", &token);
      const auto session = PortalStandIn::objectPath("session", sender, token);
      {
        const std::lock_guard lock(mutex_);
        ++sessions_;
        client_ = sender;
        session_ = session;
      }
      response = answers_.created;
      g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(session.c_str()));
    } else {
      response = answers_.bound;
      GVariantBuilder bound;
      g_variant_builder_init(&bound, G_VARIANT_TYPE("a(sa{sv})"));
      GVariantIter shortcuts;
      GVariant* list = g_variant_get_child_value(parameters, 1);
      g_variant_iter_init(&shortcuts, list);
      const gchar* id = nullptr;
      GVariant* properties = nullptr;
      std::map<std::string, std::string> asked;
      std::map<std::string, std::string> described;
      while (g_variant_iter_next(&shortcuts, "(&s@a{sv})", &id, &properties)) {
        const char* trigger = "";
        const char* description = "";
        g_variant_lookup(properties, "preferred_trigger", "&s", &trigger);
        g_variant_lookup(properties, "description", "&s", &description);
        asked[id] = trigger;
        described[id] = description;
        g_variant_builder_add(&bound, "(s@a{sv})", id,
                              g_variant_new_parsed("{'description': <'a key'>, 'trigger_description': <%s>}",
                                                   answers_.triggers ? trigger : ""));
        g_variant_unref(properties);
      }
      g_variant_unref(list);
      {
        const std::lock_guard lock(mutex_);
        asked_ = std::move(asked);
        described_ = std::move(described);
      }
      g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&bound));
    }
    if (!creating && answers_.asksThePerson) {
      const auto request = PortalStandIn::objectPath("request", sender, handle);
      const std::lock_guard lock(mutex_);
      withheld_ = Withheld{sender, handle, g_variant_ref_sink(g_variant_builder_end(&results))};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    } else {
      PortalStandIn::respond(bus, invocation, sender, handle, response, g_variant_builder_end(&results));
    }
    g_variant_unref(options);
  }

  Answers answers_;
  mutable std::mutex mutex_;
  int sessions_ = 0;
  std::string client_;
  std::string session_;
  std::map<std::string, std::string> asked_;
  std::map<std::string, std::string> described_;
  std::optional<Withheld> withheld_;
  // Last: it stops, and answers no more, before what it answers with goes.
  std::unique_ptr<BusStandIn> bus_;
};

// F7 registered as the app does, through the portal's source, its holds
// told to `holds`.
std::shared_ptr<HoldToTalkRegistration> registeredWithThePortal(const std::shared_ptr<ToldHolds>& holds) {
  auto registration =
      HoldToTalkRegistration::create({std::make_shared<Preferences>(std::vector{K(K::f7)}), std::make_shared<Trusted>(),
                                      std::make_shared<UnofferedSystemShortcuts>(), nullptr,
                                      std::make_shared<NoActivations>(), std::make_shared<PortalHoldKeys>()},
                                     holds, false);
  registration->sessionChanged(true);
  return registration;
}

// Each key the desktop can take is asked for as a shortcut, its trigger in
// the desktop's notation and its description naming the key as the person
// reads it; a modifier pressed alone and fn are no shortcut, and are not
// asked for.
TEST(PortalHoldKey, EachKeyIsAskedForWithItsTriggerAndNameAndNoLoneModifier) {
  if (PortalStandIn::owned()) GTEST_SKIP() << "the session runs a desktop portal of its own";
  auto portal = GlobalShortcutsStandIn::start();
  ASSERT_TRUE(portal);
  PortalHoldKeys source;
  const K keys[] = {K::f1, K::f12, K::f20, K::controlSpace, K::optionSpace, K::shiftSpace, K::rightOption, K::fn};
  source.listenFor(keys);
  ASSERT_TRUE(source.install({.changed = [](const Change&) {}}));
  const auto named = [](K key) { return std::string(key.rawValue()); };
  EXPECT_EQ(portal->asked(), (std::map<std::string, std::string>{{named(K::f1), "F1"},
                                                                 {named(K::f12), "F12"},
                                                                 {named(K::f20), "F20"},
                                                                 {named(K::controlSpace), "CTRL+space"},
                                                                 {named(K::optionSpace), "ALT+space"},
                                                                 {named(K::shiftSpace), "SHIFT+space"}}));
  EXPECT_EQ(portal->described().at(named(K::f12)), "Hold to talk (F12)");
  EXPECT_EQ(portal->described().at(named(K::controlSpace)), "Hold to talk (Ctrl+Space)");
  source.uninstall();
  portal->stop();
}

// What the source makes of each of the portal's answers: a key bound
// begins a hold at its activation and ends it at its deactivation (an
// activation while active is the key repeating); a session refused at
// either step, or bound with no trigger, is no key heard; another
// session's activation and a deactivation never activated say nothing;
// a session closed, or the portal gone, with the key active ends its hold,
// since no deactivation can come, and the registration is told the keys
// were lost when the session was closed. A key activated and let go after
// each case's steps tells when the source has read them all.
TEST(PortalHoldKey, EachAnswerOfThePortalGivesItsHoldsOrNone) {
  if (PortalStandIn::owned()) GTEST_SKIP() << "the session runs a desktop portal of its own";
  constexpr auto began = Change::Kind::began;
  constexpr auto ended = Change::Kind::ended;
  enum class Step { activate, deactivate, activateElsewhere, close, stop };
  struct Case {
    const char* name;
    PortalAnswers answers;
    std::vector<Step> steps;
    bool installed;
    std::vector<Change> told;
    bool lost = false;
  };
  using A = Step;
  const Case cases[] = {
      {"bound: an activation to its deactivation",
       {},
       {A::activate, A::deactivate},
       true,
       {{began, K::f7}, {ended, K::f7}}},
      {"activations while active",
       {},
       {A::activate, A::activate, A::deactivate},
       true,
       {{began, K::f7}, {ended, K::f7}}},
      {"refused by the person at binding", {.bound = 1}, {}, false, {}},
      {"ended by the portal at binding", {.bound = 2}, {}, false, {}},
      {"refused at the session's creation", {.created = 2}, {}, false, {}},
      {"bound with no trigger", {.triggers = false}, {}, false, {}},
      {"another session's activation, a deactivation never activated",
       {},
       {A::activateElsewhere, A::deactivate},
       true,
       {}},
      {"closed while active", {}, {A::activate, A::close}, true, {{began, K::f7}, {ended, K::f7}}, true},
      {"active as the portal goes", {}, {A::activate, A::stop}, true, {{began, K::f7}, {ended, K::f7}}},
  };
  const K last = K::f1;
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    auto portal = GlobalShortcutsStandIn::start(item.answers);
    ASSERT_TRUE(portal);
    PortalHoldKeys source;
    const K keys[] = {K::f7, last};
    source.listenFor(keys);
    std::vector<Change> told;
    bool lastEnded = false;
    bool lost = false;
    const bool installed = source.install(
        {.changed =
             [&](const Change& change) {
               if (change.key != last) told.push_back(change);
               lastEnded = lastEnded || change == Change{ended, last};
             },
         .disrupted = [&](TapDisruption disruption) { lost = lost || disruption == TapDisruption::lost; }});
    EXPECT_EQ(installed, item.installed);
    if (!installed) continue;
    bool ends = false;
    for (const auto step : item.steps) {
      switch (step) {
        case A::activate:
          portal->activate(K::f7, true);
          break;
        case A::deactivate:
          portal->activate(K::f7, false);
          break;
        case A::activateElsewhere:
          portal->activate(K::f7, true, true);
          break;
        case A::close:
          portal->close();
          ends = true;
          break;
        case A::stop:
          portal->stop();
          ends = true;
          break;
      }
    }
    if (ends) {
      EXPECT_TRUE(runMainContextUntil([&] { return told.size() >= item.told.size() && lost == item.lost; }));
    } else {
      portal->activate(last, true);
      portal->activate(last, false);
      ASSERT_TRUE(runMainContextUntil([&] { return lastEnded; }));
    }
    EXPECT_EQ(told, item.told);
    EXPECT_EQ(lost, item.lost);
    source.uninstall();
  }
}

// Through the registration the app makes: the portal going while the key
// is active ends the hold, and the portal back is asked for the key again,
// whose activations then begin holds as before.
TEST(PortalHoldKey, AHoldEndsWhenThePortalGoesAndTheKeyIsAskedForAgainWhenItIsBack) {
  if (PortalStandIn::owned()) GTEST_SKIP() << "the session runs a desktop portal of its own";
  auto first = GlobalShortcutsStandIn::start();
  ASSERT_TRUE(first);
  auto holds = std::make_shared<ToldHolds>();
  auto registration = registeredWithThePortal(holds);
  ASSERT_EQ(registration->status(), (S{S::registered{K::f7}}));
  first->activate(K::f7, true);
  ASSERT_TRUE(runMainContextUntil([&] { return holds->told.size() >= 1; }));
  first->stop();
  EXPECT_TRUE(runMainContextUntil([&] { return holds->told.size() >= 2; })) << "the hold outlived the portal";
  EXPECT_EQ(holds->told, (std::vector<std::string>{"began", "ended"}));

  auto second = GlobalShortcutsStandIn::start();
  ASSERT_TRUE(second);
  EXPECT_TRUE(runMainContextUntil([&] { return second->sessions() == 1; }))
      << "the portal back was not asked for the key again";
  EXPECT_EQ(second->asked(), (std::map<std::string, std::string>{{"f7", "F7"}}));
  EXPECT_EQ(registration->status(), (S{S::registered{K::f7}}));
  second->activate(K::f7, true);
  second->activate(K::f7, false);
  EXPECT_TRUE(runMainContextUntil([&] { return holds->told.size() >= 4; }));
  EXPECT_EQ(holds->told, (std::vector<std::string>{"began", "ended", "began", "ended"}));
  registration.reset();
  second->stop();
}

// A session the desktop closed is asked for again at once, and the key is
// heard in the new one; a portal that closes that one too, with no key
// heard in between, is not asked again, and the registration says the key
// cannot be listened for rather than loop.
TEST(PortalHoldKey, AClosedSessionIsAskedForAgainOnceNotInALoop) {
  if (PortalStandIn::owned()) GTEST_SKIP() << "the session runs a desktop portal of its own";
  auto portal = GlobalShortcutsStandIn::start();
  ASSERT_TRUE(portal);
  auto holds = std::make_shared<ToldHolds>();
  auto registration = registeredWithThePortal(holds);
  ASSERT_EQ(registration->status(), (S{S::registered{K::f7}}));
  portal->close();
  ASSERT_TRUE(runMainContextUntil([&] { return portal->sessions() == 2; })) << "the closed session was not asked again";
  EXPECT_EQ(registration->status(), (S{S::registered{K::f7}}));
  portal->activate(K::f7, true);
  portal->activate(K::f7, false);
  ASSERT_TRUE(runMainContextUntil([&] { return holds->told.size() >= 2; })) << "the new session's key was not heard";

  // Heard in between: a second close is asked for again too; then two in a
  // row with nothing heard end the asking.
  portal->close();
  ASSERT_TRUE(runMainContextUntil([&] { return portal->sessions() == 3; }));
  portal->close();
  EXPECT_TRUE(runMainContextUntil([&] {
    return registration->status() == S{S::failed{K::f7, RegistrationFailure::tapUnavailable}};
  }));
  EXPECT_EQ(portal->sessions(), 3) << "a portal that closes every session was asked again";
  EXPECT_EQ(holds->told, (std::vector<std::string>{"began", "ended"}));
  registration.reset();
  portal->stop();
}

// A portal that asks the person before it binds (GNOME's, on a dialog)
// answers after the install's wait: the install does not give the key up
// meanwhile, a yes then makes the key heard, and a no says the key cannot
// be listened for, without asking again until Try again, which asks anew.
TEST(PortalHoldKey, APortalThatAsksThePersonFirstIsAnsweredWhenThePersonAnswers) {
  if (PortalStandIn::owned()) GTEST_SKIP() << "the session runs a desktop portal of its own";
  for (const std::uint32_t answer : {0u, 1u}) {
    SCOPED_TRACE(answer == 0 ? "the person allows it" : "the person refuses it");
    auto portal = GlobalShortcutsStandIn::start({.asksThePerson = true});
    ASSERT_TRUE(portal);
    auto holds = std::make_shared<ToldHolds>();
    auto registration = registeredWithThePortal(holds);
    ASSERT_TRUE(portal->asking());
    EXPECT_EQ(registration->status(), (S{S::registered{K::f7}}));
    portal->personAnswers(answer);
    if (answer == 0) {
      portal->activate(K::f7, true);
      portal->activate(K::f7, false);
      EXPECT_TRUE(runMainContextUntil([&] { return holds->told.size() >= 2; })) << "the key allowed was not heard";
      EXPECT_EQ(holds->told, (std::vector<std::string>{"began", "ended"}));
      EXPECT_EQ(registration->status(), (S{S::registered{K::f7}}));
    } else {
      EXPECT_TRUE(runMainContextUntil([&] {
        return registration->status() == S{S::failed{K::f7, RegistrationFailure::tapUnavailable}};
      }));
      EXPECT_EQ(portal->sessions(), 1) << "a refusal was asked again without Try again";
      registration->retry();
      EXPECT_TRUE(runMainContextUntil([&] { return portal->sessions() == 2; })) << "Try again did not ask anew";
      EXPECT_TRUE(portal->asking());
    }
    registration.reset();
    portal->stop();
  }
}

// The portal's keys are offered where the compositor feeds no shortcut
// service of the desktop's and the portal offers global shortcuts (its
// interface's version read) through a backend meant for this desktop; a
// shortcut service fed by kwin wins, and without a portal, with one that
// has no global shortcuts, or with one whose global shortcuts only
// another desktop's backend has (KDE's on sway, where no compositor feeds
// its shortcut service), no key is offered. The backends the application
// makes follow.
TEST(PortalHoldKey, OnlyAPortalWithGlobalShortcutsIsOfferedTheKeys) {
  if (PortalStandIn::owned()) GTEST_SKIP() << "the session runs a desktop portal of its own";
  using H = WaylandDesktopBackends::HoldKeysHeard;
  const auto nowhere = desktop().directory() / "no-compositor";
  enum class Portal { none, withShortcuts, withoutShortcuts };
  struct Case {
    const char* what;
    Portal portal;
    // The desktop the portal's one backend with global shortcuts is for.
    const char* backendFor;
    std::string names;
    H heard;
  };
  const Case cases[] = {
      {"no portal", Portal::none, "sway", "sway:wlroots", H::nowhere},
      {"a portal with global shortcuts", Portal::withShortcuts, "sway", "sway:wlroots", H::byPortal},
      {"a portal without them", Portal::withoutShortcuts, "sway", "sway:wlroots", H::nowhere},
      {"only another desktop's backend has them", Portal::withShortcuts, "KDE", "sway:wlroots", H::nowhere},
      {"the desktop named in another case", Portal::withShortcuts, "SWAY", "sway:wlroots", H::byPortal},
      {"KDE's desktop, its service first", Portal::withShortcuts, "KDE", "KDE", H::byShortcutService},
  };
  const auto backendFiles = desktop().directory() / "portal-backends";
  struct Restored {
    ~Restored() { unsetenv("XDG_DESKTOP_PORTAL_DIR"); }
  } restored;
  setenv("XDG_DESKTOP_PORTAL_DIR", backendFiles.c_str(), 1);
  for (const auto& item : cases) {
    SCOPED_TRACE(item.what);
    std::filesystem::remove_all(backendFiles);
    std::filesystem::create_directories(backendFiles);
    std::ofstream(backendFiles / "one.portal") << "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.one\n"
                                                  "Interfaces=org.freedesktop.impl.portal.Settings;"
                                                  "org.freedesktop.impl.portal.GlobalShortcuts\nUseIn="
                                               << item.backendFor << "\n";
    std::unique_ptr<GlobalShortcutsStandIn> shortcuts;
    std::unique_ptr<BusStandIn> other;
    if (item.portal == Portal::withShortcuts) shortcuts = GlobalShortcutsStandIn::start();
    if (item.portal == Portal::withoutShortcuts)
      other = BusStandIn::start(
          desktop().busAddress(), PortalStandIn::name, PortalStandIn::path,
          "<node><interface name='org.freedesktop.portal.Settings'>"
          "<property name='version' type='u' access='read'/></interface></node>",
          [](BusStandIn&, const gchar*, const std::string&, GVariant*, GDBusMethodInvocation* invocation) {
            g_dbus_method_invocation_return_value(invocation, nullptr);
          },
          [](const std::string&) { return g_variant_new_uint32(2); });
    ASSERT_EQ(shortcuts != nullptr || other != nullptr, item.portal != Portal::none);
    EXPECT_EQ(WaylandDesktopBackends::holdKeysHeard(nowhere, item.names), item.heard);
    if (item.heard != H::byPortal) continue;
    VelunorPlatform::MainQueue queue;
    PulseServer sound(queue);
    VelunorPlatform::Linux::DesktopWorkspace workspace(VelunorPlatform::Linux::DesktopWorkspace::NoActiveWindow{});
    auto backends = WaylandDesktopBackends::make({sound, nowhere, workspace, item.names});
    ASSERT_TRUE(backends) << backends.error();
    EXPECT_NE(dynamic_cast<PortalHoldKeys*>(backends->holdKeys.get()), nullptr);
    EXPECT_EQ(backends->keyTap, nullptr);
  }
}

}  // namespace
}  // namespace VelunorAgent::Linux::tests
