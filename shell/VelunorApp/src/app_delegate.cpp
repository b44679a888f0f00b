#include "VelunorApp/app_delegate.hpp"

#include <fstream>
#include <sstream>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorAgent/Microphone/microphone_permission.hpp"
#include "VelunorAgent/System/application_installing.hpp"
#include "VelunorAgent/System/login_item.hpp"
#include "VelunorAgent/System/system_notifying.hpp"
#include "VelunorAgent/Workspace/application_chooser.hpp"
#include "VelunorAgent/Workspace/chosen_application.hpp"
#include "VelunorAgent/Workspace/system_settings_opener.hpp"
#include "VelunorAgent/Workspace/web_page.hpp"
#include "VelunorApp/microphone_rows.hpp"
#include "VelunorApp/system_dictation_sounds.hpp"
#include "VelunorCore/generated/client_handles_objects.hpp"
#include "VelunorCore/generated/reliability_objects.hpp"
#include "VelunorCore/generated/values_objects.hpp"
#include "VelunorIntegrations/clerk_identity_client.hpp"
#include "VelunorPlatform/Host/host.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "VelunorPorts/app_choice_ports.hpp"
#include "VelunorPorts/key_registration.hpp"
#include "VelunorPorts/desktop_app_installer.hpp"
#include "VelunorPorts/desktop_bar_choices.hpp"
#include "VelunorPorts/desktop_keyboard_readings.hpp"
#include "VelunorPorts/desktop_microphone_permission.hpp"
#include "VelunorPorts/desktop_setup_hotkey.hpp"
#include "VelunorPorts/desktop_shortcut_registration.hpp"
#include "VelunorPorts/desktop_updater.hpp"
#include "VelunorPorts/on_main.hpp"
#include "VelunorPorts/permission_and_copy_ports.hpp"
#include "VelunorPorts/system_settings_ports.hpp"
#include "VelunorPresentation/app_windows.hpp"
#include "VelunorPresentation/screen_stores.hpp"
#include "VelunorScreenSupport/foundation_formatter.hpp"
#include "VelunorShellPorts/identity_port.hpp"
#include "VelunorShellPorts/user_defaults_store.hpp"

namespace VelunorApp {

namespace asio = boost::asio;
using VelunorAgent::RegistrationStatus;
using VelunorCore::CoreEvent;
using VelunorCore::ShellDestination;
using VelunorPlatform::DesktopPresence;
using VelunorPlatform::TerminateReply;
using VelunorPresentation::AppPresence;
using VelunorPresentation::AppWindows;
using VelunorPresentation::WindowDestination;

namespace {

// The text under the key, when it holds one.
std::optional<std::string> text(const VelunorPlatform::ApplicationInformation& info, std::string_view key) {
  return info.value<std::string>(key);
}

// The API origin the bundle names, only as the core accepts it.
std::optional<std::string> apiOrigin(const VelunorPlatform::ApplicationInformation& info) {
  if (const auto given = text(info, AppDelegate::apiOriginKey)) return VelunorCore::apiOriginChecked(*given);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> AppDelegate::serviceAuthority(const VelunorPlatform::ApplicationInformation& info) {
  const auto path = text(info, AppDelegate::serviceAuthorityKey);
  if (!path) return std::nullopt;
  std::ifstream file(*path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream pem;
  pem << file.rdbuf();
  return pem.str();
}

namespace {

// The window rows of the core's navigation requests; false for the others.
bool showDestination(AppWindows& windows, ShellDestination destination) {
  switch (destination) {
    case ShellDestination::setup:
      windows.open({WindowDestination::setup{}});
      return true;
    case ShellDestination::update:
      windows.open({WindowDestination::update{}});
      return true;
    case ShellDestination::problemReport:
      windows.open({WindowDestination::problemReport{}});
      return true;
    case ShellDestination::closeProblemReport:
      windows.closeProblemReport();
      return true;
    case ShellDestination::signOut:
      windows.signOutFromAccount();
      return true;
    case ShellDestination::settingsPrivacy:
      windows.open({WindowDestination::settingsPane{VelunorCore::SettingsPane::privacy}});
      return true;
    case ShellDestination::settingsApps:
      windows.open({WindowDestination::settingsPane{VelunorCore::SettingsPane::apps}});
      return true;
    case ShellDestination::accountPane:
      windows.open({WindowDestination::main{VelunorCore::MainPane::account}});
      return true;
    case ShellDestination::dictionary:
      windows.open({WindowDestination::main{VelunorCore::MainPane::dictionary}});
      return true;
    case ShellDestination::templates:
      windows.open({WindowDestination::main{VelunorCore::MainPane::templates}});
      return true;
    default:
      return false;
  }
}

template <class T>
std::shared_ptr<T> held(std::optional<std::shared_ptr<T>> maybe) {
  return maybe ? std::move(*maybe) : nullptr;
}

// The reply to a terminate request answered later: the application may end
// once the core has shut down, however long that takes.
asio::awaitable<void> replyOnceShutDown(std::shared_ptr<VelunorCore::CoreProtocol> core,
                                        VelunorPlatform::Application& application, asio::any_io_executor main) {
  co_await core->shutdownCompleted();
  co_await asio::dispatch(main, asio::use_awaitable);
  application.replyToApplicationShouldTerminate(true);
}

}  // namespace

CoreMaking CoreMaking::product() {
  return {[](const VelunorCore::CoreConfig& config, const VelunorCore::PlatformPorts& ports) -> Made {
            return VelunorCore::Core::new_(config, ports);
          },
          [](const VelunorCore::CopyPlatform& platform, const VelunorCore::CoreLinks& links,
             const std::optional<VelunorCore::BuildFacts>& build, const VelunorCore::ScreenPorts& screens) -> Made {
            return VelunorCore::Core::withoutClient(platform, links, build, screens);
          }};
}

AppDelegate::AppDelegate(AppPlatform platform, CoreMaking making)
    : platform_(std::move(platform)),
      making_(std::move(making)),
      tokenWarmup_(std::make_shared<TokenWarmup>(platform_.desktop.queue)),
      navigator_(std::make_shared<VelunorPorts::ShellNavigator>(platform_.desktop.queue)) {}

AppDelegate::~AppDelegate() {
  for (auto& observation : localeChanges_) observation.stop();
  // The core goes first, before the parts it was lent: letting go of it
  // waits until its threads have ended and released them. Those threads may
  // be waiting for the main thread meanwhile, so the queue is served while
  // the core goes.
  if (core_) platform_.desktop.queue.serveWhile([core = std::move(core_)]() mutable { core.reset(); });
}

// Before launch finishes: the local preferences, the notifier and, once
// setup is complete, the status-item-only presence, so that a set-up
// application never shows in the taskbar.
void AppDelegate::applicationWillFinishLaunching(VelunorPlatform::Application& application) {
  auto& queue = platform_.desktop.queue;
  VelunorPorts::assertMain(queue);
  store_ = std::make_shared<VelunorShellPorts::UserDefaultsStore>(platform_.defaults);
  preferences_ = std::make_shared<VelunorPorts::DesktopLocalPreferences>(store_, queue);
  notifier_ = VelunorAgent::UserNotificationCenterNotifier::create(platform_.notifications, queue);
  if (setupIsCompleted()) application.setDesktopPresence(DesktopPresence::statusItemOnly);
}

void AppDelegate::applicationDidFinishLaunching(VelunorPlatform::Application& application) {
  auto& queue = platform_.desktop.queue;
  VelunorPorts::assertMain(queue);
  const auto& info = application.information();
  makeIdentity(application);
  const auto origin = apiOrigin(info);
  policy_ = std::make_shared<LateApplicationPolicy>();
  connection_ = std::make_shared<ConnectionDiagnostics>(preferences_, platform_.log, platform_.desktop.clock, queue);
  if (preferences_) makeDictationPorts(info);
  makeCore(origin);
  if (preferences_) startDesktop(application);
}

void AppDelegate::makeIdentity(VelunorPlatform::Application& application) {
  auto& queue = platform_.desktop.queue;
  const auto publishableKey = text(application.information(), publishableKeyKey);
  identity_ = VelunorIntegrations::ClerkIdentityClient::live(
      {platform_.authentication, platform_.urlLoading, VelunorPlatform::mainExecutor(queue),
       VelunorPlatform::backgroundExecutor(queue), application.bundleIdentifier()},
      publishableKey ? std::optional<std::string_view>(*publishableKey) : std::nullopt);
}

void AppDelegate::makeDictationPorts(const VelunorPlatform::ApplicationInformation& info) {
  auto& queue = platform_.desktop.queue;
  reliability_ = ReliabilityDiagnostics::make(
      info, preferences_, platform_.desktop.host.operatingSystemVersion().majorVersion,
      std::make_shared<VelunorAgent::ContinuousFallbackClock>(platform_.desktop.clock, queue), queue);
  // A paste through the pasteboard is told to the bar screen, once there
  // is one.
  const auto clipboard = [weak = weak()](const VelunorAgent::ClipboardReport& report) {
    const auto self = weak.lock();
    if (self && self->barScreen_) self->barScreen_->clipboard(VelunorPorts::barClipboardReport(report));
  };
  dictationPorts_.emplace(preferences_, policy_->checker(), clipboard,
                          VelunorPorts::DesktopDictationPorts::DiagnosticHandler{},
                          reliability_ ? reliability_->observer() : nullptr, platform_.desktop);
}

void AppDelegate::makeCore(const std::optional<std::string>& origin) {
  const auto screens = screenPorts();

  // The three outcomes: a core with a server client, a client-less core, or
  // none at all. A failure on the way is dropped without a word.
  if (origin) core_ = coreWithClient(*origin, screens);
  if (!core_) {
    auto made = making_.withoutClient(VelunorCore::CopyPlatform::macos, links(), buildFacts(), screens);
    if (made) core_ = std::move(*made);
  }

  policy_->hold(core_ ? held(core_->applicationPolicy()) : nullptr);
}

void AppDelegate::startDesktop(VelunorPlatform::Application& application) {
  keyMonitor_ = platform_.desktop.backends.keyMonitor;
  if (core_) dictation_ = held(core_->dictation());
  // The bar's own level store: the windows' microphone rows make theirs.
  barLevel_ = VelunorPresentation::MicrophoneLevelStore::make(platform_.desktop.queue);
  makeBar();
  attachReliability(application);
  routeCoreEvents();
  registerHoldToTalk();
  if (core_) core_->start();

  updates_ = platform_.updates ? platform_.updates : std::make_shared<VelunorShellSupport::DisabledUpdates>();

  makeScreenStores();
  observeContext();
  makeSettings();
  makeSetup();
  makeTemplates();
  makeWindows();
  makeMenuBar();
  installHoldKeyHandlers();
  installSetupSignals();
  openFirstWindows(application);
  warmAccessToken();
}

void AppDelegate::attachReliability(VelunorPlatform::Application& application) {
  if (reliability_ && !reliability_->attach(core_ ? held(core_->reliability()) : nullptr)) reliability_.reset();

  const auto support = application.userDataFolders();
  const auto bundle = application.bundleIdentifier();
  if ((!core_ || !core_->hasClient()) && bundle && !support.empty()) {
    ReliabilityDiagnostics::eraseLeftovers(*bundle, support.front(), platform_.desktop.queue);
  }
}

void AppDelegate::routeCoreEvents() {
  if (dictationPorts_) {
    dictationPorts_->observer()->handler = [weak = weak()](const CoreEvent& event) {
      if (const auto self = weak.lock()) self->route(event);
    };
  }
}

void AppDelegate::registerHoldToTalk() {
  auto& desktop = platform_.desktop;
  hotkey_ = VelunorAgent::HoldToTalkRegistration::create(
      {preferences_, desktop.backends.trust, desktop.backends.shortcuts, desktop.backends.keyTap,
       std::make_shared<VelunorAgent::WorkspaceActivations>(desktop.workspace), desktop.backends.holdKeys},
      dictationPorts_ ? dictationPorts_->trigger()->holdListener() : nullptr, /*offersReplacement=*/false);
}

void AppDelegate::openFirstWindows(VelunorPlatform::Application& application) {
  // Without a setup flow the application lives in its status item; with
  // one, the setup window asks for the taskbar while it is open.
  if (!setup_) application.setDesktopPresence(DesktopPresence::statusItemOnly);
  if (!setupIsCompleted()) openWindow({WindowDestination::setup{}});
  if (windows_->needsMove()) openWindow({WindowDestination::moveToApplications{}});
}

std::shared_ptr<VelunorCore::CoreProtocol> AppDelegate::coreWithClient(const std::string& origin,
                                                                       const VelunorCore::ScreenPorts& screens) {
  auto& application = platform_.application;
  const auto& info = application.information();
  const auto bundle = application.bundleIdentifier();
  if (!bundle) return nullptr;
  std::optional<VelunorCore::SessionPorts> session;
  if (dictationPorts_) {
    session = dictationPorts_->ports(reliability_ ? std::optional(reliability_->setup()) : std::nullopt);
  }
  const auto shortVersion = text(info, shortVersionKey);
  if (!shortVersion) return nullptr;
  const auto caches = application.userCacheFolders();
  if (caches.empty()) return nullptr;
  auto client = VelunorPorts::DesktopClientPorts::live(*bundle, origin, identity_, connection_->tokenReadHandler(),
                                                       platform_.client);
  if (!client) return nullptr;
  client->session = std::move(session);
  client->screens = screens;

  const auto support = application.userDataFolders();
  const VelunorCore::CoreConfig config{origin,
                                       *shortVersion,
                                       caches.front(),
                                       *bundle,
                                       VelunorCore::CopyPlatform::macos,
                                       std::nullopt,
                                       support.empty() ? std::nullopt : std::optional(support.front()),
                                       std::nullopt,
                                       links(),
                                       buildFacts(),
                                       serviceAuthority(info)};
  auto made = making_.withClient(config, *client);
  return made ? std::move(*made) : nullptr;
}

VelunorCore::ScreenPorts AppDelegate::screenPorts() {
  auto& desktop = platform_.desktop;
  return VelunorCore::ScreenPorts{
      std::make_shared<VelunorScreenSupport::FoundationFormatter>(platform_.locale), navigator_,
      std::make_shared<VelunorPorts::WebPageLinkOpener>(
          std::make_shared<VelunorAgent::WorkspaceWebPageOpener>(desktop.workspace), desktop.queue),
      std::make_shared<VelunorPorts::DesktopPermissionStatus>(desktop.backends.microphonePermission,
                                                              desktop.backends.trust)};
}

VelunorCore::CoreLinks AppDelegate::links() const {
  const auto& info = platform_.application.information();
  return VelunorCore::CoreLinks{text(info, accountPageKey), text(info, privacyNoticeKey),
                                text(info, compatibilityPageKey), std::nullopt};
}

VelunorPresentation::AboutFacts AppDelegate::about() const {
  const auto& info = platform_.application.information();
  return {text(info, shortVersionKey).value_or(""), text(info, buildKey).value_or("")};
}

VelunorCore::BuildFacts AppDelegate::buildFacts() const {
  auto versions = about();
  return VelunorCore::BuildFacts{std::move(versions.shortVersion), std::move(versions.build), osVersion()};
}

std::string AppDelegate::osVersion() const {
  const auto version = platform_.desktop.host.operatingSystemVersion();
  return std::to_string(version.majorVersion) + "." + std::to_string(version.minorVersion) + "." +
         std::to_string(version.patchVersion);
}

bool AppDelegate::setupIsCompleted() const {
  return preferences_ &&
         VelunorCore::setupIsCompleted(preferences_->setupCompleted(), preferences_->holdToTalkKey().has_value());
}

// The core learns the chosen hold key now and at every change, and hears of
// every change of the locale or the time zone.
void AppDelegate::observeContext() {
  const auto tell = [weak = weak()] {
    const auto self = weak.lock();
    if (!self || !self->preferences_ || !self->core_) return;
    const auto key = self->preferences_->holdToTalkKey();
    self->core_->localPreferencesChanged(
        VelunorCore::LocalPreferencesSnapshot{key ? std::optional(std::string(key->rawValue())) : std::nullopt});
  };
  preferences_->setHoldToTalkKeysChanged(tell);
  tell();
  localeChanges_ = VelunorAgent::WorkspaceActivations::localeAndTimeZoneChanges(platform_.desktop.workspace);
  for (auto& observation : localeChanges_) {
    observation.start([weak = weak()] {
      const auto self = weak.lock();
      if (self && self->core_) self->core_->localeChanged();
    });
  }
}

// The bar screen only with a core, and the bar only with a bar screen.
void AppDelegate::makeBar() {
  if (!core_) return;
  auto& desktop = platform_.desktop;
  auto& queue = desktop.queue;
  const VelunorCore::BarScreenPorts ports{
      std::make_shared<VelunorPorts::DesktopBarChoices>(
          preferences_,
          [weak = weak()] {
            const auto self = weak.lock();
            return self && self->hotkey_ ? self->hotkey_->replacement()
                                         : VelunorAgent::ReplacementShortcutStatus{
                                               VelunorAgent::ReplacementShortcutStatus::unavailable{}};
          },
          queue),
      std::make_shared<SystemDictationSounds>(platform_.sounds, queue), barLevel_->observer(),
      std::make_shared<VelunorPorts::DesktopPlatformSettings>(
          std::make_shared<VelunorAgent::WorkspaceSettingsOpener>(desktop.workspace), queue)};
  barScreen_ = held(core_->barScreen(ports));
  if (!barScreen_) return;
  bar_ = VelunorPresentation::VelunorBar::make({queue, desktop.clock, platform_.windows, &platform_.announcer},
                                               VelunorPresentation::barStore(queue, barScreen_), barLevel_);
}

// The stores of the content screens the core makes, none without a core.
void AppDelegate::makeScreenStores() {
  if (!core_) return;
  auto& queue = platform_.desktop.queue;
  if (auto screen = held(core_->homeScreen())) home_ = VelunorPresentation::homeStore(queue, std::move(screen));
  if (auto screen = held(core_->accountScreen()))
    account_ = VelunorPresentation::accountStore(queue, std::move(screen));
  if (auto screen = held(core_->serviceScreen()))
    service_ = VelunorPresentation::serviceStore(queue, std::move(screen));
  if (auto screen = held(core_->problemReportScreen())) {
    problemReport_ = VelunorPresentation::problemReportStore(queue, std::move(screen));
  }
  if (auto screen = held(core_->dictionaryScreen())) {
    dictionary_ = VelunorPresentation::dictionaryStore(queue, std::move(screen));
  }
  if (auto screen = held(core_->snippetsScreen()))
    snippets_ = VelunorPresentation::snippetsStore(queue, std::move(screen));
}

// The menu bar's model over the hold key, this machine's services and the
// core's menu functions, reading the last dictation through the dictation
// handle (neutral answers without one); the status item draws it, and
// every change of the update service reaches the model's notices.
void AppDelegate::makeMenuBar() {
  auto& desktop = platform_.desktop;
  VelunorPresentation::MenuBarModel::Services services;
  services.registration = hotkey_;
  services.keyRegistration = [](const RegistrationStatus& status) { return VelunorPorts::keyRegistration(status); };
  services.microphone = desktop.backends.microphonePermission;
  services.settings = std::make_shared<VelunorAgent::WorkspaceSettingsOpener>(desktop.workspace);
  services.notifier = notifier_;
  services.dictationAvailable = dictation_ != nullptr;
  services.setupCompleted = [weak = weak()] {
    const auto self = weak.lock();
    return self && self->setupIsCompleted();
  };
  services.open = [windows = std::weak_ptr<AppWindows>(windows_)](const WindowDestination& destination) {
    if (const auto kept = windows.lock()) kept->open(destination);
  };
  services.quit = [weak = weak()] {
    if (const auto self = weak.lock()) self->quit();
  };
  services.writingStyle = settings_ ? settings_->store : nullptr;
  services.frontmostApplication = [&workspace = desktop.workspace] {
    return VelunorAgent::WorkspaceMenuDestination::current(workspace);
  };
  menu_ = VelunorPresentation::MenuBarModel::make(desktop.queue, std::move(services));
  menu_->useDictation(dictation_);
  menu_->heardCopied = [bar = std::weak_ptr<VelunorPresentation::VelunorBar>(bar_)] {
    if (const auto kept = bar.lock())
      kept->store()->send(VelunorCore::BarIntent{VelunorCore::BarIntent::heardCopied{}});
  };
  statusItem_ =
      std::make_unique<VelunorPresentation::VelunorStatusItem>(platform_.statusTray, platform_.symbols, menu_);
  updates_->observe(
      [menu = std::weak_ptr<VelunorPresentation::MenuBarModel>(menu_)](const VelunorShellSupport::UpdateState& state) {
        if (const auto kept = menu.lock()) kept->updateChanged(state);
      });
}

// The settings section exists exactly when the core makes a settings
// screen; the key listener and the microphone rows are made either way.
void AppDelegate::makeSettings() {
  auto& desktop = platform_.desktop;
  auto& queue = desktop.queue;
  sheetKeys_ = std::make_shared<VelunorPresentation::SheetKeys>(queue, keyMonitor_);
  appChooser_ = std::make_shared<VelunorPorts::DesktopAppChooser>(
      std::make_shared<VelunorAgent::OpenPanelApplicationChooser>(desktop.workspace), queue);
  appNames_ = std::make_shared<VelunorPorts::DesktopAppNames>(
      std::make_shared<VelunorAgent::WorkspaceApplicationNames>(desktop.workspace), queue);
  settingsRows_ =
      microphoneRows(core_.get(), VelunorCore::MicrophoneInputsHost::settings, preferences_,
                     {queue, desktop.backends, VelunorPlatform::backgroundExecutor(queue), platform_.announcer});
  const VelunorCore::SettingsPorts ports{
      preferences_->localSettings([bar = std::weak_ptr<VelunorPresentation::VelunorBar>(bar_)] {
        if (const auto kept = bar.lock()) kept->preferencesChanged();
      }),
      std::make_shared<VelunorPorts::DesktopLoginItems>(
          std::make_shared<VelunorAgent::AutostartLoginItem>(platform_.autostart), queue),
      std::make_shared<VelunorPorts::DesktopShortcutRegistration>(hotkey_, queue),
      std::make_shared<VelunorPorts::DesktopKeyboardReadings>(desktop.backends.shortcuts, queue),
      sheetKeys_,
      std::make_shared<VelunorPorts::DesktopPlatformSettings>(
          std::make_shared<VelunorAgent::WorkspaceSettingsOpener>(desktop.workspace), queue),
      std::make_shared<VelunorPorts::DesktopUpdater>(updates_, queue),
      appChooser_,
      appNames_,
      reliability_ ? std::optional<std::shared_ptr<VelunorCore::ReliabilitySwitch>>(reliability_->settingsPort())
                   : std::nullopt,
      std::make_shared<VelunorPorts::DesktopAppInstaller>(
          platform_.installation(),
          [weak = weak()] {
            if (const auto self = weak.lock()) self->quit();
          },
          queue)};
  if (!core_) return;
  std::optional<std::shared_ptr<VelunorCore::MicrophoneInputsScreen>> microphone;
  if (settingsRows_) {
    if (auto rows = std::dynamic_pointer_cast<VelunorCore::MicrophoneInputsScreen>(settingsRows_->rows)) {
      microphone = std::move(rows);
    }
  }
  const auto screen = held(core_->settingsScreen(ports, microphone, VelunorCore::SettingsPane::general));
  if (screen) settings_ = VelunorPresentation::SettingsSection::make(queue, screen, settingsRows_, sheetKeys_);
}

// The setup signals, the setup rows and the key step are made either way;
// the section exists exactly when the core makes a setup screen.
void AppDelegate::makeSetup() {
  auto& desktop = platform_.desktop;
  auto& queue = desktop.queue;
  setupSignals_ = std::make_shared<VelunorPorts::DesktopSetupSignals>(queue);
  setupRows_ =
      microphoneRows(core_.get(), VelunorCore::MicrophoneInputsHost::setup, preferences_,
                     {queue, desktop.backends, VelunorPlatform::backgroundExecutor(queue), platform_.announcer});
  stepKeys_ = std::make_shared<VelunorPresentation::StepKeys>(queue, keyMonitor_);
  if (!core_) return;
  std::optional<std::shared_ptr<VelunorCore::MicrophoneInputsScreen>> rows;
  if (setupRows_) {
    if (auto screen = std::dynamic_pointer_cast<VelunorCore::MicrophoneInputsScreen>(setupRows_->rows)) {
      rows = std::move(screen);
    }
  }
  const VelunorCore::SetupScreenPorts ports{
      std::make_shared<VelunorShellPorts::IdentityPort>(identity_, VelunorPlatform::backgroundExecutor(queue)),
      preferences_->setupLocal(),
      setupSignals_,
      std::make_shared<VelunorPorts::DesktopPlatformSettings>(
          std::make_shared<VelunorAgent::WorkspaceSettingsOpener>(desktop.workspace), queue),
      std::make_shared<VelunorPorts::DesktopThisDeviceFacts>(desktop.host),
      std::make_shared<VelunorPorts::DesktopMicrophonePermission>(desktop.backends.microphonePermission,
                                                                  VelunorPlatform::backgroundExecutor(queue)),
      std::move(rows),
      std::make_shared<VelunorPorts::DesktopSetupHotkey>(hotkey_, queue),
      stepKeys_,
      std::make_shared<VelunorPorts::DesktopKeyboardReadings>(desktop.backends.shortcuts, queue),
      std::make_shared<VelunorPorts::DesktopTrustPrompt>(
          desktop.backends.trust, std::make_shared<VelunorAgent::WorkspaceActivations>(desktop.workspace), queue),
      reliability_ ? std::optional<std::shared_ptr<VelunorCore::ReliabilitySwitch>>(reliability_->settingsPort())
                   : std::nullopt};
  const auto screen = held(core_->setupScreen(VelunorCore::setupStepsMac(), ports));
  if (screen) setup_ = VelunorPresentation::SetupSection::make(queue, screen, setupRows_);
}

// The templates screen only with a core, choosing and naming applications
// as the settings do.
void AppDelegate::makeTemplates() {
  if (!core_) return;
  const auto screen = held(core_->templatesScreen(appChooser_, appNames_));
  if (screen) templates_ = VelunorPresentation::templatesStore(platform_.desktop.queue, screen);
}

void AppDelegate::sendSetup(VelunorCore::SetupScreenIntent intent) {
  if (setup_) setup_->store->send(std::move(intent));
}

// The windows over every store launch made; a shown window brings the
// application to the front with it. Whether the application stays in the
// taskbar follows the windows, and the account they see reaches the menu.
void AppDelegate::makeWindows() {
  auto& desktop = platform_.desktop;
  windows_ = AppWindows::make(
      {desktop.queue, desktop.clock, platform_.windows, &platform_.announcer, &platform_.ownAccessibility}, about(),
      {setup_, home_, dictionary_, snippets_, templates_, settings_, account_, service_, problemReport_},
      [weak = weak()] {
        if (const auto self = weak.lock()) self->quit();
      },
      [weak = weak()](VelunorPlatform::Window& window) {
        const auto self = weak.lock();
        if (!self) return;
        self->platform_.application.activate();
        window.present();
      });
  windows_->onPresence = [weak = weak()](AppPresence presence) {
    if (const auto self = weak.lock()) {
      self->platform_.application.setDesktopPresence(
          presence == AppPresence::accessory ? DesktopPresence::statusItemOnly : DesktopPresence::windowed);
    }
  };
  installNavigation();
  windows_->onAccount = [weak = weak()](const std::optional<std::string>& email, bool updateRequired) {
    const auto self = weak.lock();
    if (self && self->menu_) self->menu_->accountChanged(email, updateRequired);
  };
}

void AppDelegate::openWindow(const WindowDestination& destination) {
  if (windows_) windows_->open(destination);
}

// The windows take their rows of the core's navigation requests; the setup
// flow and the system settings the others.
void AppDelegate::installNavigation() {
  navigator_->destination = [weak = weak(),
                             windows = std::weak_ptr<AppWindows>(windows_)](ShellDestination destination) {
    if (const auto kept = windows.lock(); kept && showDestination(*kept, destination)) return;
    if (const auto self = weak.lock()) self->navigate(destination);
  };
}

void AppDelegate::navigate(ShellDestination destination) {
  switch (destination) {
    case ShellDestination::microphoneSettings:
      VelunorAgent::WorkspaceSettingsOpener(platform_.desktop.workspace)
          .open(VelunorAgent::SystemSettingsPane::microphone);
      return;
    case ShellDestination::keyboardSettings:
      return;
    case ShellDestination::reauthenticate:
      sendSetup({VelunorCore::SetupScreenIntent::requireReauthentication{}});
      return;
    case ShellDestination::enrollment:
      sendSetup({VelunorCore::SetupScreenIntent::requireEnrollment{}});
      return;
    case ShellDestination::deletionPending:
      sendSetup({VelunorCore::SetupScreenIntent::accountDeletionPending{}});
      return;
    default:
      // The windows take the other destinations.
      return;
  }
}

void AppDelegate::installHoldKeyHandlers() {
  hotkey_->setOnStatusChange([weak = weak()](const RegistrationStatus& status) {
    if (const auto self = weak.lock()) self->registrationChanged(status);
  });
  hotkey_->setOnTapDisruption([weak = weak()](VelunorAgent::TapDisruption disruption, bool recovered) {
    if (const auto self = weak.lock()) self->tapDisrupted(disruption, recovered);
  });
  if (reliability_) reliability_->hotkeyStatusChanged(hotkey_->status());
  sendSetup({VelunorCore::SetupScreenIntent::registrationChanged{VelunorPorts::keyRegistration(hotkey_->status())}});
}

void AppDelegate::installSetupSignals() {
  setupSignals_->handle = [weak = weak()](VelunorCore::SetupSignal signal) {
    if (const auto self = weak.lock()) self->setupSignal(signal);
  };
}

void AppDelegate::setupSignal(VelunorCore::SetupSignal signal) {
  using Signal = VelunorCore::SetupSignal;
  switch (signal) {
    case Signal::signInNeeded:
    case Signal::approvalNeeded:
    case Signal::deletionPending:
      openWindow({WindowDestination::setup{}});
      return;
    case Signal::progress:
      // What setup reached may change the menu and whether updates are told.
      if (!menu_) return;
      menu_->progressChanged();
      if (updates_) menu_->updateChanged(updates_->state());
      return;
    case Signal::closeWindow:
      if (windows_) windows_->closeSetup();
      // Without a tray to open it from, the main window takes the setup
      // window's place, so that its settings stay in reach.
      if (!platform_.statusTray.showsItems() && setupIsCompleted())
        openWindow({WindowDestination::main{VelunorCore::MainPane::home}});
      return;
    case Signal::openSettings:
      openWindow({WindowDestination::settings{}});
      return;
    case Signal::quit:
      quit();
      return;
    case Signal::openMessages:
    case Signal::openMail:
      // Nothing on this platform.
      return;
  }
}

void AppDelegate::registrationChanged(const RegistrationStatus& status) {
  const bool signedOut = std::holds_alternative<RegistrationStatus::signedOut>(status.value);
  if (reliability_) {
    if (std::holds_alternative<RegistrationStatus::registered>(status.value)) reliability_->readScope();
    if (signedOut) reliability_->signedOut();
  }
  sendSetup({VelunorCore::SetupScreenIntent::registrationChanged{VelunorPorts::keyRegistration(status)}});
  if (menu_) menu_->registrationChanged(status);
  if (windows_) windows_->hotkeyChanged(status);
  if (core_) core_->registrationChanged(signedOut);
  if (reliability_) reliability_->hotkeyStatusChanged(status);
}

void AppDelegate::tapDisrupted(VelunorAgent::TapDisruption disruption, bool recovered) {
  if (hotkey_ && reliability_) reliability_->tapDisrupted(disruption, recovered, hotkey_->status());
}

void AppDelegate::route(const CoreEvent& event) {
  std::visit(
      [this](const auto& value) {
        using Case = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Case, CoreEvent::phase>) {
          if (menu_) menu_->observe(value.value);
          if (windows_) windows_->dictationPhase(value.value);
        } else if constexpr (std::is_same_v<Case, CoreEvent::lastHeard>) {
          // The menu reads the heard text from the core.
          if (menu_) menu_->lastHeardChanged();
        } else if constexpr (std::is_same_v<Case, CoreEvent::busy>) {
          // The menu reads the core itself.
          if (menu_) menu_->busyChanged();
        } else if constexpr (std::is_same_v<Case, CoreEvent::reauthenticationRequired>) {
          sendSetup({VelunorCore::SetupScreenIntent::requireReauthentication{}});
        } else if constexpr (std::is_same_v<Case, CoreEvent::enrollmentRequired>) {
          sendSetup({VelunorCore::SetupScreenIntent::requireEnrollment{}});
        } else if constexpr (std::is_same_v<Case, CoreEvent::accountDeletionPending>) {
          sendSetup({VelunorCore::SetupScreenIntent::accountDeletionPending{}});
        }
      },
      event.value);
  connection_->record(event);
}

void AppDelegate::warmAccessToken() {
  if (tokenWarmup_->running() || !preferences_ || !setupIsCompleted()) return;
  if (!core_ || !core_->hasClient() || !identity_) return;
  tokenWarmup_->warm(identity_);
}

TerminateReply AppDelegate::applicationShouldTerminate(VelunorPlatform::Application& application) {
  auto& queue = platform_.desktop.queue;
  VelunorPorts::assertMain(queue);
  if (!core_) return TerminateReply::now;
  // A shutdown under way answers the first request.
  if (terminationStarted_) return TerminateReply::later;
  terminationStarted_ = true;
  tokenWarmup_->cancel();
  core_->shutdown();
  const auto main = VelunorPlatform::mainExecutor(queue);
  asio::co_spawn(main, replyOnceShutDown(core_, application, main), asio::detached);
  return TerminateReply::later;
}

void AppDelegate::applicationWillTerminate(VelunorPlatform::Application&) {
  VelunorPorts::assertMain(platform_.desktop.queue);
  // After the orderly path the core ignores this second call.
  if (core_) core_->shutdown();
}

bool AppDelegate::applicationShouldHandleReopen(VelunorPlatform::Application&, bool) {
  VelunorPorts::assertMain(platform_.desktop.queue);
  // The platform's own reopening is suppressed.
  openWindow({WindowDestination::setup{}});
  return false;
}

void AppDelegate::showApplicationWindow() {
  VelunorPorts::assertMain(platform_.desktop.queue);
  if (setupIsCompleted()) {
    openWindow({WindowDestination::main{VelunorCore::MainPane::home}});
  } else {
    openWindow({WindowDestination::setup{}});
  }
}

void AppDelegate::applicationDidBecomeActive(VelunorPlatform::Application&) {
  VelunorPorts::assertMain(platform_.desktop.queue);
  sendSetup({VelunorCore::SetupScreenIntent::activated{}});
  if (windows_) windows_->applicationDidBecomeActive();
  warmAccessToken();
}

void AppDelegate::applicationWillResignActive(VelunorPlatform::Application&) {
  VelunorPorts::assertMain(platform_.desktop.queue);
  sendSetup({VelunorCore::SetupScreenIntent::resigned{}});
  if (windows_) windows_->applicationWillResignActive();
}

void AppDelegate::quit() { platform_.application.terminate(); }

}  // namespace VelunorApp
