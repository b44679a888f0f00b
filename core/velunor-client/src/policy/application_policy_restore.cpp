// GCC 12 mistakes the coroutine frames' sized delete for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <map>
#include <set>

#include "policy/application_policy_inner.hpp"
#include "velunor/protocol/bundled/application_policy.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/views/application.hpp"

namespace velunor::client::policy {

namespace asio = boost::asio;
using error::ClientError;
using error::LocalFailure;
using identity::ApplicationPolicyWitness;
using identity::WitnessState;
using Inner = ApplicationPolicyState::Inner;
using View = ApplicationPolicyAccess::View;
namespace json = protocol::json;

namespace {

bool active(const std::optional<ApplicationPolicyWitness>& witness) {
  return witness && witness->state() != WitnessState::inactive;
}

bool locked_key(const ClientError& error) {
  const auto* local = error.as<ClientError::Local>();
  return local != nullptr &&
         (local->failure == LocalFailure::deviceKeyLocked || local->failure == LocalFailure::deviceKeyUnavailable);
}

}  // namespace

std::expected<ApplicationPolicyWitness, ClientError> witness(std::string generation, WitnessState state,
                                                             std::optional<std::string> scope_hash,
                                                             std::optional<std::string> record_hash) {
  auto made =
      ApplicationPolicyWitness::make(std::move(generation), state, std::move(scope_hash), std::move(record_hash));
  if (!made) return std::unexpected(invalid_input());
  return std::move(*made);
}

std::expected<bool, ClientError> adds_to_bundled_floor(
    const std::vector<protocol::generated::ApplicationDenial>& denials) {
  using Operation = protocol::generated::ApplicationPolicyOperation;
  auto floor = protocol::bundled::BundledApplicationPolicy::denials();
  if (!floor) return std::unexpected(invalid_input());
  std::map<std::string, std::set<Operation::Case>> table;
  for (const auto& denial : *floor) {
    std::set<Operation::Case> operations;
    for (const auto operation : denial.operations()) operations.insert(operation.value());
    if (!table.emplace(protocol::views::application::comparison_key(denial.application()), std::move(operations))
             .second) {
      return std::unexpected(invalid_input());
    }
  }
  for (const auto& denial : denials) {
    if (denial.operations().empty()) continue;
    const auto entry = table.find(protocol::views::application::comparison_key(denial.application()));
    if (entry == table.end()) return true;
    for (const auto operation : denial.operations()) {
      if (!entry->second.contains(operation.value())) return true;
    }
  }
  return false;
}

std::string Inner::scope_hash(const protocol::generated::UserId& user, const identity::LocalDeviceIdentity& identity,
                              std::string_view generation) const {
  json::JsonArray scope;
  scope.push_back(json::JsonValue::string(kScopeLabel));
  scope.push_back(json::JsonValue::string(parts.origin.http_origin()));
  scope.push_back(user.canonical_json());
  scope.push_back(identity.device_id ? identity.device_id->canonical_json() : json::JsonValue::null());
  scope.push_back(identity.fingerprint.canonical_json());
  scope.push_back(parts.metadata.platform().canonical_json());
  scope.push_back(json::JsonValue::string(generation));
  return cache::policy_digest(json::canonical::serialize(json::JsonValue::array(std::move(scope))));
}

asio::awaitable<void> Inner::restore(std::uint64_t epoch) {
  const bool begins = with_state([&](State& s) {
    // The access's lock is taken inside this one, never the other way round.
    if (s.restored || parts.access->epoch() != epoch) return false;
    s.restored = true;
    return true;
  });
  if (!begins) co_return;
  auto restoring_step = restoring(epoch);
  const Step outcome = co_await std::move(restoring_step);
  switch (outcome.kind()) {
    case Step::Kind::Continue:
      break;
    case Step::Kind::Superseded:
      with_state([](State& s) { s.restored = false; });
      break;
    case Step::Kind::Failed:
      if (locked_key(*outcome.error())) {
        with_state([](State& s) { s.restored = false; });
        fail_closed(epoch, false);
      } else {
        fail_closed(epoch, true);
      }
      break;
  }
  if (parts.access->epoch() != epoch) with_state([](State& s) { s.restored = false; });
}

asio::awaitable<Step> Inner::restoring(std::uint64_t epoch) {
  auto reading_witness = parts.witness_store->policy_witness();
  auto read = co_await std::move(reading_witness);
  if (!read) co_return Step::from(std::move(read.error()));
  if (!current(epoch).goes_on()) co_return Step::superseded();
  const std::optional<ApplicationPolicyWitness> stored = std::move(*read);
  with_state([&](State& s) { s.known_witness = stored; });

  auto reading_identity = parts.device_keys->identity();
  auto identity = co_await std::move(reading_identity);
  if (!identity) co_return Step::from(std::move(identity.error()));
  if (!current(epoch).goes_on()) co_return Step::superseded();
  with_state([&](State& s) { s.identity = *identity; });

  auto loading = parts.cache.load_policy_envelope(active(stored), identity->device_id);
  auto loaded = co_await std::move(loading);
  if (!loaded) co_return Step::from(std::move(loaded.error()));
  if (!current(epoch).goes_on()) co_return Step::superseded();
  std::optional<cache::SnapshotEnvelope> envelope = std::move(*loaded);

  if (!active(stored)) {
    auto without = restore_without_checkpoint(epoch, *identity, std::move(envelope));
    co_return co_await std::move(without);
  }
  if (stored->state() != WitnessState::pending && stored->state() != WitnessState::committed) envelope.reset();

  // The record the witness vouches for, byte for byte, or none.
  std::optional<cache::ApplicationPolicyRecord> candidate;
  if (envelope && identity->device_id && *identity->device_id == envelope->device_id && envelope->user_id &&
      envelope->application_policy) {
    const auto& record = *envelope->application_policy;
    if (record.generation == stored->generation() &&
        scope_hash(*envelope->user_id, *identity, stored->generation()) == record.scope_hash &&
        stored->scope_hash() == record.scope_hash && stored->record_hash() == record.digest()) {
      candidate = record;
    }
  }
  if (!candidate) co_return Step::failed(invalid_input());

  if (stored->state() == WitnessState::pending) {
    if (!fresh(*candidate)) co_return Step::failed(invalid_input());
    const bool terminal = candidate->state == cache::RecordState::Terminal;
    auto confirmed =
        witness(candidate->generation, terminal ? WitnessState::terminal : WitnessState::committed,
                candidate->scope_hash, terminal ? std::nullopt : std::optional<std::string>(candidate->digest()));
    if (!confirmed) co_return Step::failed(invalid_input());
    auto writing = parts.witness_store->write_policy_witness(*confirmed, stored);
    auto written = co_await std::move(writing);
    if (!written) co_return Step::from(std::move(written.error()));
    if (!current(epoch).goes_on()) co_return Step::superseded();
    with_state([&](State& s) { s.known_witness = *confirmed; });
  }

  with_state([&](State& s) {
    s.adopted_policy = candidate->accepted;
    s.restrictive = candidate->state == cache::RecordState::Terminal;
    s.record = candidate;
  });
  publish(&*candidate, epoch);
  co_return Step::go_on();
}

asio::awaitable<Step> Inner::restore_without_checkpoint(std::uint64_t epoch,
                                                        const identity::LocalDeviceIdentity& identity,
                                                        std::optional<cache::SnapshotEnvelope> envelope) {
  if (identity.device_id) {
    if (!envelope || !envelope->application_policy) {
      publish(nullptr, epoch);
      co_return Step::go_on();
    }
    if (!envelope->user_id) co_return Step::failed(invalid_input());
    // A record no witness vouches for: close the policy for good.
    const auto& record = *envelope->application_policy;
    auto terminal = witness(record.generation, WitnessState::terminal,
                            scope_hash(*envelope->user_id, identity, record.generation), std::nullopt);
    if (!terminal) co_return Step::failed(invalid_input());
    auto expected = with_state([](State& s) { return s.known_witness; });
    auto writing = parts.witness_store->write_policy_witness(*terminal, std::move(expected));
    auto written = co_await std::move(writing);
    if (!written) co_return Step::from(std::move(written.error()));
    if (!current(epoch).goes_on()) co_return Step::superseded();
    with_state([&](State& s) { s.known_witness = *terminal; });
    co_return Step::failed(invalid_input());
  }
  if (envelope) {
    auto erasing = parts.cache.erase_policy_checked();
    auto erased = co_await std::move(erasing);
    if (!erased) co_return Step::from(std::move(erased.error()));
    if (!current(epoch).goes_on()) co_return Step::superseded();
  }
  publish_closed(epoch);
  co_return Step::go_on();
}

asio::awaitable<Step> Inner::write_pending(ApplicationPolicyWitness pending, std::uint64_t epoch) {
  const auto expected = with_state([](State& s) { return s.known_witness; });
  auto writing = parts.witness_store->write_policy_witness(pending, expected);
  auto written = co_await std::move(writing);
  if (written) {
    if (!current(epoch).goes_on()) co_return Step::superseded();
    with_state([&](State& s) { s.known_witness = pending; });
    co_return Step::go_on();
  }
  if (!current(epoch).goes_on()) co_return Step::superseded();
  fail_closed(epoch, false);
  if (!current(epoch).goes_on()) co_return Step::superseded();
  auto reconciling = reconcile(expected, epoch);
  const Step reconciled = co_await std::move(reconciling);
  if (!reconciled.goes_on()) {
    if (!current(epoch).goes_on()) co_return Step::superseded();
    with_state([](State& s) { s.restrictive = true; });
  }
  co_return Step::from(std::move(written.error()));
}

asio::awaitable<Step> Inner::reconcile(const std::optional<ApplicationPolicyWitness>& expected, std::uint64_t epoch) {
  auto reading_witness = parts.witness_store->policy_witness();
  auto stored = co_await std::move(reading_witness);
  if (!stored) co_return Step::from(std::move(stored.error()));
  if (!current(epoch).goes_on()) co_return Step::superseded();
  auto reading_identity = parts.device_keys->identity();
  auto identity = co_await std::move(reading_identity);
  if (!identity) co_return Step::from(std::move(identity.error()));
  if (!current(epoch).goes_on()) co_return Step::superseded();
  const bool same = with_state([&](State& s) {
    if (!s.identity || !same_identity(*s.identity, *identity)) return false;
    // A store that no longer holds what was expected may hold the write.
    if (*stored != expected) s.restrictive = true;
    s.known_witness = *stored;
    return true;
  });
  co_return same ? Step::go_on() : Step::failed(invalid_input());
}

asio::awaitable<Inner::Checkpoint> Inner::checkpoint_for_reset(std::uint64_t epoch) {
  auto reading = parts.witness_store->policy_witness();
  auto read = co_await std::move(reading);
  if (!read) co_return Checkpoint{.witness = std::nullopt, .failure = std::move(read.error())};
  std::optional<ApplicationPolicyWitness> stored = std::move(*read);
  if (!current_client(epoch)) co_return Checkpoint{.witness = std::move(stored), .failure = ClientError::cancelled()};
  if (!active(stored)) co_return Checkpoint{.witness = std::move(stored), .failure = std::nullopt};
  auto marked = witness(stored->generation(), WitnessState::resetPending, stored->scope_hash(), std::nullopt);
  if (!marked) co_return Checkpoint{.witness = std::move(stored), .failure = std::move(marked.error())};
  auto writing = parts.witness_store->write_policy_witness(*marked, stored);
  auto written = co_await std::move(writing);
  if (!written) co_return Checkpoint{.witness = std::move(stored), .failure = std::move(written.error())};
  if (!current_client(epoch)) co_return Checkpoint{.witness = std::move(stored), .failure = ClientError::cancelled()};
  co_return Checkpoint{.witness = std::move(*marked), .failure = std::nullopt};
}

asio::awaitable<std::expected<ApplicationPolicyWitness, ClientError>> Inner::inactive_checkpoint(
    std::optional<ApplicationPolicyWitness> expected, std::uint64_t epoch) {
  auto generation = new_generation();
  if (!generation) co_return std::unexpected(std::move(generation.error()));
  auto inactive = witness(std::move(*generation), WitnessState::inactive, std::nullopt, std::nullopt);
  if (!inactive) co_return std::unexpected(std::move(inactive.error()));
  auto writing = parts.witness_store->write_policy_witness(*inactive, std::move(expected));
  auto written = co_await std::move(writing);
  if (!written) co_return std::unexpected(std::move(written.error()));
  if (auto now_current = current_client(epoch); !now_current) co_return std::unexpected(std::move(now_current.error()));
  co_return std::move(*inactive);
}

}  // namespace velunor::client::policy
