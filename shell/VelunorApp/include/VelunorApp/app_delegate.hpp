#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Recording/key_monitor.hpp"
#include "VelunorAgent/Registration/hold_to_talk_registration.hpp"
#include "VelunorAgent/System/application_installing.hpp"
#include "VelunorAgent/Workspace/application_activations.hpp"
#include "VelunorApp/connection_diagnostics.hpp"
#include "VelunorApp/late_application_policy.hpp"
#include "VelunorApp/reliability_diagnostics.hpp"
#include "VelunorApp/token_warmup.hpp"
#include "VelunorCore/generated/core_config_objects.hpp"
#include "VelunorCore/generated/dictation_handle_objects.hpp"
#include "VelunorPlatform/Application/application.hpp"
#include "VelunorPorts/app_choice_ports.hpp"
#include "VelunorPorts/desktop_client_ports.hpp"
#include "VelunorPorts/desktop_dictation_ports.hpp"
#include "VelunorPorts/desktop_local_preferences.hpp"
#include "VelunorPorts/screen_navigation.hpp"
#include "VelunorPorts/setup_service_ports.hpp"
#include "VelunorPresentation/about_views.hpp"
#include "VelunorPresentation/microphone_input_store.hpp"
#include "VelunorPresentation/microphone_level_store.hpp"
#include "VelunorPresentation/screen_stores.hpp"
#include "VelunorPresentation/settings_store.hpp"
#include "VelunorPresentation/setup_section.hpp"
#include "VelunorPresentation/sheet_keys.hpp"
#include "VelunorPresentation/velunor_bar_panel.hpp"
#include "VelunorPresentation/velunor_status_item.hpp"
#include "VelunorShellSupport/app_updating.hpp"
#include "VelunorShellSupport/identity_client.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
class Authentication;
class Autostart;
class OwnAccessibility;
class Tray;
class SystemSounds;
class SystemSymbols;
class URLLoading;
class UserDefaults;
class UserLocale;
class UserNotificationCenter;
}  // namespace VelunorPlatform

namespace VelunorAgent {
class SystemNotifying;
}  // namespace VelunorAgent

namespace VelunorPresentation {
class AppWindows;
}  // namespace VelunorPresentation

namespace VelunorApp {

// The platform facilities the application is composed over; they outlive
// the delegate.
struct AppPlatform {
  VelunorPlatform::Application& application;
  VelunorPlatform::UserDefaults& defaults;
  VelunorPlatform::UserNotificationCenter& notifications;
  VelunorPlatform::Journal& log;
  std::shared_ptr<const VelunorPlatform::UserLocale> locale;
  VelunorPlatform::Authentication& authentication;
  VelunorPlatform::URLLoading& urlLoading;
  // The update service. On Linux the package manager brings updates, so
  // the program passes one that stays off.
  std::shared_ptr<VelunorShellSupport::AppUpdating> updates;
  VelunorPorts::DictationDesktop desktop;
  VelunorPorts::DesktopClientPorts::ClientDesktop client;
  // This process's own windows and the screens they go on.
  VelunorPlatform::Windows& windows;
  // What assistive technology, and the dictation's focused target, see of
  // the text views in those windows.
  VelunorPlatform::OwnAccessibility& ownAccessibility;
  VelunorPlatform::AccessibilityAnnouncer& announcer;
  VelunorPlatform::SystemSounds& sounds;
  // Where the login item is kept: the programs the session starts at login.
  VelunorPlatform::Autostart& autostart;
  // The menu bar, where the status item lives, and the symbols it draws.
  VelunorPlatform::Tray& statusTray;
  const VelunorPlatform::SystemSymbols& symbols;
  // Where the application is installed, and its move there when it runs
  // from elsewhere; made when its settings are.
  std::function<std::shared_ptr<VelunorAgent::ApplicationInstalling>()> installation;
};

// How the one core is made. The product makes it with the core's own
// constructors; a harness puts its test block into the configuration,
// watches the core's calls or lets a constructor fail.
struct CoreMaking {
  using Made = std::expected<std::shared_ptr<VelunorCore::CoreProtocol>,
                             VelunorCore::BoundaryError<VelunorCore::CoreStartError>>;
  std::function<Made(const VelunorCore::CoreConfig&, const VelunorCore::PlatformPorts&)> withClient;
  std::function<Made(const VelunorCore::CopyPlatform&, const VelunorCore::CoreLinks&,
                     const std::optional<VelunorCore::BuildFacts>&, const VelunorCore::ScreenPorts&)>
      withoutClient;

  // The core's own constructors.
  static CoreMaking product();
};

// The composition root: builds every long-lived object of the shell at
// launch, in two steps, and keeps them for the life of the process. It runs
// with a core that has a server client, with a client-less core when the
// server connection cannot be configured, or without a core when even that
// fails; launch shows no error, each failure falls back. It routes the
// core's events, lets the core shut down before the process exits and
// forwards activation. Every entry runs on the main thread; handlers it
// installs hold it weakly. Made with std::make_shared.
class AppDelegate final : public VelunorPlatform::ApplicationDelegate,
                          public std::enable_shared_from_this<AppDelegate> {
 public:
  // Bundle keys of the application's information dictionary.
  static constexpr std::string_view publishableKeyKey = "VelunorClerkPublishableKey";
  static constexpr std::string_view apiOriginKey = "VelunorAPIOrigin";
  // The file of the certificate authority of a service on this computer
  // that the origin names.
  static constexpr std::string_view serviceAuthorityKey = "VelunorServiceAuthority";
  static constexpr std::string_view shortVersionKey = "CFBundleShortVersionString";
  static constexpr std::string_view buildKey = "CFBundleVersion";
  static constexpr std::string_view accountPageKey = "AccountPageURL";
  static constexpr std::string_view privacyNoticeKey = "PrivacyNoticeURL";
  static constexpr std::string_view compatibilityPageKey = "CompatibilityPageURL";

  // The certificate authority of a service on this computer, read from the
  // file the bundle's key names. Without the key or a readable file there
  // is none, and the service is trusted by the system's anchors as any
  // origin is.
  static std::optional<std::string> serviceAuthority(const VelunorPlatform::ApplicationInformation& info);

  explicit AppDelegate(AppPlatform platform, CoreMaking making = CoreMaking::product());
  ~AppDelegate() override;
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  void applicationWillFinishLaunching(VelunorPlatform::Application&) override;
  void applicationDidFinishLaunching(VelunorPlatform::Application&) override;
  // Without a core, now; else the core shuts down first and the reply
  // follows once it has, however long that takes.
  VelunorPlatform::TerminateReply applicationShouldTerminate(VelunorPlatform::Application&) override;
  void applicationWillTerminate(VelunorPlatform::Application&) override;
  // The process stays in the menu bar when its last window closes.
  bool applicationShouldTerminateAfterLastWindowClosed(VelunorPlatform::Application&) override { return false; }
  bool applicationShouldHandleReopen(VelunorPlatform::Application&, bool hasVisibleWindows) override;
  // The window for a person who asks for the application where no menu of
  // the desktop leads to it (a second launch, a desktop without a tray):
  // the main window once setup is completed, the setup window before.
  // Nothing before launch has finished.
  void showApplicationWindow();
  void applicationDidBecomeActive(VelunorPlatform::Application&) override;
  void applicationWillResignActive(VelunorPlatform::Application&) override;

  // The platform's standard terminate request.
  void quit();

  // What launch built; none where it built nothing.
  const std::shared_ptr<VelunorPorts::DesktopLocalPreferences>& preferences() const noexcept { return preferences_; }
  const std::shared_ptr<VelunorShellSupport::IdentityClient>& identity() const noexcept { return identity_; }
  const std::shared_ptr<VelunorCore::CoreProtocol>& core() const noexcept { return core_; }
  const std::shared_ptr<VelunorCore::CoreDictation>& dictation() const noexcept { return dictation_; }
  const std::optional<VelunorPorts::DesktopDictationPorts>& dictationPorts() const noexcept { return dictationPorts_; }
  const std::shared_ptr<ReliabilityDiagnostics>& reliability() const noexcept { return reliability_; }
  const std::shared_ptr<VelunorAgent::HoldToTalkRegistration>& hotkey() const noexcept { return hotkey_; }
  const std::shared_ptr<VelunorPresentation::MicrophoneLevelStore>& barLevel() const noexcept { return barLevel_; }
  const std::shared_ptr<VelunorCore::BarScreenProtocol>& barScreen() const noexcept { return barScreen_; }
  const std::shared_ptr<VelunorPresentation::VelunorBar>& bar() const noexcept { return bar_; }
  const std::shared_ptr<VelunorPresentation::SheetKeys>& sheetKeys() const noexcept { return sheetKeys_; }
  const std::shared_ptr<VelunorPresentation::MicrophoneInputStore>& settingsRows() const noexcept {
    return settingsRows_;
  }
  const std::shared_ptr<VelunorPresentation::SettingsSection>& settings() const noexcept { return settings_; }
  const std::shared_ptr<VelunorPresentation::StepKeys>& stepKeys() const noexcept { return stepKeys_; }
  const std::shared_ptr<VelunorPresentation::MicrophoneInputStore>& setupRows() const noexcept { return setupRows_; }
  const std::shared_ptr<VelunorPorts::DesktopSetupSignals>& setupSignals() const noexcept { return setupSignals_; }
  // Present exactly when the core made a setup screen.
  const std::shared_ptr<VelunorPresentation::SetupSection>& setup() const noexcept { return setup_; }
  // Present exactly when the core made a templates screen.
  const std::shared_ptr<VelunorPresentation::TemplatesStore>& templates() const noexcept { return templates_; }
  // The content screens' stores, each present exactly when the core made
  // its screen.
  const std::shared_ptr<VelunorPresentation::HomeStore>& home() const noexcept { return home_; }
  const std::shared_ptr<VelunorPresentation::AccountStore>& account() const noexcept { return account_; }
  const std::shared_ptr<VelunorPresentation::ServiceStore>& service() const noexcept { return service_; }
  const std::shared_ptr<VelunorPresentation::ProblemReportStore>& problemReport() const noexcept {
    return problemReport_;
  }
  const std::shared_ptr<VelunorPresentation::DictionaryStore>& dictionary() const noexcept { return dictionary_; }
  const std::shared_ptr<VelunorPresentation::SnippetsStore>& snippets() const noexcept { return snippets_; }
  // Made at every launch, with or without a core.
  const std::shared_ptr<VelunorPresentation::AppWindows>& windows() const noexcept { return windows_; }
  const std::shared_ptr<VelunorPresentation::MenuBarModel>& menu() const noexcept { return menu_; }
  const std::unique_ptr<VelunorPresentation::VelunorStatusItem>& statusItem() const noexcept { return statusItem_; }
  const std::shared_ptr<VelunorShellSupport::AppUpdating>& updates() const noexcept { return updates_; }
  const std::shared_ptr<VelunorPorts::ShellNavigator>& navigator() const noexcept { return navigator_; }
  const std::shared_ptr<LateApplicationPolicy>& applicationPolicy() const noexcept { return policy_; }
  const std::shared_ptr<ConnectionDiagnostics>& connection() const noexcept { return connection_; }
  const std::shared_ptr<TokenWarmup>& tokenWarmup() const noexcept { return tokenWarmup_; }
  bool terminationStarted() const noexcept { return terminationStarted_; }
  // The main thread's queue, which every entry runs on.
  VelunorPlatform::MainQueue& mainQueue() const noexcept { return platform_.desktop.queue; }

  // The facts the core is given.
  VelunorCore::CoreLinks links() const;
  // The versions the about window shows; empty where the bundle gives none.
  VelunorPresentation::AboutFacts about() const;
  VelunorCore::BuildFacts buildFacts() const;
  // major.minor.patch, always three numbers.
  std::string osVersion() const;

 private:
  bool setupIsCompleted() const;
  // The launch's steps, in order. The identity client, without a key when
  // the bundle names none.
  void makeIdentity(VelunorPlatform::Application& application);
  // With the device's preferences: the reliability diagnostics and the
  // dictation's ports.
  void makeDictationPorts(const VelunorPlatform::ApplicationInformation& info);
  // The core, with a server client where the origin allows one, and the
  // application policy held on it.
  void makeCore(const std::optional<std::string>& origin);
  // With the device's preferences: the bar, the hold key, the core started,
  // the screens, windows and menus, and the first window opened.
  void startDesktop(VelunorPlatform::Application& application);
  // The diagnostics attached to the core's reliability, and a client-less
  // launch's leftovers of them erased.
  void attachReliability(VelunorPlatform::Application& application);
  // The dictation's core events routed to this delegate.
  void routeCoreEvents();
  // The hold-to-talk key registered with the desktop's backends.
  void registerHoldToTalk();
  // The desktop presence, and the setup or the move window where one is due.
  void openFirstWindows(VelunorPlatform::Application& application);
  VelunorCore::ScreenPorts screenPorts();
  std::shared_ptr<VelunorCore::CoreProtocol> coreWithClient(const std::string& origin,
                                                            const VelunorCore::ScreenPorts& screens);
  void makeWindows();
  void installNavigation();
  // Opens the destination on the windows, once they exist.
  void openWindow(const VelunorPresentation::WindowDestination& destination);
  void makeBar();
  void makeScreenStores();
  void makeSettings();
  void makeSetup();
  void makeTemplates();
  // Hands the intent to the setup screen, when there is one.
  void sendSetup(VelunorCore::SetupScreenIntent intent);
  void makeMenuBar();
  void observeContext();
  void installHoldKeyHandlers();
  void installSetupSignals();
  void setupSignal(VelunorCore::SetupSignal signal);
  void route(const VelunorCore::CoreEvent& event);
  void navigate(VelunorCore::ShellDestination destination);
  void registrationChanged(const VelunorAgent::RegistrationStatus& status);
  void tapDisrupted(VelunorAgent::TapDisruption disruption, bool recovered);
  void warmAccessToken();
  std::weak_ptr<AppDelegate> weak() { return weak_from_this(); }

  AppPlatform platform_;
  CoreMaking making_;

  std::shared_ptr<VelunorShellSupport::IdentityClient> identity_;
  std::shared_ptr<VelunorCore::CoreProtocol> core_;
  bool terminationStarted_ = false;
  std::shared_ptr<TokenWarmup> tokenWarmup_;
  std::shared_ptr<ConnectionDiagnostics> connection_;
  std::shared_ptr<VelunorPorts::ShellNavigator> navigator_;
  std::vector<VelunorAgent::WorkspaceActivations> localeChanges_;
  std::shared_ptr<VelunorAgent::HoldToTalkRegistration> hotkey_;
  std::shared_ptr<VelunorCore::CoreDictation> dictation_;
  std::optional<VelunorPorts::DesktopDictationPorts> dictationPorts_;
  std::shared_ptr<ReliabilityDiagnostics> reliability_;
  std::shared_ptr<VelunorPorts::DesktopLocalPreferences> preferences_;
  std::shared_ptr<VelunorAgent::SystemNotifying> notifier_;
  std::shared_ptr<VelunorShellSupport::AppUpdating> updates_;
  std::shared_ptr<LateApplicationPolicy> policy_;
  std::shared_ptr<VelunorAgent::KeyMonitor> keyMonitor_;
  std::shared_ptr<VelunorPresentation::MicrophoneLevelStore> barLevel_;
  std::shared_ptr<VelunorCore::BarScreenProtocol> barScreen_;
  std::shared_ptr<VelunorPresentation::VelunorBar> bar_;
  std::shared_ptr<VelunorPresentation::SheetKeys> sheetKeys_;
  std::shared_ptr<VelunorPresentation::MicrophoneInputStore> settingsRows_;
  // The settings' application chooser and names, which the templates
  // screen uses too.
  std::shared_ptr<VelunorPorts::DesktopAppChooser> appChooser_;
  std::shared_ptr<VelunorPorts::DesktopAppNames> appNames_;
  std::shared_ptr<VelunorPresentation::SettingsSection> settings_;
  std::shared_ptr<VelunorPorts::DesktopSetupSignals> setupSignals_;
  std::shared_ptr<VelunorPresentation::MicrophoneInputStore> setupRows_;
  std::shared_ptr<VelunorPresentation::StepKeys> stepKeys_;
  std::shared_ptr<VelunorPresentation::SetupSection> setup_;
  std::shared_ptr<VelunorPresentation::TemplatesStore> templates_;
  std::shared_ptr<VelunorPresentation::HomeStore> home_;
  std::shared_ptr<VelunorPresentation::AccountStore> account_;
  std::shared_ptr<VelunorPresentation::ServiceStore> service_;
  std::shared_ptr<VelunorPresentation::ProblemReportStore> problemReport_;
  std::shared_ptr<VelunorPresentation::DictionaryStore> dictionary_;
  std::shared_ptr<VelunorPresentation::SnippetsStore> snippets_;
  std::shared_ptr<VelunorPresentation::AppWindows> windows_;
  std::shared_ptr<VelunorPresentation::MenuBarModel> menu_;
  std::unique_ptr<VelunorPresentation::VelunorStatusItem> statusItem_;
  std::shared_ptr<VelunorCore::KeyValueStore> store_;
};

}  // namespace VelunorApp
