#pragma once

// The application launched through its delegate on the simulated desktop,
// with cores of the testing core library: a core with a client reaches a
// closed loopback port on the core's manual clock, so nothing ever answers
// it. Each core is watched by a stand-in that forwards every call and
// counts the ones the shell's routing makes. The test's thread is the main
// thread.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorAgent/System/package_installation.hpp"
#include "VelunorApp/app_delegate.hpp"
#include "VelunorApp/velunor_application.hpp"
#include "VelunorPlatform/Defaults/file_user_defaults.hpp"
#include "VelunorPlatform/Simulated/authentication_service.hpp"
#include "VelunorPlatform/Simulated/memory_secret_store.hpp"
#include "VelunorPlatform/Simulated/memory_notification_center.hpp"
#include "VelunorPlatform/Simulated/real_files.hpp"
#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPlatform/Simulated/recording_log.hpp"
#include "VelunorPlatform/Simulated/recording_sounds.hpp"
#include "VelunorPlatform/Simulated/scripted_application.hpp"
#include "VelunorPlatform/Simulated/scripted_host.hpp"
#include "VelunorPlatform/Simulated/scripted_autostart.hpp"
#include "VelunorPlatform/Simulated/tray_server.hpp"
#include "VelunorPlatform/Symbols/drawn_symbols.hpp"
#include "VelunorPlatform/Simulated/settable_locale.hpp"
#include "VelunorPlatform/Simulated/window_server.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "core/core_fixture.hpp"
#include "hand_updates.hpp"
#include "scripted_installation.hpp"

namespace VelunorApp::testing {

struct CoreOutcomes;

// A core screen, forwarded, keeping every intent the shell sent it.
template <class Screen, class Intent>
class WatchedScreen : public Screen {
 public:
  explicit WatchedScreen(std::shared_ptr<Screen> inner)
      : Screen(typename Screen::NoHandle{}), inner_(std::move(inner)) {}

  void observe(const std::shared_ptr<VelunorCore::ScreenObserver>& observer) const override {
    inner_->observe(observer);
  }
  std::optional<std::shared_ptr<VelunorCore::KeyRecordingScreen>> recordingSheet() const override {
    return inner_->recordingSheet();
  }
  std::uint64_t revision() const override { return inner_->revision(); }
  void send(const Intent& intent) const override {
    {
      const std::scoped_lock guard(mutex_);
      sent_.push_back(intent);
    }
    inner_->send(intent);
  }
  decltype(std::declval<const Screen&>().state()) state() const override { return inner_->state(); }

  std::vector<Intent> sent() const {
    const std::scoped_lock guard(mutex_);
    return sent_;
  }

 protected:
  std::shared_ptr<Screen> inner_;

 private:
  mutable std::mutex mutex_;
  mutable std::vector<Intent> sent_;
};

class WatchedSetup final : public WatchedScreen<VelunorCore::SetupScreen, VelunorCore::SetupScreenIntent> {
 public:
  using WatchedScreen::WatchedScreen;
  bool setupCompleted() const override { return inner_->setupCompleted(); }
};

using WatchedSettings = WatchedScreen<VelunorCore::SettingsScreen, VelunorCore::SettingsIntent>;

// Forwards every call to the core it watches and keeps what the shell told
// it. Calls may come from any thread.
class WatchedCore final : public VelunorCore::CoreProtocol {
 public:
  WatchedCore(std::shared_ptr<VelunorCore::Core> inner, std::shared_ptr<const CoreOutcomes> outcomes)
      : inner_(std::move(inner)), outcomes_(std::move(outcomes)) {}

  // The application chooser and names the shell handed a screen.
  struct ChoicePorts {
    std::shared_ptr<VelunorCore::AppChooser> chooser;
    std::shared_ptr<VelunorCore::AppNames> names;
  };
  // What the shell asked for the settings screen.
  struct SettingsAsked {
    VelunorCore::SettingsPane selection;
    bool withMicrophone;
    ChoicePorts choices;
  };
  struct Told {
    std::vector<VelunorCore::LocalPreferencesSnapshot> snapshots;
    std::vector<bool> registrations;
    int localeChanges = 0;
    int starts = 0;
    int shutdowns = 0;
    int barScreens = 0;
    std::vector<SettingsAsked> settings;
    std::vector<ChoicePorts> templates;
  };
  Told told() const;
  // The setup and settings screens the shell was given, or none.
  std::shared_ptr<WatchedSetup> setup() const;
  std::shared_ptr<WatchedSettings> settings() const;

  std::optional<std::shared_ptr<VelunorCore::CoreAccount>> account() const override;
  std::optional<std::shared_ptr<VelunorCore::AccountScreen>> accountScreen() const override;
  std::optional<std::shared_ptr<VelunorCore::CoreApplicationPolicy>> applicationPolicy() const override;
  std::optional<std::shared_ptr<VelunorCore::BarScreen>> barScreen(
      const VelunorCore::BarScreenPorts& ports) const override;
  boost::asio::awaitable<bool> deviceEnrolled() const override;
  std::optional<std::shared_ptr<VelunorCore::CoreDictation>> dictation() const override;
  std::optional<std::shared_ptr<VelunorCore::CoreDictionary>> dictionary() const override;
  std::optional<std::shared_ptr<VelunorCore::DictionaryScreen>> dictionaryScreen() const override;
  bool hasClient() const override;
  std::optional<std::shared_ptr<VelunorCore::HomeScreen>> homeScreen() const override;
  std::optional<std::shared_ptr<VelunorCore::KeyboardScreen>> keyboardScreen(
      const VelunorCore::KeyboardScreenPorts& ports, const VelunorCore::KeyboardFacts& facts) const override;
  void localPreferencesChanged(const VelunorCore::LocalPreferencesSnapshot& snapshot) const override;
  void localeChanged() const override;
  std::optional<std::shared_ptr<VelunorCore::MicrophoneInputsScreen>> microphoneInputsScreen(
      const VelunorCore::MicrophoneInputsHost& host, const VelunorCore::MicrophoneInputsPorts& ports) const override;
  std::optional<std::shared_ptr<VelunorCore::CorePreferences>> preferences() const override;
  std::optional<std::shared_ptr<VelunorCore::ProblemReportScreen>> problemReportScreen() const override;
  boost::asio::awaitable<
      std::expected<std::string, VelunorCore::BoundaryError<VelunorCore::KeyboardKeyRegistrationError>>>
  registerKeyboardKey(std::shared_ptr<VelunorCore::KeyboardKeySigner> signer) const override;
  void registrationChanged(bool signedOut) const override;
  std::optional<std::shared_ptr<VelunorCore::CoreReliability>> reliability() const override;
  boost::asio::awaitable<std::expected<void, VelunorCore::BoundaryError<VelunorCore::KeyboardKeyRegistrationError>>>
  revokeKeyboardKey() const override;
  std::optional<std::shared_ptr<VelunorCore::ScratchScreen>> scratchScreen(
      const std::shared_ptr<VelunorCore::ScratchSheet>& sheet) const override;
  std::optional<std::shared_ptr<VelunorCore::ServiceScreen>> serviceScreen() const override;
  std::optional<std::shared_ptr<VelunorCore::SettingsScreen>> settingsScreen(
      const VelunorCore::SettingsPorts& ports,
      const std::optional<std::shared_ptr<VelunorCore::MicrophoneInputsScreen>>& microphone,
      const VelunorCore::SettingsPane& selection) const override;
  std::optional<std::shared_ptr<VelunorCore::SetupScreen>> setupScreen(
      const std::vector<VelunorCore::SetupStepKind>& steps, const VelunorCore::SetupScreenPorts& ports) const override;
  void shutdown() const override;
  boost::asio::awaitable<void> shutdownCompleted() const override;
  void signedOut() const override;
  std::optional<std::shared_ptr<VelunorCore::SnippetsScreen>> snippetsScreen() const override;
  void start() const override;
  std::optional<std::shared_ptr<VelunorCore::TemplatesScreen>> templatesScreen(
      const std::shared_ptr<VelunorCore::AppChooser>& chooser,
      const std::shared_ptr<VelunorCore::AppNames>& names) const override;
  std::optional<std::shared_ptr<VelunorCore::CoreTestingDevices>> testingDevices() const override;
  std::expected<VelunorCore::ScreenVisibleEntry, VelunorCore::BoundaryError<VelunorCore::CatalogueError>>
  testingMicrophoneVisible(const std::string& id, const VelunorCore::MicrophoneInputsState& state) const override;
  std::expected<VelunorCore::ScreenCatalogue, VelunorCore::BoundaryError<VelunorCore::CatalogueError>>
  testingScreenCatalogue(const VelunorCore::ScreenName& screen,
                         const std::vector<std::uint8_t>& fixture) const override;
  std::expected<std::vector<VelunorCore::ScreenVisibleEntry>, VelunorCore::BoundaryError<VelunorCore::CatalogueError>>
  testingScreenVisibleCatalogue(const VelunorCore::ScreenName& screen,
                                const std::vector<std::uint8_t>& fixture) const override;

 private:
  template <class Change>
  void tell(Change change) const {
    const std::scoped_lock guard(mutex_);
    change(told_);
  }

  std::shared_ptr<VelunorCore::Core> inner_;
  std::shared_ptr<const CoreOutcomes> outcomes_;
  mutable std::mutex mutex_;
  mutable Told told_;
  mutable std::shared_ptr<WatchedSetup> setup_;
  mutable std::shared_ptr<WatchedSettings> settings_;
};

// How the cores of a launch are made, and what was asked of them.
struct CoreOutcomes {
  bool failWithClient = false;
  bool failWithoutClient = false;
  // The core makes no such screen, whatever it could.
  bool noBarScreen = false;
  bool noSettingsScreen = false;
  bool noTemplatesScreen = false;
  std::vector<VelunorCore::CoreConfig> configs;
  int clientLessAttempts = 0;
};

class LaunchedApp : public ::testing::Test {
 public:
  static constexpr const char* kOrigin = "https://api.velunor.test";
  static constexpr const char* kBundle = "com.velunor.app";
  // "pk_test_" and the Base64 of "clerk.velunor.test$".
  static constexpr const char* kPublishableKey = "pk_test_Y2xlcmsudmVsdW5vci50ZXN0JA==";

  LaunchedApp();
  ~LaunchedApp() override;

  // The bundle of a build with a server: identifier, versions, origin and
  // key; tests take keys out or put others in.
  static VelunorPlatform::PreferenceTable serverBundle();
  // The update service made available, as a build whose program updates
  // itself would have: the move to where the copy is installed is offered
  // for the sake of updates. Before the launch.
  void updatesOn() { updates_ = std::make_shared<VelunorShellSupport::testing::HandUpdates>(); }
  // The launched copy runs from where it is not installed, so a move is
  // offered; a move asked for answers failed. Before the launch.
  void notInstalled();
  // Setup as the first run leaves it: its flag and the hold key fn.
  void completeSetup();
  // A signed-in account at the authentication service, found by the
  // identity client at launch.
  void signIn();

  // Serves the main queue until the bar's store holds a state that passes.
  void serveUntilBar(const std::function<bool(const VelunorCore::BarState&)>& done);
  // The same for the settings section's store, and the setup section's.
  void serveUntilSettings(const std::function<bool(const VelunorCore::SettingsState&)>& done);
  void serveUntilSetup(const std::function<bool(const VelunorCore::SetupScreenState&)>& done);

  // Both launch steps, run on the main queue.
  void launch(VelunorPlatform::PreferenceTable info = serverBundle());
  // Runs what is ready on the main queue and the background thread until
  // neither has anything left.
  void settle();
  // A terminate request and the main queue served until the application
  // has ended.
  void quitAndWait();

  // The core as the delegate holds it.
  std::shared_ptr<WatchedCore> core() const;
  // Waits on a background thread of the main queue for the work posted
  // there before.
  void drainBackground();

  VelunorPlatform::MainQueue queue_{1};
  VelunorPlatform::Simulated::World world_{queue_};
  VelunorPlatform::Simulated::ScriptedHost host_;
  VelunorCore::testing::TemporaryDirectory folder_;
  std::string caches_ = (folder_.path() / "Caches").string();
  std::string support_ = (folder_.path() / "Application Support").string();
  VelunorPlatform::FileUserDefaults defaults_{folder_.path() / "defaults"};
  VelunorPlatform::Simulated::MemoryNotificationCenter notifications_{queue_};
  VelunorPlatform::Simulated::RecordingLog log_;
  VelunorPlatform::Simulated::AuthenticationService service_;
  VelunorPlatform::Simulated::MemorySecretStore secrets_;
  VelunorPlatform::Simulated::AuthenticationClient library_{service_, secrets_};
  VelunorPlatform::Simulated::RecordingURLLoading urlLoading_;
  // Off, as on Linux, where the package manager brings updates.
  std::shared_ptr<VelunorShellSupport::AppUpdating> updates_ = std::make_shared<VelunorShellSupport::DisabledUpdates>();
  VelunorPlatform::Simulated::RealFiles files_;
  VelunorPlatform::Simulated::ScriptedApplication application_{queue_};
  std::shared_ptr<VelunorCore::TestClock> coreClock_ = VelunorCore::TestClock::new_();
  std::shared_ptr<CoreOutcomes> outcomes_ = std::make_shared<CoreOutcomes>();
  VelunorPlatform::Simulated::WindowServer windows_{
      std::vector<VelunorPlatform::Screen>{{{0, 0, 1440, 900}, {0, 0, 1440, 875}}}};
  VelunorPlatform::Simulated::RecordingAnnouncer announcer_;
  VelunorPlatform::Simulated::RecordingSounds sounds_{{"Tink", "Pop"}};
  VelunorPlatform::Simulated::ScriptedAutostart autostart_;
  VelunorPlatform::Simulated::TrayServer statusTray_;
  VelunorPlatform::DrawnSymbols symbols_;
  // No resource bundle by default: the fonts fail to register.
  VelunorPlatform::ProcessFontManager fonts_;
  VelunorDesignTokens::ResourceCandidates resources_;
  std::shared_ptr<AppDelegate> delegate_;
  std::optional<VelunorApplication> app_;
  // The copy placed where it is not installed; none: the application is
  // installed as the Linux program's package installs it.
  std::shared_ptr<VelunorAgent::testing::ScriptedInstallation> placed_;

 private:
  // Serves the main queue until the store holds a state that passes, or a
  // limit that only ends a failed test.
  template <class Store, class State>
  void serveUntil(Store& store, const std::function<bool(const State&)>& done);
};

}  // namespace VelunorApp::testing
