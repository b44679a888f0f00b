#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "velunor/features/setup/ports.hpp"
#include "velunor/features/testing/content_ports.hpp"
#include "velunor/features/testing/settings_ports.hpp"
#include "velunor/session/session/session_practice.hpp"

// The setup screen's services as its host's tests use them: the calls land
// in the shared log with their thread; the asynchronous ones answer at once,
// when the test says, or never.
namespace velunor::features::testing {

class ScriptedSignIn final : public setup::SignInProvider {
 public:
  explicit ScriptedSignIn(SharedLog log) : log_(std::move(log)) {}
  boost::asio::awaitable<State> state() const override {
    log_->add("SignInProvider::state");
    co_return (co_await states.call()).value_or(State::signedOut);
  }
  boost::asio::awaitable<SocialOffer> social() const override {
    log_->add("SignInProvider::social");
    co_return (co_await offers.call()).value_or(SocialOffer{});
  }
  boost::asio::awaitable<Done> sign_in(generated::BrowserRoute) const override {
    log_->add("SignInProvider::sign_in");
    co_return (co_await signs_in.call()).value_or(Done{});
  }
  boost::asio::awaitable<std::expected<setup::email::EmailAttempt, client::error::IdentityFailure>> start_email_code(
      std::string address) const override {
    log_->add("SignInProvider::start_email_code");
    addresses.add(std::move(address));
    auto attempt = co_await attempts.call();
    if (!attempt) co_return std::unexpected(client::error::IdentityFailure::cancelled);
    co_return std::move(*attempt);
  }
  boost::asio::awaitable<Done> verify_email_code(setup::email::EmailAttempt, std::string code) const override {
    log_->add("SignInProvider::verify_email_code");
    codes.add(std::move(code));
    co_return (co_await verifies.call()).value_or(Done{});
  }
  boost::asio::awaitable<Done> resend_email_code(setup::email::EmailAttempt) const override {
    log_->add("SignInProvider::resend_email_code");
    co_return (co_await resends.call()).value_or(Done{});
  }

  mutable HeldCalls<State> states;
  mutable HeldCalls<SocialOffer> offers;
  mutable HeldCalls<Done> signs_in;
  mutable HeldCalls<setup::email::EmailAttempt> attempts;
  mutable HeldCalls<Done> verifies;
  mutable HeldCalls<Done> resends;
  mutable Recorded<std::string> addresses;
  mutable Recorded<std::string> codes;

 private:
  SharedLog log_;
};

class ScriptedSessionEnd final : public setup::SessionEnd {
 public:
  explicit ScriptedSessionEnd(SharedLog log) : log_(std::move(log)) {}
  boost::asio::awaitable<std::expected<void, client::error::ClientError>> sign_out() const override {
    log_->add("SessionEnd::sign_out");
    co_return std::expected<void, client::error::ClientError>{};
  }

 private:
  SharedLog log_;
};

// The device's setup values in memory; writes change them.
class MemorySetupLocal final : public setup::SetupLocal {
 public:
  MemorySetupLocal(SharedLog log, generated::SetupLocalValues values)
      : log_(std::move(log)), values_(std::move(values)) {}
  generated::SetupLocalValues read() override {
    log_->add("SetupLocal::read");
    std::lock_guard lock(mutex_);
    return values_;
  }
  void write(const generated::SetupLocalChange& change) override {
    using C = generated::SetupLocalChange;
    {
      std::lock_guard lock(mutex_);
      if (const auto* key = std::get_if<C::holdKey>(&change.value)) {
        values_.hold_key = key->key;
        values_.hold_keys = {key->key};
      } else if (std::holds_alternative<C::setupCompleted>(change.value)) {
        values_.setup_completed = true;
      } else if (std::holds_alternative<C::privacySeen>(change.value)) {
        values_.privacy_seen = true;
      } else if (const auto* first = std::get_if<C::firstDictation>(&change.value)) {
        values_.first_dictation = first->value;
      }
    }
    writes.add(change);
    log_->add("SetupLocal::write");
  }
  void set(generated::SetupLocalValues values) {
    std::lock_guard lock(mutex_);
    values_ = std::move(values);
  }
  Recorded<generated::SetupLocalChange> writes;

 private:
  SharedLog log_;
  std::mutex mutex_;
  generated::SetupLocalValues values_;
};

class LoggedSetupSignals final : public setup::SetupSignals {
 public:
  explicit LoggedSetupSignals(SharedLog log) : log_(std::move(log)) {}
  void signal(generated::SetupSignal signal) override {
    signals.add(signal);
    log_->add("SetupSignals::signal");
  }
  Recorded<generated::SetupSignal> signals;

 private:
  SharedLog log_;
};

// Each check and approval waits for the test's answer unless told to answer
// at once.
class ScriptedDeviceGate final : public setup::DeviceGate {
 public:
  explicit ScriptedDeviceGate(SharedLog log) : log_(std::move(log)) {}
  boost::asio::awaitable<setup::DeviceCheckAnswer> check(bool) const override {
    log_->add("DeviceGate::check");
    auto answer = co_await checks.call();
    if (!answer) co_return std::unexpected(client::error::ClientError::cancelled());
    co_return std::move(*answer);
  }
  boost::asio::awaitable<setup::DeviceApprovalAnswer> approve(bool,
                                                              std::optional<generated::ThisDevice>) const override {
    log_->add("DeviceGate::approve");
    auto answer = co_await approvals.call();
    if (!answer) co_return std::unexpected(client::error::ClientError::cancelled());
    co_return std::move(*answer);
  }
  mutable HeldCalls<setup::DeviceCheckAnswer> checks;
  mutable HeldCalls<setup::DeviceApprovalAnswer> approvals;

 private:
  SharedLog log_;
};

class LoggedSetupHotkey final : public setup::SetupHotkey {
 public:
  explicit LoggedSetupHotkey(SharedLog log) : log_(std::move(log)) {}
  void session_changed(bool active) override {
    log_->add(active ? "SetupHotkey::session(true)" : "SetupHotkey::session(false)");
  }
  void pause(bool paused) override { log_->add(paused ? "SetupHotkey::pause(true)" : "SetupHotkey::pause(false)"); }
  void refresh() override { log_->add("SetupHotkey::refresh"); }
  void retry() override { log_->add("SetupHotkey::retry"); }

 private:
  SharedLog log_;
};

// The account's profession: reads and writes wait for the test's answer
// unless told to answer at once.
class HeldProfession final : public setup::ProfessionPreference {
 public:
  explicit HeldProfession(SharedLog log) : log_(std::move(log)) {}
  boost::asio::awaitable<Result> read() const override {
    log_->add("ProfessionPreference::read");
    auto answer = co_await reads.call();
    if (!answer) co_return std::unexpected(client::error::ClientError::cancelled());
    co_return std::move(*answer);
  }
  boost::asio::awaitable<Result> update(protocol::generated::Profession, std::int64_t) const override {
    log_->add("ProfessionPreference::update");
    auto answer = co_await writes.call();
    if (!answer) co_return std::unexpected(client::error::ClientError::cancelled());
    co_return std::move(*answer);
  }
  mutable HeldCalls<Result> reads;
  mutable HeldCalls<Result> writes;

 private:
  SharedLog log_;
};

// Keeps the listener and the sinks it is handed; records the keys chosen.
class LoggedSetupKeys final : public setup::SetupKeys {
 public:
  explicit LoggedSetupKeys(SharedLog log) : log_(std::move(log)) {}
  void start(std::shared_ptr<const setup::HeldListener> listener) override {
    listeners.add(std::move(listener));
    log_->add("SetupKeys::start");
  }
  void select(context::HoldKey key) override {
    selected.add(key);
    log_->add("SetupKeys::select");
  }
  void stop() override { log_->add("SetupKeys::stop"); }
  void listen(std::shared_ptr<const settings::KeySink> sink) override {
    sinks.add(std::move(sink));
    log_->add("SetupKeys::listen");
  }
  void finished(std::optional<context::HoldKey> key) override {
    finishes.add(key);
    log_->add("SetupKeys::finished");
  }
  Recorded<std::shared_ptr<const setup::HeldListener>> listeners;
  Recorded<context::HoldKey> selected;
  Recorded<std::shared_ptr<const settings::KeySink>> sinks;
  Recorded<std::optional<context::HoldKey>> finishes;

 private:
  SharedLog log_;
};

// Keeps the report it is started with; `report` speaks for the session from
// a thread of its own.
class ThreadedPractice final : public session::PracticeDictation {
 public:
  explicit ThreadedPractice(SharedLog log) : log_(std::move(log)) {}
  void start(std::shared_ptr<session::practice::PracticeReport> report) override {
    {
      std::lock_guard lock(mutex_);
      report_ = std::move(report);
    }
    log_->add("PracticeDictation::start");
  }
  void stop() override { log_->add("PracticeDictation::stop"); }
  // False when no practice was started.
  bool report(session::practice::PracticeProgress progress) {
    std::shared_ptr<session::practice::PracticeReport> report;
    {
      std::lock_guard lock(mutex_);
      report = report_;
    }
    if (!report) return false;
    std::thread session([&] { report->progress(progress); });
    session.join();
    return true;
  }

 private:
  SharedLog log_;
  std::mutex mutex_;
  std::shared_ptr<session::practice::PracticeReport> report_;
};

// Shows the system's prompt or not, as told; keeps the activation listener
// so that `activate` can speak for the application.
class LoggedTrustPrompt final : public setup::TrustPrompt {
 public:
  LoggedTrustPrompt(SharedLog log, bool prompts) : log_(std::move(log)), prompts_(prompts) {}
  bool request() override {
    log_->add("TrustPrompt::request");
    return prompts_;
  }
  void observe_activations(std::shared_ptr<const setup::ActivationListener> listener) override {
    {
      std::lock_guard lock(mutex_);
      listener_ = std::move(listener);
    }
    log_->add("TrustPrompt::observe_activations");
  }
  void stop_activations() override {
    {
      std::lock_guard lock(mutex_);
      listener_.reset();
    }
    log_->add("TrustPrompt::stop_activations");
  }
  // False when no one observes.
  bool activate() const {
    std::shared_ptr<const setup::ActivationListener> listener;
    {
      std::lock_guard lock(mutex_);
      listener = listener_;
    }
    if (!listener) return false;
    listener->activated();
    return true;
  }

 private:
  SharedLog log_;
  const bool prompts_;
  mutable std::mutex mutex_;
  std::shared_ptr<const setup::ActivationListener> listener_;
};

// The system's microphone prompt: waits for the test's answer unless told
// to answer at once; no answer leaves it undetermined.
class HeldMicrophoneRequest final : public setup::MicrophoneRequest {
 public:
  explicit HeldMicrophoneRequest(SharedLog log) : log_(std::move(log)) {}
  boost::asio::awaitable<audio::microphone::MicrophoneAuthorization> request() const override {
    log_->add("MicrophoneRequest::request");
    co_return (co_await answers.call()).value_or(audio::microphone::MicrophoneAuthorization::NotDetermined);
  }
  mutable HeldCalls<audio::microphone::MicrophoneAuthorization> answers;

 private:
  SharedLog log_;
};

// The account's nearby-text setting: reads and writes wait for the test's
// answer unless told to answer at once; the values written are recorded.
class HeldContext final : public setup::ContextPreference {
 public:
  explicit HeldContext(SharedLog log) : log_(std::move(log)) {}
  boost::asio::awaitable<Result> read(bool) const override {
    log_->add("ContextPreference::read");
    auto answer = co_await reads.call();
    if (!answer) co_return std::unexpected(client::error::ClientError::cancelled());
    co_return std::move(*answer);
  }
  boost::asio::awaitable<Result> update(bool enabled, std::int64_t revision) const override {
    log_->add("ContextPreference::update");
    updates.add({enabled, revision});
    auto answer = co_await writes.call();
    if (!answer) co_return std::unexpected(client::error::ClientError::cancelled());
    co_return std::move(*answer);
  }
  struct Update {
    bool enabled;
    std::int64_t revision;
    friend bool operator==(const Update&, const Update&) = default;
  };
  mutable HeldCalls<Result> reads;
  mutable HeldCalls<Result> writes;
  mutable Recorded<Update> updates;

 private:
  SharedLog log_;
};

class LoggedAdoption final : public setup::AccountAdoption {
 public:
  explicit LoggedAdoption(SharedLog log) : log_(std::move(log)) {}
  void adopt(client::snapshots::BootstrapSnapshot bootstrap) override {
    adopted.add(std::move(bootstrap));
    log_->add("AccountAdoption::adopt");
  }
  Recorded<client::snapshots::BootstrapSnapshot> adopted;

 private:
  SharedLog log_;
};

}  // namespace velunor::features::testing
