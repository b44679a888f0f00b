// The status item and its menu over a real core's dictation, with the
// scripted dictation server and the port adapters over the simulated
// desktop: one hold of fn moves the icon through listening and back, and
// the menu's dictation entries then act through the core's dictation
// handle.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "VelunorAgent/Microphone/microphone_permission.hpp"
#include "VelunorAgent/Workspace/chosen_application.hpp"
#include "VelunorAgent/Workspace/system_settings_opener.hpp"
#include "VelunorCore/generated/dictation_handle_objects.hpp"
#include "VelunorPlatform/Simulated/tray_server.hpp"
#include "VelunorPlatform/Symbols/drawn_symbols.hpp"
#include "VelunorPorts/key_registration.hpp"
#include "VelunorPorts/desktop_core_observer.hpp"
#include "VelunorPresentation/velunor_status_item.hpp"
#include "velunor/async/changes.hpp"
#include "whole_dictation.hpp"

namespace VelunorApp::menu_over_a_dictation_test {
namespace {

using VelunorCore::CoreEvent;
using VelunorCore::MenuBarIcon;
using VelunorCore::MenuBarState;

class MenuOverADictation : public VelunorPorts::testing::WholeDictation {
 protected:
  MenuOverADictation() {
    // The core's events reach the menu on main, as the application routes
    // them.
    routed_->handler = [this](const CoreEvent& event) {
      if (!menu_) return;
      if (const auto* phase = std::get_if<CoreEvent::phase>(&event.value)) menu_->observe(phase->value);
      if (std::holds_alternative<CoreEvent::lastHeard>(event.value)) menu_->lastHeardChanged();
      if (std::holds_alternative<CoreEvent::busy>(event.value)) menu_->busyChanged();
    };
    told_->next = routed_;
  }
  ~MenuOverADictation() override {
    // Events still on their way find no menu; the menu lets go of the
    // registration before the fixture ends it.
    routed_->handler.reset();
    item_.reset();
    menu_.reset();
  }

  // The model over the armed session's registration and the core's
  // dictation handle, drawn by a status item; every icon it publishes is
  // kept.
  void withMenu() {
    if (auto handle = core_->dictation()) dictation_ = std::move(*handle);
    ASSERT_TRUE(dictation_);
    VelunorPresentation::MenuBarModel::Services services;
    services.registration = registration_;
    services.keyRegistration = [](const VelunorAgent::RegistrationStatus& status) {
      return VelunorPorts::keyRegistration(status);
    };
    services.microphone = std::make_shared<VelunorAgent::SystemMicrophonePermission>(world_.audio().sources());
    services.settings = std::make_shared<VelunorAgent::WorkspaceSettingsOpener>(world_.workspace());
    services.dictationAvailable = true;
    services.setupCompleted = [] { return true; };
    services.open = [](const VelunorPresentation::WindowDestination&) {};
    services.quit = [] {};
    services.frontmostApplication = [this] {
      return VelunorAgent::WorkspaceMenuDestination::current(world_.workspace());
    };
    menu_ = VelunorPresentation::MenuBarModel::make(queue_, std::move(services));
    menu_->useDictation(dictation_);
    registration_->setOnStatusChange([this](const VelunorAgent::RegistrationStatus& status) {
      if (menu_) menu_->registrationChanged(status);
    });
    item_ = std::make_unique<VelunorPresentation::VelunorStatusItem>(statusTray_, symbols_, menu_);
    icons_.push_back(drawn());
    shown_ = menu_->state().icon;
    auto own = menu_->onState;
    menu_->onState = [this, own](const MenuBarState& state) {
      own(state);
      if (icons_.back() != drawn()) icons_.push_back(drawn());
      shown_ = state.icon;
      ::velunor::async::test_changes().notify();
    };
  }

  const VelunorPlatform::StatusItemButton& button() const { return *item_->item()->button(); }

  // The icon as the button draws it: the symbol, and whether the menu bar
  // tints it.
  struct Drawn {
    MenuBarIcon icon;
    std::string symbol;
    bool tinted;
    friend bool operator==(const Drawn&, const Drawn&) = default;
  };
  Drawn drawn() const {
    const auto& image = button().image;
    return {menu_->state().icon, image ? image->symbolName : "", image && image->isTemplate};
  }

  std::shared_ptr<VelunorPorts::DesktopCoreObserver> routed_ =
      std::make_shared<VelunorPorts::DesktopCoreObserver>(queue_);
  VelunorPlatform::Simulated::TrayServer statusTray_;
  VelunorPlatform::DrawnSymbols symbols_;
  std::shared_ptr<VelunorCore::CoreDictation> dictation_;
  std::shared_ptr<VelunorPresentation::MenuBarModel> menu_;
  std::unique_ptr<VelunorPresentation::VelunorStatusItem> item_;
  std::vector<Drawn> icons_;
  std::atomic<MenuBarIcon> shown_{MenuBarIcon::off};
};

TEST_F(MenuOverADictation, OneHoldMovesTheIconThroughListeningAndTheMenuThenCopiesWhatWasHeard) {
  armed();
  withMenu();
  ASSERT_EQ(menu_->state().icon, MenuBarIcon::idle);
  dictateUntilPlanned(planAt(6, "hello world"));
  serveTheWrite();
  EXPECT_TRUE(server_->emit(VelunorCore::testing::session::json(VelunorCore::testing::session::kCompleted)));
  (void)await(VelunorCore::testing::session::is<CoreEvent::attemptEnded>());
  (void)await(VelunorCore::testing::session::armed());
  // The menu hears the last phase on main, after the session is armed again.
  serveUntil([&] { return shown_.load() == MenuBarIcon::idle; });
  EXPECT_EQ(body_.text(), u"Notes hello world");

  // Listening tinted the microphone; writing and idle leave it to the menu
  // bar.
  EXPECT_EQ(icons_, (std::vector<Drawn>{{MenuBarIcon::idle, "mic", true},
                                        {MenuBarIcon::listening, "mic", false},
                                        {MenuBarIcon::idle, "mic", true}}));
  EXPECT_EQ(button().accessibilityLabel, menu_->state().label);

  // The menu offers what the handle holds: the words heard, to copy.
  const auto heard = dictation_->lastHeard();
  ASSERT_TRUE(heard);
  const auto opened = statusTray_.open(*item_->item());
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->item("menu.copyLastDictation") != nullptr, dictation_->canCopyRecovery());
  const auto submenu = statusTray_.openSubmenu("menu.whatYouSaid");
  ASSERT_TRUE(submenu);
  const auto header = submenu->item("menu.whatYouSaid.heard");
  ASSERT_TRUE(header);
  EXPECT_EQ(header->title, *heard);
  ASSERT_TRUE(statusTray_.choose("menu.whatYouSaid.copy"));
  EXPECT_EQ(copies_->copied(), (std::vector<std::string>{*heard}));
}

}  // namespace
}  // namespace VelunorApp::menu_over_a_dictation_test
