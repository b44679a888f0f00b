// GCC 12 mistakes the coroutine frames' sized delete for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "velunor/client/policy/application_policy_state.hpp"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <array>
#include <limits>

#include "policy/application_policy_inner.hpp"
#include "velunor/async/identifiers.hpp"
#include "velunor/client/ports/os_random.hpp"

namespace velunor::client::policy {
namespace {

namespace asio = boost::asio;
using error::ClientError;
using error::LocalFailure;
using Inner = ApplicationPolicyState::Inner;

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

bool is_cancellation(const std::exception_ptr& fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const boost::system::system_error& error) {
    return error.code() == asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

asio::awaitable<Inner::StepEnd> run_step(std::shared_ptr<Inner> inner,
                                         std::optional<async::oneshot::Receiver<bool>> previous,
                                         async::oneshot::Sender<bool> done, std::uint64_t epoch, Inner::StepBody body) {
  // The sender closes the channel when this frame goes, however it ends,
  // which lets the next step start.
  const auto finished = std::move(done);
  if (previous) {
    (void)co_await previous->receive();
    previous.reset();
  }
  Inner::StepEnd end;
  try {
    end.failure = co_await body();
  } catch (...) {
    auto fault = std::current_exception();
    if (is_cancellation(fault)) throw;
    end.fault = std::move(fault);
  }
  if (end.fault) inner->fail_closed(epoch, true);
  co_return end;
}

}  // namespace

Step Step::from(ClientError error) {
  if (error.is<ClientError::Cancelled>()) return superseded();
  return failed(std::move(error));
}

std::ostream& operator<<(std::ostream& out, const Step& step) {
  switch (step.kind()) {
    case Step::Kind::Continue:
      return out << "Continue";
    case Step::Kind::Superseded:
      return out << "Superseded";
    case Step::Kind::Failed:
      return out << "Failed(" << *step.error() << ")";
  }
  return out;
}

ClientError invalid_input() { return ClientError::local(LocalFailure::invalidInput); }

bool same_identity(const identity::LocalDeviceIdentity& a, const identity::LocalDeviceIdentity& b) {
  return a.public_key == b.public_key && a.fingerprint == b.fingerprint && a.device_id == b.device_id;
}

async::JoinHandle<Inner::StepEnd> Inner::enqueue(std::uint64_t epoch, StepBody body) {
  auto [sender, receiver] = async::oneshot::channel<bool>();
  std::optional<async::oneshot::Receiver<bool>> previous;
  {
    const std::lock_guard lock(mutex);
    previous = std::exchange(state.tail, std::move(receiver));
  }
  return parts.runtime.spawn(
      run_step(shared_from_this(), std::move(previous), std::move(sender), epoch, std::move(body)));
}

asio::awaitable<std::optional<ClientError>> Inner::settle(async::JoinHandle<StepEnd> step, bool* dropped) {
  auto joined = co_await std::move(step).join();
  if (!joined) {
    // A step task dropped at runtime shutdown counts as done; one that threw
    // outside its body has nothing to continue.
    if (dropped != nullptr) *dropped = true;
    co_return std::nullopt;
  }
  if (joined->fault) std::rethrow_exception(joined->fault);
  co_return std::move(joined->failure);
}

Step Inner::current(std::uint64_t epoch) const {
  return parts.access->epoch() == epoch ? Step::go_on() : Step::superseded();
}

std::expected<void, ClientError> Inner::current_client(std::uint64_t epoch) const {
  if (parts.access->epoch() == epoch) return {};
  return std::unexpected(ClientError::cancelled());
}

Step Inner::authorized(const Authority& authority) { return authority() ? Step::go_on() : Step::superseded(); }

std::expected<std::string, ClientError> Inner::new_generation() const {
  std::array<std::uint8_t, 16> bytes{};
  const bool drawn = random ? random(bytes) : ports::OsRandom().fill(bytes).has_value();
  if (!drawn) return std::unexpected(invalid_input());
  return async::identifiers::uuid_v4_text(bytes);
}

bool Inner::fresh(const cache::ApplicationPolicyRecord& record) const {
  const std::int64_t now = parts.clock->epoch_milliseconds();
  return record.stored_at_ms <= saturating_add(now, ApplicationPolicyAccess::View::kOpensBeforeAnchorMs) &&
         saturating_sub(now, record.stored_at_ms) < ApplicationPolicyAccess::View::kClosesAfterAnchorMs;
}

void Inner::publish(const cache::ApplicationPolicyRecord* record, std::uint64_t epoch) {
  if (parts.access->epoch() != epoch) return;
  const bool restrictive = with_state([](State& s) { return s.restrictive; });
  if (record == nullptr) {
    parts.access->publish(ApplicationPolicyAccess::View::make(std::nullopt, epoch, restrictive, std::nullopt, {}),
                          epoch);
    return;
  }
  parts.access->publish(ApplicationPolicyAccess::View::make(record->scope_hash, epoch, restrictive,
                                                            record->stored_at_ms, record->cumulative),
                        epoch);
}

void Inner::publish_closed(std::uint64_t epoch) {
  parts.access->publish(ApplicationPolicyAccess::View::make(std::nullopt, epoch, true, std::nullopt, {}), epoch);
}

void Inner::fail_closed(std::uint64_t epoch, bool restrictive) {
  if (parts.access->epoch() != epoch) return;
  auto scope = with_state([&](State& s) {
    if (restrictive) s.restrictive = true;
    s.closed = true;
    return s.record ? std::optional<std::string>(s.record->scope_hash) : std::nullopt;
  });
  parts.access->publish(ApplicationPolicyAccess::View::make(std::move(scope), epoch, true, std::nullopt, {}), epoch);
}

ApplicationPolicyState ApplicationPolicyState::make(Parts parts) {
  return ApplicationPolicyState(std::make_shared<Inner>(std::move(parts)));
}

asio::awaitable<void> ApplicationPolicyState::start(std::optional<std::uint64_t> epoch) const {
  const std::uint64_t step_epoch = epoch ? *epoch : inner_->parts.access->epoch();
  if (inner_->with_state([](Inner::State& s) { return s.reset_pending.has_value(); })) co_return;
  if (inner_->parts.access->epoch() != step_epoch) co_return;
  auto step =
      inner_->enqueue(step_epoch, [inner = inner_, step_epoch]() -> asio::awaitable<std::optional<ClientError>> {
        auto restoring = inner->restore(step_epoch);
        co_await std::move(restoring);
        co_return std::nullopt;
      });
  auto settling = Inner::settle(std::move(step));
  (void)co_await std::move(settling);
}

asio::awaitable<void> ApplicationPolicyState::accept_authorized(
    protocol::generated::UserId user, std::optional<protocol::generated::ApplicationPolicy> policy,
    Authority authority) const {
  if (inner_->with_state([](Inner::State& s) { return s.reset_pending.has_value(); })) co_return;
  const std::uint64_t epoch = inner_->parts.access->epoch();
  auto step = inner_->enqueue(epoch,
                              [inner = inner_, epoch, user = std::move(user), policy = std::move(policy),
                               authority = std::move(authority)]() -> asio::awaitable<std::optional<ClientError>> {
                                auto accepting = inner->accept(epoch, user, policy, authority);
                                co_await std::move(accepting);
                                co_return std::nullopt;
                              });
  auto settling = Inner::settle(std::move(step));
  (void)co_await std::move(settling);
}

asio::awaitable<std::optional<ClientError>> ApplicationPolicyState::reset(Teardown teardown,
                                                                          bool retain_witness) const {
  const std::uint64_t epoch = inner_->parts.access->invalidate();
  inner_->with_state([&](Inner::State& s) { s.reset_pending = epoch; });
  inner_->publish_closed(epoch);
  auto step = inner_->enqueue(epoch,
                              [inner = inner_, epoch, teardown = std::move(teardown),
                               retain_witness]() -> asio::awaitable<std::optional<ClientError>> {
                                auto resetting = inner->perform_reset(epoch, teardown, retain_witness);
                                auto failure = co_await std::move(resetting);
                                co_return failure;
                              });
  bool dropped = false;
  auto settling = Inner::settle(std::move(step), &dropped);
  auto failure = co_await std::move(settling);
  if (dropped) co_return ClientError::cancelled();
  co_return failure;
}

asio::awaitable<std::optional<ClientError>> Inner::perform_reset(std::uint64_t epoch, Teardown teardown,
                                                                 bool retain_witness) {
  std::optional<ClientError> first;
  const auto remember = [&first](ClientError failure) {
    if (!first) first = std::move(failure);
  };
  auto checkpointing = checkpoint_for_reset(epoch);
  auto checkpoint = co_await std::move(checkpointing);
  if (checkpoint.failure) remember(std::move(*checkpoint.failure));

  auto erasing = parts.cache.erase_policy_checked();
  auto erased = co_await std::move(erasing);
  if (!erased) {
    remember(std::move(erased.error()));
  } else if (!current_client(epoch)) {
    remember(ClientError::cancelled());
  }

  auto tearing_down = teardown();
  auto torn_down = co_await std::move(tearing_down);
  if (!torn_down) remember(std::move(torn_down.error()));
  if (!current_client(epoch)) remember(ClientError::cancelled());

  if (!first && retain_witness && checkpoint.witness) {
    auto writing = inactive_checkpoint(checkpoint.witness, epoch);
    auto inactive = co_await std::move(writing);
    if (inactive) {
      checkpoint.witness = std::move(*inactive);
    } else {
      remember(std::move(inactive.error()));
    }
  }

  if (current_client(epoch)) {
    with_state([&](State& s) {
      s.known_witness = retain_witness ? checkpoint.witness : std::nullopt;
      s.record.reset();
      s.adopted_policy.reset();
      s.restrictive = first.has_value();
      s.closed = first.has_value();
      if (!first || !retain_witness) {
        s.identity.reset();
        s.restored = false;
      }
    });
  } else {
    remember(ClientError::cancelled());
  }
  with_state([&](State& s) {
    if (s.reset_pending == epoch) s.reset_pending.reset();
  });
  co_return first;
}

}  // namespace velunor::client::policy
