#pragma once

// The whole application on the simulated desktop, launched through its real
// entry, against one scripted peer on a loopback port: the peer answers the
// control calls (enrolment, bootstrap, preferences) and the live dictation
// on the same origin, which the core's test block gives the real control
// and live clients. An editor's empty field has focus, a terminal waits
// beside it, a built-in microphone plays the sample it is given, and the
// authentication service can hold a signed-in account. The demo program
// runs it on real time; tests run it on the manual clocks of both halves.
// The thread that makes it is the main thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorApp/app_delegate.hpp"
#include "VelunorApp/velunor_application.hpp"
#include "VelunorCore/generated/core_config_objects.hpp"
#include "VelunorCore/generated/core_events_objects.hpp"
#include "VelunorPlatform/Defaults/file_user_defaults.hpp"
#include "VelunorPlatform/Fonts/font_manager.hpp"
#include "VelunorPlatform/Simulated/authentication_service.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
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
#include "VelunorPlatform/Simulated/window_server.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"
#include "VelunorPlatform/Views/Probe/probe.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"
#include "velunor/client/testing/scripted_control_api.hpp"
#include "velunor/client/testing/test_websocket_server.hpp"

namespace VelunorApp::harness {

// The core's and the desktop's clocks: the machine's, or manual clocks that
// move only when the harness moves them.
enum class Timing { real, manual };

// Hands every event on to the observer the shell made, and keeps a copy for
// the harness to wait on. Any thread.
class EventTrail final : public VelunorCore::CoreObserver {
 public:
  void wrap(std::shared_ptr<VelunorCore::CoreObserver> inner) { inner_ = std::move(inner); }
  std::expected<void, VelunorCore::BoundaryError<VelunorCore::PortFailure>> onEvent(
      const VelunorCore::CoreEvent& event) override;
  std::vector<VelunorCore::CoreEvent> events() const;

 private:
  std::shared_ptr<VelunorCore::CoreObserver> inner_;
  mutable std::mutex mutex_;
  std::vector<VelunorCore::CoreEvent> events_;
};

class WholeApp {
 public:
  using Matches = std::function<bool(const VelunorCore::CoreEvent&)>;

  static constexpr const char* kBundle = "com.velunor.app";
  static constexpr const char* kShortVersion = "1.4.0";
  // Checked by the shell as the product's origin would be; the core's test
  // block then leads both clients to the peer instead.
  static constexpr const char* kOrigin = "https://api.velunor.test";
  // "pk_test_" and the Base64 of "clerk.velunor.test$".
  static constexpr const char* kPublishableKey = "pk_test_Y2xlcmsudmVsdW5vci50ZXN0JA==";
  static constexpr const char* kAccount = "ada@example.com";

  // `sample` is what the microphone plays (mono, looped) at `sampleRate`.
  WholeApp(Timing timing, std::vector<float> sample, double sampleRate);
  ~WholeApp();
  WholeApp(const WholeApp&) = delete;
  WholeApp& operator=(const WholeApp&) = delete;

  // The peer's script of the next live connection: the whole road, which
  // plans `planned` at the client's selection; with `templateOutcome` (the
  // JSON of how a writing template shaped `planned`), a template the core
  // then holds for a switch. Each connection takes the next script; one
  // with none queued is accepted and left unanswered.
  void scriptDictation(std::string_view partial, std::string_view final, std::string_view planned,
                       std::optional<std::string> templateOutcome = std::nullopt);
  // Setup as the first run leaves it: its flag, the hold key fn, the
  // privacy notice seen, diagnostics on and the consent to paste.
  void completeSetup();
  // A signed-in account at the authentication service, kept in the keyring
  // where the application's identity client finds it at launch.
  bool signIn();
  // The account's session ended at the authentication service.
  void signOutAtService();

  // The application launched through its entry; the main queue served until
  // launch has settled.
  void launch();
  // The user goes through the setup window once the application shows it:
  // on its sign-in page this computer is added to the account, which leads a
  // completed setup to its closing page, and the setup flow tells the
  // hold-key registration that the session is active. True once the
  // closing page shows and the session is armed; the window stays open,
  // its views in `setupViews_`.
  bool addThisMac();
  // The closing page's "Start using Velunor"; true once the application
  // closed the window and the page's practice has ended.
  bool startUsing();
  // The first run's setup from the sign-in page to the window's close.
  bool setUp() { return addThisMac() && startUsing(); }
  // Waits until the setup window shows an enabled element with the
  // identifier, asked on the main thread after each change told.
  bool setupShows(const std::string& identifier);

  // The user presses and lets go of fn.
  void pressFn();
  void releaseFn();
  // The user clicks into the element of its application.
  void focusOn(VelunorPlatform::Simulated::Element& element);

  // Serves the main queue until `done` holds, re-checked at each change
  // told; `done` runs on another thread. False at the limit.
  bool serveUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30));
  // Serves the main queue for that long (real time only).
  void serveFor(std::chrono::nanoseconds span);
  // The next event from the cursor on that matches, the main queue served
  // while it comes; the cursor moves past it. None at the limit.
  std::optional<VelunorCore::CoreEvent> await(const Matches& matches);
  // As await, moving the desktop's manual clock on whenever the chain waits
  // on it.
  std::optional<VelunorCore::CoreEvent> awaitMovingTime(const Matches& matches);

  // The number of audio frames and end-of-audio messages the peer read.
  std::size_t audioFrames() const;
  bool audioEnded() const;
  // Whether the peer read the client's report of a write.
  bool actionReported() const;

  // A terminate request, served until the application has ended; then the
  // application and its delegate let go.
  void end();
  // Runs what is ready on the main queue and its background thread until
  // neither has anything left.
  void settle();

  static Matches armed();
  template <class Case>
  static Matches is() {
    return [](const VelunorCore::CoreEvent& event) { return std::holds_alternative<Case>(event.value); };
  }

  const Timing timing_;
  VelunorPlatform::MainQueue queue_{1};
  VelunorPlatform::Simulated::World world_{queue_};
  std::filesystem::path folder_;
  VelunorPlatform::Simulated::ScriptedHost host_;
  VelunorPlatform::FileUserDefaults defaults_{folder_ / "defaults"};
  VelunorPlatform::Simulated::MemoryNotificationCenter notifications_{queue_};
  VelunorPlatform::Simulated::RecordingLog log_;
  VelunorPlatform::Simulated::AuthenticationService service_;
  VelunorPlatform::Simulated::MemorySecretStore secrets_;
  VelunorPlatform::Simulated::AuthenticationClient library_{service_, secrets_};
  VelunorPlatform::Simulated::RecordingURLLoading urlLoading_;
  VelunorPlatform::Simulated::RealFiles files_;
  VelunorPlatform::Simulated::ScriptedApplication application_{queue_};
  VelunorPlatform::Simulated::WindowServer windows_{
      std::vector<VelunorPlatform::Screen>{{{0, 0, 1440, 900}, {0, 0, 1440, 875}}}};
  VelunorPlatform::Simulated::RecordingAnnouncer announcer_;
  VelunorPlatform::Simulated::RecordingSounds sounds_{{"Tink", "Pop"}};
  VelunorPlatform::Simulated::ScriptedAutostart autostart_;
  VelunorPlatform::Simulated::TrayServer statusTray_;
  VelunorPlatform::DrawnSymbols symbols_;
  VelunorPlatform::ProcessFontManager fonts_;
  VelunorPlatform::RealTimeHostClock realClock_;
  // The core's manual clock; none on real time.
  std::shared_ptr<VelunorCore::TestClock> coreClock_;

  // The one origin: plain requests go to the scripted control API, upgrades
  // to the dictation scripts.
  velunor::client::testing::TestWebSocketServer peer_;
  velunor::client::testing::ScriptedControlApi api_{peer_};
  std::shared_ptr<EventTrail> trail_ = std::make_shared<EventTrail>();

  VelunorPlatform::Simulated::Application& editor_;
  VelunorPlatform::Simulated::Element& field_;
  VelunorPlatform::Simulated::Application& terminal_;
  VelunorPlatform::Simulated::Element& prompt_;
  VelunorPlatform::Simulated::AudioDevice& microphone_;

  std::shared_ptr<AppDelegate> delegate_;
  std::optional<VelunorApplication> app_;
  std::size_t cursor_ = 0;

  // The views of the application's setup window while it is open, and what
  // works them as the user's pointer and keys do.
  VelunorPlatform::Views::ViewWindow* setupViews_ = nullptr;
  std::unique_ptr<VelunorPlatform::Views::Probe> setupProbe_;

 private:
  void followSetup();
  VelunorPlatform::Views::ViewWindow* shownSetupViews() const;

  bool followingSetup_ = false;
};

}  // namespace VelunorApp::harness
