#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "velunor/audio/microphone/permission.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/snapshots/bootstrap_snapshot.hpp"
#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/generated/setup_screen.hpp"
#include "velunor/features/settings/ports.hpp"
#include "velunor/features/settings/readings/field_reading.hpp"
#include "velunor/features/setup/device_answers.hpp"
#include "velunor/features/setup/email.hpp"
#include "velunor/protocol/generated/preference_values.hpp"

// The setup screen's reach into the machine and the server. The setup model
// never calls these: its host runs its effects through them and sends every
// answer back as an input.
namespace velunor::features::setup {

// The account's nearby-text setting, which the privacy step shows and
// changes. A change names the revision it was made against.
class ContextPreference {
 public:
  using Result = std::expected<settings::readings::ContextReading, client::error::ClientError>;

  ContextPreference() = default;
  ContextPreference(const ContextPreference&) = delete;
  ContextPreference& operator=(const ContextPreference&) = delete;
  virtual ~ContextPreference() = default;

  virtual boost::asio::awaitable<Result> read(bool rediscover) const = 0;
  virtual boost::asio::awaitable<Result> update(bool enabled, std::int64_t revision) const = 0;
};

// The account's profession, which the profession step asks for.
class ProfessionPreference {
 public:
  using Result = std::expected<settings::readings::ProfessionReading, client::error::ClientError>;

  ProfessionPreference() = default;
  ProfessionPreference(const ProfessionPreference&) = delete;
  ProfessionPreference& operator=(const ProfessionPreference&) = delete;
  virtual ~ProfessionPreference() = default;

  virtual boost::asio::awaitable<Result> read() const = 0;
  virtual boost::asio::awaitable<Result> update(protocol::generated::Profession profession,
                                                std::int64_t revision) const = 0;
};

// The identity provider as the sign-in page uses it.
class SignInProvider {
 public:
  enum class State : std::uint8_t { signedIn, signedOut };
  // Which social sign-ins the provider offers.
  struct SocialOffer {
    bool google = false;
    bool apple = false;
    friend bool operator==(const SocialOffer&, const SocialOffer&) = default;
  };
  using Done = std::expected<void, client::error::IdentityFailure>;

  virtual ~SignInProvider() = default;

  virtual boost::asio::awaitable<State> state() const = 0;
  virtual boost::asio::awaitable<SocialOffer> social() const = 0;
  virtual boost::asio::awaitable<Done> sign_in(generated::BrowserRoute route) const = 0;
  // The attempt is handed back unchanged to verify or resend the code.
  virtual boost::asio::awaitable<std::expected<email::EmailAttempt, client::error::IdentityFailure>> start_email_code(
      std::string address) const = 0;
  virtual boost::asio::awaitable<Done> verify_email_code(email::EmailAttempt attempt, std::string code) const = 0;
  virtual boost::asio::awaitable<Done> resend_email_code(email::EmailAttempt attempt) const = 0;
};

class SessionEnd {
 public:
  virtual ~SessionEnd() = default;
  virtual boost::asio::awaitable<std::expected<void, client::error::ClientError>> sign_out() const = 0;
};

// The device's own setup values, kept with its preferences.
class SetupLocal {
 public:
  virtual ~SetupLocal() = default;
  virtual generated::SetupLocalValues read() = 0;
  virtual void write(const generated::SetupLocalChange& change) = 0;
};

class SetupSignals {
 public:
  virtual ~SetupSignals() = default;
  virtual void signal(generated::SetupSignal signal) = 0;
};

using settings::KeyboardReadings;
using settings::MicrophoneRows;
using settings::PlatformSettings;
using settings::ReliabilitySwitch;

// Whether this device is enrolled with the account, and adding it; present
// only when the core has a server client.
class DeviceGate {
 public:
  virtual ~DeviceGate() = default;
  // With `refresh`, what is known of the server's contract is read afresh.
  virtual boost::asio::awaitable<DeviceCheckAnswer> check(bool refresh) const = 0;
  // With `ensure`, an enrolment refused as stale starts over once with a
  // new key.
  virtual boost::asio::awaitable<DeviceApprovalAnswer> approve(bool ensure,
                                                               std::optional<generated::ThisDevice> device) const = 0;
};

class SetupHotkey {
 public:
  virtual ~SetupHotkey() = default;
  virtual void session_changed(bool active) = 0;
  virtual void pause(bool paused) = 0;
  virtual void refresh() = 0;
  virtual void retry() = 0;
};

// Told whether the selected key is held while the shortcut page listens.
class HeldListener {
 public:
  virtual ~HeldListener() = default;
  virtual void held(bool held) const = 0;
};

// Told when the application becomes active again.
class ActivationListener {
 public:
  virtual ~ActivationListener() = default;
  virtual void activated() const = 0;
};

// The shell's key monitor while the shortcut page is shown, and the
// key-recording sheet it opens.
class SetupKeys {
 public:
  virtual ~SetupKeys() = default;
  virtual void start(std::shared_ptr<const HeldListener> listener) = 0;
  virtual void select(context::HoldKey key) = 0;
  virtual void stop() = 0;
  virtual void listen(std::shared_ptr<const settings::KeySink> sink) = 0;
  virtual void finished(std::optional<context::HoldKey> key) = 0;
};

class TrustPrompt {
 public:
  virtual ~TrustPrompt() = default;
  // Whether the system's prompt was shown.
  virtual bool request() = 0;
  virtual void observe_activations(std::shared_ptr<const ActivationListener> listener) = 0;
  virtual void stop_activations() = 0;
};

class MicrophoneRequest {
 public:
  virtual ~MicrophoneRequest() = default;
  // The authorisation after the system's prompt.
  virtual boost::asio::awaitable<audio::microphone::MicrophoneAuthorization> request() const = 0;
};

// Hands an approved account's bootstrap to the account screen.
class AccountAdoption {
 public:
  virtual ~AccountAdoption() = default;
  virtual void adopt(client::snapshots::BootstrapSnapshot bootstrap) = 0;
};

}  // namespace velunor::features::setup
