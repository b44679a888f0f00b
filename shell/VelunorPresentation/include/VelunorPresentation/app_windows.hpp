#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/Registration/registration_status.hpp"
#include "VelunorCore/generated/dictation_phase.hpp"
#include "VelunorCore/generated/settings_screen.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Windows/window.hpp"
#include "VelunorPresentation/about_views.hpp"
#include "VelunorPresentation/screen_stores.hpp"
#include "VelunorPresentation/window_destination.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
class OwnAccessibility;
class Windows;
}  // namespace VelunorPlatform

namespace VelunorPresentation {

class MainWindowModel;
class SettingsSection;
class SetupSection;

// The application's ordinary windows, each made once and kept.
enum class AppWindowKind { setup, main, about, update, problemReport, moveToApplications };

inline constexpr std::array<AppWindowKind, 6> allAppWindowKinds{
    AppWindowKind::setup,  AppWindowKind::main,          AppWindowKind::about,
    AppWindowKind::update, AppWindowKind::problemReport, AppWindowKind::moveToApplications};

// How the application shows itself: among the desktop's windows, in its
// taskbar and switcher, or as a status item only.
enum class AppPresence { regular, accessory };

// The owner of every ordinary window of the application (all but the
// dictation bar and the status menu): it makes each window on its first
// request, keeps it for the life of the process and shows the same window
// again on the next. As the delegate of all of them it turns their events
// and the application's into intents of the setup, settings and problem
// report screens and pane events of the main window, and asks for the taskbar
// presence while the first-run setup is open. Every store may be absent (no
// core): what needs it then does nothing. Main thread.
class AppWindows final : public VelunorPlatform::WindowDelegate, public std::enable_shared_from_this<AppWindows> {
  struct Private {};

 public:
  struct Surroundings {
    VelunorPlatform::MainQueue& main;
    VelunorPlatform::HostClock& clock;
    VelunorPlatform::Windows& windows;
    VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
    // Where the windows' text views are shown to assistive technology and
    // to the dictation's focused target.
    VelunorPlatform::OwnAccessibility* accessibility = nullptr;
  };
  // Every member may be null.
  struct Stores {
    std::shared_ptr<SetupSection> flow;
    std::shared_ptr<HomeStore> home;
    std::shared_ptr<DictionaryStore> dictionary;
    std::shared_ptr<SnippetsStore> snippets;
    std::shared_ptr<TemplatesStore> templates;
    std::shared_ptr<SettingsSection> settings;
    std::shared_ptr<AccountStore> account;
    std::shared_ptr<ServiceStore> service;
    std::shared_ptr<ProblemReportStore> problemReport;
  };

  // Makes the main window's model over the stores and follows the service
  // store, when there is one, holding the owner weakly: a state that
  // requires an update tells the settings screen, and every state is handed
  // to `onAccount`. `present` shows a window (the application activates and
  // orders it front as key); `quit` ends the application.
  static std::shared_ptr<AppWindows> make(Surroundings surroundings, AboutFacts about, Stores stores,
                                          std::function<void()> quit,
                                          std::function<void(VelunorPlatform::Window&)> present);
  AppWindows(Private, Surroundings surroundings, AboutFacts about, Stores stores, std::function<void()> quit,
             std::function<void(VelunorPlatform::Window&)> present);
  ~AppWindows() override;
  AppWindows(const AppWindows&) = delete;
  AppWindows& operator=(const AppWindows&) = delete;

  void open(const WindowDestination& destination);
  // Whether the settings screen offers the move to the Applications folder.
  bool needsMove() const;
  // The setup window, then the setup screen's sign-out.
  void signOutFromAccount();
  void closeProblemReport();
  // Closes the setup window while the setup screen has it open.
  void closeSetup();
  // What a button of the update window asks for.
  void update(VelunorCore::UpdateWindowIntent intent);
  // The registration itself is the settings screen's to read again.
  void hotkeyChanged(const VelunorAgent::RegistrationStatus& status);
  void dictationPhase(const VelunorCore::DictationPhase& phase);
  void applicationDidBecomeActive();
  void applicationWillResignActive();

  void windowDidBecomeKey(VelunorPlatform::Window& window) override;
  void windowDidResignKey(VelunorPlatform::Window& window) override;
  void windowWillClose(VelunorPlatform::Window& window) override;

  // Set by the application after making the owner.
  std::function<void(AppPresence)> onPresence;
  std::function<void(const std::optional<std::string>& email, bool updateRequired)> onAccount;

  const std::shared_ptr<MainWindowModel>& mainModel() const noexcept { return main_; }
  // The window of the kind once made; never makes one.
  VelunorPlatform::Window* window(AppWindowKind kind) const;
  // Whether the setup window is open as far as the setup screen knows.
  bool setupOpen() const noexcept { return setupOpen_; }

 private:
  // The window of the kind, made on first request.
  VelunorPlatform::Window& windowOf(AppWindowKind kind);
  std::unique_ptr<VelunorPlatform::Window> build(AppWindowKind kind);
  void show(AppWindowKind kind);
  void closeIfMade(AppWindowKind kind);
  void setupClosed();
  void sendSettings(const VelunorCore::SettingsIntent& intent) const;
  void moveAction(VelunorCore::MoveWindowIntent intent);
  bool is(const VelunorPlatform::Window& window, AppWindowKind kind) const;

  Surroundings surroundings_;
  AboutFacts about_;
  Stores stores_;
  std::function<void()> quit_;
  std::function<void(VelunorPlatform::Window&)> present_;
  std::shared_ptr<MainWindowModel> main_;
  std::map<AppWindowKind, std::unique_ptr<VelunorPlatform::Window>> windows_;
  bool setupOpen_ = false;
};

}  // namespace VelunorPresentation
