// The application's status item and menu on a freedesktop tray: the menu
// bar model drawn by the tray, and a person's clicks there reaching the
// model as its intents; the notice the model's policy posts to the
// desktop's notification server.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_trust.hpp"
#include "VelunorAgent/Linux/kde/Tap/kglobalaccel_hold_keys.hpp"
#include "VelunorAgent/Linux/wayland/Tap/unoffered_key_input.hpp"
#include "VelunorAgent/Registration/hold_to_talk_registration.hpp"
#include "VelunorAgent/System/system_notifying.hpp"
#include "VelunorPlatform/Linux/common/Notifications/freedesktop_notification_center.hpp"
#include "VelunorPlatform/Linux/common/StatusItem/status_notifier_tray.hpp"
#include "VelunorPlatform/Linux/testing/notification_server.hpp"
#include "VelunorPlatform/Symbols/drawn_symbols.hpp"
#include "VelunorPorts/key_registration.hpp"
#include "VelunorPresentation/velunor_status_item.hpp"
#include "accessible_lookup.hpp"
#include "desktop.hpp"
#include "hold_key_fakes.hpp"
#include "test_tray.hpp"

namespace VelunorPresentation::status_item_tray_test {
namespace {

using VelunorPlatform::Linux::tests::runUntil;
using VelunorPlatform::Linux::tests::TestTray;
using VelunorPlatform::Linux::tests::TrayRow;

struct TrayRegistration final : VelunorAgent::HotkeyRegistering {
  VelunorAgent::RegistrationStatus status() const override { return current; }
  bool statusKnown() const override { return known; }
  VelunorAgent::ReplacementShortcutStatus replacement() const override { return {}; }
  const StatusChange& onStatusChange() const override { return change; }
  void setOnStatusChange(StatusChange callback) override { change = std::move(callback); }
  void sessionChanged(bool) override {}
  void pause(bool, VelunorAgent::PauseOwner) override {}
  void suspend(bool on, VelunorAgent::SuspensionReason) override { suspended.push_back(on); }
  void refresh() override {}
  void retry() override {}

  VelunorAgent::RegistrationStatus current{
      VelunorAgent::RegistrationStatus::registered{VelunorAgent::HoldToTalkKey::fn}};
  bool known = true;
  std::vector<bool> suspended;
  StatusChange change;
};

struct TrayMicrophone final : VelunorAgent::MicrophonePermission {
  VelunorCore::MicrophoneAuthorization status() override { return VelunorCore::MicrophoneAuthorization::authorized; }
  boost::asio::awaitable<VelunorCore::MicrophoneAuthorization> request() override { co_return status(); }
};

struct TraySettingsOpener final : VelunorAgent::SystemSettingsOpener {
  bool open(VelunorAgent::SystemSettingsPane pane) override {
    opened.push_back(pane);
    return true;
  }
  std::vector<VelunorAgent::SystemSettingsPane> opened;
};

// The menu model's services for these tests: the registration given, a
// microphone the person allowed, setup completed, windows opened into
// `opened` when given.
MenuBarModel::Services trayServices(std::shared_ptr<VelunorAgent::HotkeyRegistering> registration,
                                    std::shared_ptr<VelunorAgent::SystemSettingsOpener> settings,
                                    std::vector<WindowDestination>* opened = nullptr) {
  MenuBarModel::Services services;
  services.registration = std::move(registration);
  services.keyRegistration = [](const VelunorAgent::RegistrationStatus& status) {
    return VelunorPorts::keyRegistration(status);
  };
  services.microphone = std::make_shared<TrayMicrophone>();
  services.settings = std::move(settings);
  services.dictationAvailable = true;
  services.setupCompleted = [] { return true; };
  services.open = [opened](const WindowDestination& destination) {
    if (opened != nullptr) opened->push_back(destination);
  };
  services.quit = [] {};
  services.frontmostApplication = [] { return std::nullopt; };
  return services;
}

// A tray on the desktop, and the main queue the model runs on.
class StatusItemOnATray : public ::testing::Test {
 protected:
  void SetUp() override {
    queue.poll();
    ASSERT_TRUE(tray.start());
  }
  void drain() {
    while (queue.poll() > 0) {
    }
  }

  VelunorPlatform::MainQueue queue{1};
  TestTray tray;
  const VelunorPlatform::DrawnSymbols symbols;
  VelunorPlatform::Linux::StatusNotifierTray bar{symbols};
};

TEST_F(StatusItemOnATray, TheTrayShowsTheModelsMenuAndItsClicksReachTheModelAsIntents) {
  auto registration = std::make_shared<TrayRegistration>();
  std::vector<WindowDestination> opened;
  VelunorStatusItem item(
      bar, symbols,
      MenuBarModel::make(queue, trayServices(registration, std::make_shared<TraySettingsOpener>(), &opened)));
  drain();
  ASSERT_TRUE(runUntil([&] { return !tray.registered.empty(); }));
  const auto service = tray.registered[0];
  const auto idle = tray.icon(service);
  ASSERT_FALSE(idle.empty());

  const auto menu = tray.open(service);
  drain();
  ASSERT_TRUE(menu.has_value());
  const auto* settings = menu->labelled("Settings");
  const auto* pause = menu->labelled("Pause Velunor");
  ASSERT_NE(settings, nullptr);
  ASSERT_NE(pause, nullptr);
  EXPECT_EQ(pause->property("enabled"), "");

  tray.click(service, settings->id);
  drain();
  EXPECT_EQ(opened, (std::vector<WindowDestination>{{WindowDestination::settings{}}}));

  // Pausing: the model suspends the hold key, the icon turns to the paused
  // one and the row offers to resume.
  const int icons = tray.newIcons;
  const int layouts = tray.layoutUpdates;
  tray.click(service, pause->id);
  drain();
  EXPECT_EQ(registration->suspended, std::vector<bool>{true});
  ASSERT_TRUE(runUntil([&] { return tray.newIcons > icons && tray.layoutUpdates > layouts; }));
  EXPECT_NE(tray.icon(service), idle);
  const auto paused = tray.open(service);
  drain();
  ASSERT_TRUE(paused.has_value());
  EXPECT_NE(paused->labelled("Resume Velunor"), nullptr);
  EXPECT_EQ(paused->labelled("Pause Velunor"), nullptr);
}

// At launch a signed-in person's session is still being restored when the
// tray first shows the menu: the hold key's status is only its placeholder,
// "signed out", which the menu must not repeat. The menu holds Settings and
// Quit but no status until the status is known; then it says it.
TEST_F(StatusItemOnATray, BeforeTheHoldKeysStatusIsKnownTheMenuSaysNothingOfItAndThenWhatItIs) {
  auto registration = std::make_shared<TrayRegistration>();
  registration->current = {VelunorAgent::RegistrationStatus::signedOut{}};
  registration->known = false;
  const auto model = MenuBarModel::make(queue, trayServices(registration, std::make_shared<TraySettingsOpener>()));
  VelunorStatusItem item(bar, symbols, model);
  drain();
  ASSERT_TRUE(runUntil([&] { return !tray.registered.empty(); }));
  const auto service = tray.registered[0];

  const auto restoring = tray.open(service);
  drain();
  ASSERT_TRUE(restoring.has_value());
  EXPECT_EQ(restoring->labelled("Sign in again to keep dictating"), nullptr);
  EXPECT_EQ(restoring->labelled("Sign in"), nullptr);
  EXPECT_NE(restoring->labelled("Settings"), nullptr);
  EXPECT_NE(restoring->labelled("Quit Velunor"), nullptr);

  const int layouts = tray.layoutUpdates;
  registration->current = {VelunorAgent::RegistrationStatus::registered{VelunorAgent::HoldToTalkKey::rightOption}};
  registration->known = true;
  model->registrationChanged(registration->current);
  drain();
  ASSERT_TRUE(runUntil([&] { return tray.layoutUpdates > layouts; }));
  const auto known = tray.open(service);
  drain();
  ASSERT_TRUE(known.has_value());
  // The status row leads again, saying how to talk (the tray shows no
  // subtitles: the row's title is the status's second line), and pausing is
  // offered.
  ASSERT_FALSE(known->children.empty());
  EXPECT_NE(known->children.front().property("label").find("to talk"), std::string::npos)
      << known->children.front().property("label");
  const TrayRow* pause = known->labelled("Pause Velunor");
  ASSERT_NE(pause, nullptr);
  EXPECT_EQ(pause->property("enabled"), "");
}

// A notification server on the session bus, the desktop's notification
// centre that posts to it, and the main queue the menu's model runs on.
class NoticesOnTheDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    queue.poll();
    auto served = VelunorPlatform::Linux::testing::NotificationServer::serveOnSessionBus();
    ASSERT_TRUE(served) << served.error();
    server = std::move(*served);
    center.emplace();
  }
  void drain() {
    while (queue.poll() > 0) {
    }
  }
  // The one notice on the server: the lost-access notice in the core's words.
  void awaitLostAccessNotice() {
    ASSERT_TRUE(runUntil([&] {
      drain();
      return !server->shown().empty();
    })) << "no notice reached the server";
    ASSERT_EQ(server->shown().size(), 1U);
    EXPECT_EQ(server->shown()[0].summary, "Velunor lost accessibility access");
    EXPECT_EQ(server->shown()[0].body, "Grant it again to keep dictating.");
  }
  // That notice taken off the server again.
  void awaitWithdrawn() {
    ASSERT_TRUE(runUntil([&] {
      drain();
      return !server->closed().empty();
    })) << "the notice stayed on the server";
    EXPECT_EQ(server->closed(), std::vector<std::uint32_t>{server->shown()[0].id});
  }
  // What the menu's model posts its notices through.
  std::shared_ptr<VelunorAgent::UserNotificationCenterNotifier> notifier() {
    return VelunorAgent::UserNotificationCenterNotifier::create(*center, queue);
  }

  VelunorPlatform::MainQueue queue{1};
  std::unique_ptr<VelunorPlatform::Linux::testing::NotificationServer> server;
  std::optional<VelunorPlatform::Linux::FreedesktopNotificationCenter> center;
};

// The hold key losing its trust once setup is done posts the lost-access
// notice to the desktop's notification server in the core's words; the
// person's click on it opens the accessibility settings; trust back
// withdraws it from the server.
TEST_F(NoticesOnTheDesktop, LostAccessIsPostedToTheServerOpensItsSettingsAndIsWithdrawnWhenTrustIsBack) {
  auto registration = std::make_shared<TrayRegistration>();
  auto opener = std::make_shared<TraySettingsOpener>();
  auto services = trayServices(registration, opener);
  services.notifier = notifier();
  const auto model = MenuBarModel::make(queue, std::move(services));
  drain();

  const VelunorAgent::RegistrationStatus untrusted{
      VelunorAgent::RegistrationStatus::untrusted{VelunorAgent::HoldToTalkKey::fn}};
  model->registrationChanged(untrusted);
  ASSERT_NO_FATAL_FAILURE(awaitLostAccessNotice());

  server->emit("ActionInvoked", g_variant_new("(us)", server->shown()[0].id, "default"));
  ASSERT_TRUE(runUntil([&] {
    drain();
    return !opener->opened.empty();
  }));
  EXPECT_EQ(opener->opened,
            std::vector<VelunorAgent::SystemSettingsPane>{VelunorAgent::SystemSettingsPane::accessibility});

  model->registrationChanged(registration->current);
  ASSERT_NO_FATAL_FAILURE(awaitWithdrawn());
  EXPECT_EQ(server->shown().size(), 1U);
}

// On a kwin session the hold key is the desktop's shortcut, and accessibility
// turned off on the bus while it is registered reaches the notification
// server as the lost-access notice at once, as it does on X11; once it is on
// again, the next look at the key (the menu opened) withdraws the notice.
class KwinHoldKeyNotice : public NoticesOnTheDesktop {};

TEST_F(KwinHoldKeyNotice, AccessibilityTurnedOffPostsTheLostAccessNoticeAndTheNextLookWithdrawsIt) {
  using VelunorPlatform::Linux::testing::DesktopSession;
  if (VelunorPlatform::Linux::tests::desktop().compositor() != DesktopSession::Compositor::kwin)
    GTEST_SKIP() << "not a kwin session";
  VelunorAgent::Linux::tests::AccessibilitySwitch toolkits;
  ASSERT_TRUE(toolkits.set(true));

  using Key = VelunorAgent::HoldToTalkKey;
  auto registration = VelunorAgent::HoldToTalkRegistration::create(
      {std::make_shared<VelunorAgent::Linux::tests::Preferences>(std::vector{Key(Key::f11)}),
       std::make_shared<VelunorAgent::CheckedAccessibilityPermission>(
           [](bool prompt) { return VelunorAgent::Linux::isAccessibilityTrusted(prompt); }),
       std::make_shared<VelunorAgent::Linux::UnofferedSystemShortcuts>(), nullptr,
       std::make_shared<VelunorAgent::Linux::tests::NoActivations>(),
       std::make_shared<VelunorAgent::Linux::KGlobalAccelHoldKeys>()},
      nullptr, false);
  auto services = trayServices(registration, std::make_shared<TraySettingsOpener>());
  services.notifier = notifier();
  const auto model = MenuBarModel::make(queue, std::move(services));
  // The registration's changes reach the menu's model, as the app passes them on.
  registration->setOnStatusChange([weak = std::weak_ptr(model)](const VelunorAgent::RegistrationStatus& status) {
    if (const auto menu = weak.lock()) menu->registrationChanged(status);
  });
  registration->sessionChanged(true);
  drain();
  ASSERT_EQ(registration->status(),
            (VelunorAgent::RegistrationStatus{VelunorAgent::RegistrationStatus::registered{Key::f11}}));

  ASSERT_TRUE(toolkits.set(false));
  ASSERT_NO_FATAL_FAILURE(awaitLostAccessNotice());

  ASSERT_TRUE(toolkits.set(true));
  model->menuWillOpen();
  ASSERT_NO_FATAL_FAILURE(awaitWithdrawn());
  registration->setOnStatusChange({});
}

}  // namespace
}  // namespace VelunorPresentation::status_item_tray_test
