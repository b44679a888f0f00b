#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "velunor/async/core_runtime.hpp"
#include "velunor/client/diagnostics/recent_diagnostics.hpp"
#include "velunor/ffi/call_frame.hpp"
#include "velunor/ffi/core/client_parts.hpp"
#include "velunor/ffi/core/session_parts.hpp"
#include "velunor/features/generated/keyboard_screen.hpp"
#include "velunor/features/generated/screen_shared.hpp"
#include "velunor/features/generated/screen_values.hpp"
#include "velunor/features/generated/settings_ports.hpp"
#include "velunor/features/setup/state.hpp"
#include "velunor/ffi/generated/bar_ports.hpp"
#include "velunor/ffi/generated/core_config.hpp"
#include "velunor/ffi/generated/keyboard_ports.hpp"
#include "velunor/ffi/generated/keyboard_screen_ports.hpp"
#include "velunor/ffi/generated/microphone_ports.hpp"
#include "velunor/ffi/generated/settings_port_interfaces.hpp"
#include "velunor/ffi/generated/setup_ports.hpp"
#include "velunor/ffi/harness/test_objects.hpp"
#include "velunor/ffi/screens/parts/session_ends.hpp"
#include "velunor/session/generated/keyboard_values.hpp"

namespace velunor::ffi::handles {
class CoreAccount;
class CorePreferences;
class CoreDictionary;
class CoreApplicationPolicy;
class CoreTestingDevices;
class CoreDictation;
}  // namespace velunor::ffi::handles
namespace velunor::ffi::reliability {
class CoreReliability;
}  // namespace velunor::ffi::reliability
namespace velunor::ffi::screens {
class BarScreen;
class BarSlot;
class ScratchScreen;
class ServiceScreen;
namespace content {
class AccountScreen;
class DictionaryScreen;
class HomeScreen;
class ProblemReportScreen;
class SnippetsScreen;
class TemplatesScreen;
}  // namespace content
namespace keyboard {
class KeyboardScreen;
}  // namespace keyboard
namespace settings {
class SettingsScreen;
}  // namespace settings
namespace setup {
class SetupScreen;
}  // namespace setup
struct ScreenParts;
}  // namespace velunor::ffi::screens
namespace velunor::features::generated {
struct ScreenCatalogue;
struct ScreenVisibleEntry;
struct MicrophoneInputsState;
enum class ScreenName : std::int32_t;
enum class CatalogueError : std::int32_t;
}  // namespace velunor::features::generated

namespace velunor::ffi::core {

using generated::CoreStartError;

// "velunor: core runtime", "velunor: core configuration".
std::string_view display(CoreStartError error) noexcept;

// What a test core is built with beside its configuration. Empty in
// production.
struct CoreSeams {
  using RuntimeFactory = std::function<std::expected<std::shared_ptr<async::CoreRuntime>, std::error_code>()>;

  // The scripted dictation server of the test block.
  std::optional<std::shared_ptr<harness::TestDictationServerObject>> dictation;
  // Makes the core's runtime; null for two workers named "velunor-core".
  RuntimeFactory runtime;
};

// The one core the shell builds at launch: the runtime, the server client
// when it has an origin, and the shell's ports. Its asynchronous operations
// wait on a runtime of the boundary's own, so that a future still completes
// once the core's runtime has stopped. With screen ports it builds the
// screens too, and the screens reach it back only weakly.
class Core : public std::enable_shared_from_this<Core>, public screens::CoreSessionEnds {
 public:
  using Made = std::expected<std::shared_ptr<Core>, CoreStartError>;

  // The boundary's constructor: the test block's dictation server becomes the
  // seams.
  static Made make(generated::CoreConfig config, generated::PlatformPorts ports);
  // Builds the runtime, the recent diagnostics, with an origin (or a test
  // block's loopback origin) the client parts and, with them and session
  // ports, the dictation session, in that order. A test block or live tap in
  // a library without the test harness is Configuration, before anything is
  // built.
  static Made with_seams(generated::CoreConfig config, generated::PlatformPorts ports, CoreSeams seams);
  // A core with screens only: no server client, no session. Never
  // Configuration.
  static Made without_client(protocol::copy::CopyPlatform platform, generated::CoreLinks links,
                             std::optional<features::context::BuildFacts> build, generated::ScreenPorts screens,
                             CoreSeams::RuntimeFactory runtime = nullptr);

  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;
  ~Core();

  // Starts the shell's hold key once, with the session as its listener;
  // then asks the identity provider, on the runtime, whether a user is
  // signed in and starts the application policy state. Nothing after
  // shutdown.
  void start();
  // Without a session, stops the runtime in the background. With one, stops
  // the hold key once and runs the shutdown sequence, which stops the
  // runtime at its end. A second call does nothing.
  void shutdown();
  // Shuts down and completes once the runtime has stopped.
  AsyncWork<void> shutdown_completed();
  bool has_client() const noexcept { return client_.has_value(); }
  // Whether a device id is recorded with this device's key; false without
  // client parts, once shutting down, or when the read fails.
  AsyncWork<bool> device_enrolled();
  // Tells every screen that keeps account data, then clears the recent
  // diagnostics. A remembered screen hears of it only while the shell
  // holds it.
  void signed_out() override;
  // The banner hears of every change; with signed_out the problem report and
  // the templates pane do too, and the recent diagnostics are cleared.
  void registration_changed(bool signed_out);
  // Published to every live screen; nothing without screen parts.
  void local_preferences_changed(features::generated::LocalPreferencesSnapshot snapshot);
  void locale_changed();
  // An account session ended: what the reliability diagnostics hold for it
  // goes.
  void end_reliability() override;
  // The fingerprint the server registered for the phone keyboard's key.
  AsyncWork<std::expected<std::string, session::generated::KeyboardKeyRegistrationError>> register_keyboard_key(
      std::shared_ptr<generated::KeyboardKeySigner> signer);
  AsyncWork<std::expected<void, session::generated::KeyboardKeyRegistrationError>> revoke_keyboard_key();

  // The client handles: each call makes a new one over a copy of the client
  // parts; none without them.
  std::optional<std::shared_ptr<handles::CoreAccount>> account() const;
  std::optional<std::shared_ptr<handles::CorePreferences>> preferences() const;
  std::optional<std::shared_ptr<handles::CoreDictionary>> dictionary() const;
  std::optional<std::shared_ptr<handles::CoreApplicationPolicy>> application_policy() const;
  // A new device removal over a copy of the client parts; none unless this
  // is a test core with a client.
  std::optional<std::shared_ptr<handles::CoreTestingDevices>> testing_devices() const;
  // The dictation handle: the same object on each call; none without a
  // session.
  std::optional<std::shared_ptr<handles::CoreDictation>> dictation() const;
  // The reliability handle built with the session: the same object on each
  // call; none without a session or without a reliability setup.
  std::optional<std::shared_ptr<reliability::CoreReliability>> reliability() const;

  // The screens built with the core: the same object on each call; none
  // without screen ports.
  std::optional<std::shared_ptr<screens::content::HomeScreen>> home_screen() const;
  std::optional<std::shared_ptr<screens::content::AccountScreen>> account_screen() const;
  std::optional<std::shared_ptr<screens::ServiceScreen>> service_screen() const;
  std::optional<std::shared_ptr<screens::content::ProblemReportScreen>> problem_report_screen() const;
  std::optional<std::shared_ptr<screens::content::DictionaryScreen>> dictionary_screen() const;
  std::optional<std::shared_ptr<screens::content::SnippetsScreen>> snippets_screen() const;

  // Screens made on each call. When the core lacks what a screen needs the
  // answer is none, nothing is spawned and the ports go back to the shell
  // on return. The newest settings, scratch and templates screens are
  // remembered weakly, for the sign-out.
  // Needs a session: the new bar takes the session's screen slot.
  std::optional<std::shared_ptr<screens::BarScreen>> bar_screen(generated::BarScreenPorts ports);
  std::optional<std::shared_ptr<screens::setup::SetupScreen>> setup_screen(
      std::vector<features::setup::state::SetupStepKind> steps, generated::SetupScreenPorts ports);
  std::optional<std::shared_ptr<screens::ScratchScreen>> scratch_screen(std::shared_ptr<generated::ScratchSheet> sheet);
  // Needs a session, and an empty screen slot: a bar keeps its place.
  std::optional<std::shared_ptr<screens::keyboard::KeyboardScreen>> keyboard_screen(
      generated::KeyboardScreenPorts ports, features::generated::KeyboardFacts facts);
  std::optional<std::shared_ptr<screens::settings::SettingsScreen>> settings_screen(
      generated::SettingsPorts ports, std::optional<std::shared_ptr<generated::MicrophoneInputsScreen>> microphone,
      features::generated::SettingsPane selection);
  std::optional<std::shared_ptr<screens::content::TemplatesScreen>> templates_screen(
      std::shared_ptr<generated::AppChooser> chooser, std::shared_ptr<generated::AppNames> names);
  // For the settings window a changed choice reaches the session; for the
  // setup flow it does not.
  std::optional<std::shared_ptr<generated::MicrophoneInputsScreen>> microphone_inputs_screen(
      features::generated::MicrophoneInputsHost host, generated::MicrophoneInputsPorts ports);

  // Test support. A core without a test block answers NotTesting; one
  // without screen ports NoScreens, before the document is read; a document
  // the screen's driver refuses is Fixture. The drivers may call the shell's
  // formatter on the calling thread.
  std::expected<features::generated::ScreenCatalogue, features::generated::CatalogueError> testing_screen_catalogue(
      features::generated::ScreenName screen, std::vector<std::uint8_t> fixture) const;
  std::expected<std::vector<features::generated::ScreenVisibleEntry>, features::generated::CatalogueError>
  testing_screen_visible_catalogue(features::generated::ScreenName screen, std::vector<std::uint8_t> fixture) const;
  // Needs only the test block.
  std::expected<features::generated::ScreenVisibleEntry, features::generated::CatalogueError>
  testing_microphone_visible(std::string id, features::generated::MicrophoneInputsState state) const;

  // For tests and the parts built beside the core.
  const std::shared_ptr<async::CoreRuntime>& runtime() const noexcept { return runtime_; }
  const std::shared_ptr<client::diagnostics::RecentDiagnostics>& diagnostics() const noexcept { return diagnostics_; }
  const std::optional<ClientParts>& client_parts() const noexcept { return client_; }
  bool is_test_core() const noexcept { return test_; }
  bool has_session() const noexcept { return session_ != nullptr; }
  bool has_screens() const noexcept { return screens_ != nullptr; }

  struct Screens;

 private:
  struct Held;
  // The screen parts the catalogue lends its drivers: none for a core made
  // without screen ports.
  const screens::ScreenParts* catalogue_parts() const;

  Core(std::shared_ptr<async::CoreRuntime> runtime, std::shared_ptr<client::diagnostics::RecentDiagnostics> diagnostics,
       std::optional<ClientParts> client, std::shared_ptr<screens::BarSlot> bar, std::shared_ptr<SessionParts> session,
       std::unique_ptr<Screens> screens, std::unique_ptr<Held> held, bool test);
  // Hands the screen parts the weak reference to this core, once.
  static std::shared_ptr<Core> registered(std::shared_ptr<Core> core);

  // The members are released in reverse order: the shell's ports and the
  // client parts before the runtime.
  std::shared_ptr<async::CoreRuntime> runtime_;
  std::shared_ptr<client::diagnostics::RecentDiagnostics> diagnostics_;
  std::optional<ClientParts> client_;
  // The session's route to the bar or keyboard screen; empty until one is
  // spawned.
  std::shared_ptr<screens::BarSlot> bar_;
  // Present with client parts and session ports.
  std::shared_ptr<SessionParts> session_;
  // Present with screen ports. Released before the session, whose events
  // they no longer hear then.
  std::unique_ptr<Screens> screens_;
  std::unique_ptr<Held> held_;
  const bool test_;
  // True while the shell's hold key is started and not stopped.
  std::atomic<bool> trigger_started_{false};
};

// The shell has let go of its last handle to the core. The runtime stops,
// and the call waits until every one of its threads has ended, so that
// whatever the core held of the shell (its ports, the objects its tasks
// kept) has been released when the free returns. On one of the core's own
// threads, or inside another boundary call on this thread, waiting would
// wait for the caller itself or for what its frame holds: the wait is then
// handed to the boundary's process runtime, which the process's exit waits
// for. The threads must not be waiting for the calling thread in turn: the
// shell's main thread lets go with its queue still served.
void released_by_shell(std::shared_ptr<Core> core) noexcept;

}  // namespace velunor::ffi::core
