// A core's life after construction: start, shutdown, the questions the
// shell asks of it and the phone keyboard's key.
#include <utility>

#include "core/core_screens.hpp"
#include "core/waiting_runtime.hpp"
#include "velunor/async/abort_on_drop.hpp"
#include "velunor/async/timeout.hpp"
#include "velunor/ffi/core/core.hpp"
#include "velunor/ffi/ports/keyboard_key_bridge.hpp"
#include "velunor/ffi/screens/bar/bar_slot.hpp"

namespace velunor::ffi::core {

namespace {

namespace asio = boost::asio;
using client::error::ClientError;
using session::generated::KeyboardKeyRegistrationError;
template <typename T>
using KeyResult = std::expected<T, KeyboardKeyRegistrationError>;

asio::awaitable<void> start_policy(std::shared_ptr<ports::IdentityBridge> identity,
                                   client::policy::ApplicationPolicyState state, std::uint64_t epoch) {
  // A reply the shell drops unanswered reads as signed out.
  auto asking = identity->state();
  const auto answer = co_await std::move(asking);
  if (answer != client::signer::IdentityState::signedIn) co_return;
  auto starting = state.start(epoch);
  co_await std::move(starting);
}

template <typename T>
asio::awaitable<T> ready(T value) {
  co_return value;
}

// Waits until the stopped watch is true or its sender is gone.
asio::awaitable<void> until_stopped(async::watch::Receiver<bool> receiver) {
  while (!receiver.borrow_and_update()) {
    auto changing = receiver.changed();
    if (!(co_await std::move(changing))) co_return;
  }
}

KeyboardKeyRegistrationError unavailable() { return {KeyboardKeyRegistrationError::Unavailable{}}; }

// The local failure signing is the key's; every other failure the client's.
KeyboardKeyRegistrationError registration_error(ClientError failure) {
  if (failure == ClientError::local(client::error::LocalFailure::signing)) {
    return {KeyboardKeyRegistrationError::Key{}};
  }
  return {KeyboardKeyRegistrationError::Client{std::move(failure)}};
}

// Runs `task` on the core's runtime and waits for it here: a task the
// runtime aborted, or one dropped with the future, is Cancelled.
template <typename T>
asio::awaitable<KeyResult<T>> keyboard_call(async::RuntimeHandle runtime,
                                            asio::awaitable<std::expected<T, ClientError>> task) {
  auto joined = async::spawn_abort_on_drop(runtime, std::move(task)).join();
  auto outcome = co_await std::move(joined);
  if (!outcome) co_return std::unexpected(registration_error(std::move(outcome.error())));
  if constexpr (std::is_void_v<T>) {
    co_return KeyResult<void>();
  } else {
    co_return std::move(*outcome);
  }
}

asio::awaitable<std::expected<std::string, ClientError>> register_key(client::control::ControlClient control,
                                                                      std::shared_ptr<ports::KeyboardKeyBridge> key) {
  auto registering = control.register_keyboard_key(std::move(key));
  co_return co_await std::move(registering);
}

asio::awaitable<std::expected<void, ClientError>> revoke_key(client::control::ControlClient control) {
  auto revoking = control.revoke_keyboard_key();
  co_return co_await std::move(revoking);
}

asio::awaitable<std::expected<bool, ClientError>> read_enrolled(client::credentials::DeviceCredentials credentials) {
  auto reading = credentials.recorded_device_id();
  auto recorded = co_await std::move(reading);
  co_return recorded && recorded->has_value();
}

asio::awaitable<bool> enrolled_on(async::RuntimeHandle runtime, client::credentials::DeviceCredentials credentials) {
  auto joined = async::spawn_abort_on_drop(runtime, read_enrolled(std::move(credentials))).join();
  auto outcome = co_await std::move(joined);
  co_return outcome&&* outcome;
}

}  // namespace

// Run on the core's own runtime, which stops once it has ended: the
// dictation session first, each step bounded by its own limit. What the
// sequence held goes with its frame.
asio::awaitable<void> SessionParts::shutdown_sequence(session::VelunorSession session,
                                                      std::shared_ptr<const screens::BarSlot> bar,
                                                      std::shared_ptr<reliability::CoreReliability> diagnostics,
                                                      std::shared_ptr<async::ClientClock> clock) {
  auto session_down = shutdown(std::move(session), clock);
  co_await std::move(session_down);
  // The bar shows what the session told it last; without one there is
  // nothing to wait for.
  if (auto link = bar ? bar->link() : std::nullopt) {
    constexpr auto kDrainLimit = async::Duration::from_millis(500);
    auto drained = async::timeout(*clock, kDrainLimit, link->drained());
    (void)co_await std::move(drained);
  }
  // Without reliability diagnostics there is nothing to flush.
  if (diagnostics) {
    auto flushed = reliability::CoreReliability::flushed_at_shutdown(std::move(diagnostics));
    co_await std::move(flushed);
  }
}

asio::awaitable<void> SessionParts::shutdown(session::VelunorSession session,
                                             std::shared_ptr<async::ClientClock> clock) {
  constexpr auto kSessionLimit = async::Duration::from_seconds(2);
  auto confirmed = async::timeout(*clock, kSessionLimit, session.shutdown_and_wait());
  (void)co_await std::move(confirmed);
}

void Core::start() {
  if (runtime_->is_stopping()) return;
  if (session_ && !trigger_started_.exchange(true)) {
    session_->trigger->start(std::make_shared<session::VelunorSession>(session_->session));
  }
  if (!client_) return;
  const auto epoch = client_->policy_access->epoch();
  // Detached: the task ends with the runtime at the latest.
  (void)runtime_->handle().spawn(start_policy(client_->identity, client_->policy_state, epoch));
}

void Core::shutdown() {
  if (!session_) {
    runtime_->shutdown();
    return;
  }
  if (trigger_started_.exchange(false)) session_->trigger->stop();
  // A shutdown already under way drops this sequence unrun.
  runtime_->shutdown_after(
      SessionParts::shutdown_sequence(session_->session, bar_, session_->reliability, client_->clock));
}

void released_by_shell(std::shared_ptr<Core> core) noexcept {
  const auto runtime = core->runtime();
  runtime->shutdown();
  // What only the shell's handle kept goes here; what the tasks kept goes as
  // the aborted tasks end.
  core.reset();
  if (current_entry().empty() && runtime->shutdown_and_join()) return;
  (void)waiting_runtime().spawn_blocking([runtime] { (void)runtime->shutdown_and_join(); });
}

AsyncWork<void> Core::shutdown_completed() {
  shutdown();
  return {waiting_runtime(), until_stopped(runtime_->stopped())};
}

AsyncWork<bool> Core::device_enrolled() {
  if (!client_ || runtime_->is_stopping()) return {waiting_runtime(), ready(false)};
  return {waiting_runtime(), enrolled_on(runtime_->handle(), client_->credentials)};
}

void Core::local_preferences_changed(features::generated::LocalPreferencesSnapshot snapshot) {
  if (!screens_) return;
  std::optional<std::string_view> stored;
  if (snapshot.hold_to_talk_key) stored = *snapshot.hold_to_talk_key;
  (void)screens_->parts.context->local_preferences_changed(features::context::LocalPreferences::from_stored(stored));
}

void Core::locale_changed() {
  if (screens_) screens_->parts.context->locale_changed();
}

void Core::end_reliability() {
  if (session_ && session_->reliability) session_->reliability->account_reset();
}

AsyncWork<KeyResult<std::string>> Core::register_keyboard_key(std::shared_ptr<generated::KeyboardKeySigner> signer) {
  if (!client_) return {waiting_runtime(), ready(KeyResult<std::string>(std::unexpected(unavailable())))};
  if (runtime_->is_stopping()) {
    return {waiting_runtime(),
            ready(KeyResult<std::string>(std::unexpected(registration_error(ClientError::cancelled()))))};
  }
  auto key = std::make_shared<ports::KeyboardKeyBridge>(std::move(signer));
  return {waiting_runtime(), keyboard_call(runtime_->handle(), register_key(client_->control, std::move(key)))};
}

AsyncWork<KeyResult<void>> Core::revoke_keyboard_key() {
  if (!client_) return {waiting_runtime(), ready(KeyResult<void>(std::unexpected(unavailable())))};
  if (runtime_->is_stopping()) {
    return {waiting_runtime(), ready(KeyResult<void>(std::unexpected(registration_error(ClientError::cancelled()))))};
  }
  return {waiting_runtime(), keyboard_call(runtime_->handle(), revoke_key(client_->control))};
}

}  // namespace velunor::ffi::core
