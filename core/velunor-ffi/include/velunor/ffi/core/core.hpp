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
#include "velunor/ffi/generated/core_config.hpp"
#include "velunor/ffi/generated/keyboard_ports.hpp"
#include "velunor/ffi/harness/test_objects.hpp"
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
// once the core's runtime has stopped.
class Core : public std::enable_shared_from_this<Core> {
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
  // Clears the recent diagnostics.
  void signed_out();
  // With signed_out, clears the recent diagnostics.
  void registration_changed(bool signed_out);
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

  // Test support. A core without a test block answers NotTesting; one
  // without screen ports NoScreens, before the document is read; a document
  // the screen's driver refuses is Fixture. The drivers may call the shell's
  // formatter on the calling thread.
  std::expected<features::generated::ScreenCatalogue, features::generated::CatalogueError> testing_screen_catalogue(
      features::generated::ScreenName screen, std::vector<std::uint8_t> fixture) const;
  std::expected<std::vector<features::generated::ScreenVisibleEntry>, features::generated::CatalogueError>
  testing_screen_visible_catalogue(features::generated::ScreenName screen, std::vector<std::uint8_t> fixture) const;
  // Needs only the test block.
  std::expected<features::generated::ScreenVisibleEntry, features::generated::CatalogueError> testing_microphone_visible(
      std::string id, features::generated::MicrophoneInputsState state) const;

  // For tests and the parts built beside the core.
  const std::shared_ptr<async::CoreRuntime>& runtime() const noexcept { return runtime_; }
  const std::shared_ptr<client::diagnostics::RecentDiagnostics>& diagnostics() const noexcept { return diagnostics_; }
  const std::optional<ClientParts>& client_parts() const noexcept { return client_; }
  bool is_test_core() const noexcept { return test_; }
  bool has_session() const noexcept { return session_ != nullptr; }

 private:
  struct Held;
  // The screen parts the catalogue lends its drivers: none unless this is
  // a test core with screen ports.
  std::optional<screens::ScreenParts> catalogue_parts() const;

  Core(std::shared_ptr<async::CoreRuntime> runtime, std::shared_ptr<client::diagnostics::RecentDiagnostics> diagnostics,
       std::optional<ClientParts> client, std::shared_ptr<SessionParts> session, std::unique_ptr<Held> held, bool test);

  // The members are released in reverse order: the shell's ports and the
  // client parts before the runtime.
  std::shared_ptr<async::CoreRuntime> runtime_;
  std::shared_ptr<client::diagnostics::RecentDiagnostics> diagnostics_;
  std::optional<ClientParts> client_;
  // Present with client parts and session ports.
  std::shared_ptr<SessionParts> session_;
  std::unique_ptr<Held> held_;
  const bool test_;
  // True while the shell's hold key is started and not stopped.
  std::atomic<bool> trigger_started_{false};
};

}  // namespace velunor::ffi::core
