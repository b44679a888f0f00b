// GCC 12 mistakes the coroutine frames' sized delete for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "policy/application_policy_inner.hpp"
#include "velunor/protocol/views/application_policy.hpp"

namespace velunor::client::policy {

namespace asio = boost::asio;
using error::ClientError;
using identity::ApplicationPolicyWitness;
using identity::WitnessState;
using Inner = ApplicationPolicyState::Inner;
using protocol::generated::ApplicationPolicy;

namespace {

bool oversize(const std::vector<protocol::generated::ApplicationDenial>& cumulative) {
  return cumulative.size() > cache::ApplicationPolicyRecord::max_denials ||
         cache::denial_bytes(cumulative).size() > cache::ApplicationPolicyRecord::max_denial_bytes;
}

void make_terminal(cache::ApplicationPolicyRecord& record, std::int64_t now) {
  record.state = cache::RecordState::Terminal;
  record.accepted.reset();
  record.cumulative.clear();
  record.stored_at_ms = now;
}

std::expected<ApplicationPolicyWitness, ClientError> pending_witness(const cache::ApplicationPolicyRecord& record) {
  return witness(record.generation, WitnessState::pending, record.scope_hash, record.digest());
}

}  // namespace

asio::awaitable<void> Inner::accept(std::uint64_t epoch, protocol::generated::UserId user,
                                    std::optional<ApplicationPolicy> policy, Authority authority) {
  auto restoring_first = restore(epoch);
  co_await std::move(restoring_first);
  if (!current(epoch).goes_on() || !authorized(authority).goes_on()) co_return;
  if (!with_state([](State& s) { return s.restored && !s.restrictive; })) co_return;

  if (!policy) {
    const bool empty =
        with_state([](State& s) { return !s.record && s.identity && s.identity->device_id && !s.closed; });
    if (empty) publish(nullptr, epoch);
    co_return;
  }

  auto adoption = adopting(epoch, user, *policy, authority);
  const Step outcome = co_await std::move(adoption);
  const bool pending =
      with_state([](State& s) { return s.known_witness && s.known_witness->state() == WitnessState::pending; });
  switch (outcome.kind()) {
    case Step::Kind::Continue:
      break;
    case Step::Kind::Superseded:
      if (pending) fail_closed(epoch, true);
      break;
    case Step::Kind::Failed:
      fail_closed(epoch, pending);
      break;
  }
}

Step Inner::checkpoint(std::uint64_t epoch, const Authority& authority) const {
  const Step now = current(epoch);
  return now.goes_on() ? authorized(authority) : now;
}

std::expected<ApplicationPolicy, Step> Inner::admissible(const ApplicationPolicy& incoming) {
  auto normalised = protocol::views::application_policy::normalized(incoming);
  if (!normalised) return std::unexpected(Step::failed(invalid_input()));
  ApplicationPolicy policy = std::move(*normalised);
  if (policy.scope().platform() != parts.metadata.platform() ||
      policy.scope().agent_version() != parts.metadata.agent_version()) {
    return std::unexpected(Step::failed(invalid_input()));
  }

  const auto adopted = with_state([](State& s) { return s.adopted_policy; });
  if (adopted) {
    if (policy.revision() < adopted->revision()) return std::unexpected(Step::go_on());
    if (policy.revision() == adopted->revision()) {
      if (policy.source_digest() != adopted->source_digest()) return std::unexpected(Step::failed(invalid_input()));
      if (policy.scope() == adopted->scope() && policy.rules() != adopted->rules()) {
        return std::unexpected(Step::failed(invalid_input()));
      }
    }
  }
  return policy;
}

asio::awaitable<std::expected<Inner::Holding, Step>> Inner::identity_holding(std::uint64_t epoch,
                                                                             const Authority& authority) {
  auto reading_identity = parts.device_keys->identity();
  auto fresh_identity = co_await std::move(reading_identity);
  if (!fresh_identity) co_return std::unexpected(Step::from(std::move(fresh_identity.error())));
  if (const Step now = checkpoint(epoch, authority); !now.goes_on()) co_return std::unexpected(now);
  Holding held{std::move(*fresh_identity), std::nullopt, std::nullopt};
  const identity::LocalDeviceIdentity& identity = held.identity;

  const bool identity_holds = with_state([&](State& s) {
    if (!s.identity) return false;
    const bool same = same_identity(*s.identity, identity);
    // Enrolled since the restore: the same key, now with a device id.
    const bool enrolled_since = !s.identity->device_id && s.identity->public_key == identity.public_key &&
                                s.identity->fingerprint == identity.fingerprint && !s.record && !s.known_witness;
    if (!same && !enrolled_since) return false;
    held.record = s.record;
    held.witness = s.known_witness;
    return true;
  });
  if (!identity_holds || !identity.device_id) co_return std::unexpected(Step::failed(invalid_input()));
  with_state([&](State& s) { s.identity = identity; });
  co_return held;
}

std::expected<std::string, Step> Inner::generation_for(const Holding& held) const {
  if (held.witness) return held.witness->generation();
  auto made = new_generation();
  if (!made) return std::unexpected(Step::failed(std::move(made.error())));
  return std::move(*made);
}

std::expected<std::vector<protocol::generated::ApplicationDenial>, Step> Inner::cumulative_with(
    const Holding& held, const ApplicationPolicy& policy) {
  std::vector<protocol::generated::ApplicationDenial> merged =
      held.record ? held.record->cumulative : std::vector<protocol::generated::ApplicationDenial>{};
  merged.insert(merged.end(), policy.rules().begin(), policy.rules().end());
  auto cumulative = protocol::views::application_policy::normalized(merged);
  if (!cumulative) return std::unexpected(Step::failed(invalid_input()));
  return std::move(*cumulative);
}

std::optional<Step> Inner::adopted_within_floor(const std::vector<protocol::generated::ApplicationDenial>& cumulative,
                                                const ApplicationPolicy& policy, std::uint64_t epoch) {
  auto adds = adds_to_bundled_floor(cumulative);
  if (!adds) return Step::failed(std::move(adds.error()));
  if (*adds) return std::nullopt;
  // Nothing beyond the built-in floor, which the access enforces anyway:
  // no record and no witness to keep.
  const bool closed = with_state([&](State& s) {
    if (s.closed) return true;
    s.adopted_policy = policy;
    return false;
  });
  if (!closed) publish(nullptr, epoch);
  return Step::go_on();
}

asio::awaitable<std::expected<ApplicationPolicyWitness, Step>> Inner::store_record(
    cache::ApplicationPolicyRecord& record, const protocol::generated::DeviceId& device_id,
    const protocol::generated::UserId& user, std::uint64_t epoch, const Authority& authority) {
  auto fitting = parts.cache.policy_record_fits(record, device_id, user);
  const bool fits = co_await std::move(fitting);
  if (const Step now = checkpoint(epoch, authority); !now.goes_on()) co_return std::unexpected(now);
  if (!fits) make_terminal(record, parts.clock->epoch_milliseconds());

  // Pending witness, then the file. A record too large for the file is
  // replaced by a terminal one, once.
  for (int attempt = 0;; ++attempt) {
    auto made = pending_witness(record);
    if (!made) co_return std::unexpected(Step::failed(std::move(made.error())));
    ApplicationPolicyWitness pending = std::move(*made);
    auto writing = write_pending(pending, epoch);
    const Step written = co_await std::move(writing);
    if (!written.goes_on()) co_return std::unexpected(written);

    if (const Step allowed = authorized(authority); !allowed.goes_on()) co_return std::unexpected(allowed);
    auto saving = parts.cache.save_policy_record(record, device_id, user);
    auto saved = co_await std::move(saving);
    if (saved) co_return pending;
    if (const auto* client = std::get_if<cache::PolicySaveFailure::Client>(&saved.error().value())) {
      co_return std::unexpected(Step::from(client->error));
    }
    if (attempt > 0) co_return std::unexpected(Step::failed(invalid_input()));
    if (const Step now = checkpoint(epoch, authority); !now.goes_on()) co_return std::unexpected(now);
    make_terminal(record, parts.clock->epoch_milliseconds());
  }
}

asio::awaitable<Step> Inner::commit(const cache::ApplicationPolicyRecord& record,
                                    const ApplicationPolicyWitness& pending, const ApplicationPolicy& policy,
                                    std::uint64_t epoch, const Authority& authority) {
  if (const Step now = checkpoint(epoch, authority); !now.goes_on()) co_return now;
  const bool terminal = record.state == cache::RecordState::Terminal;
  auto final_witness =
      witness(record.generation, terminal ? WitnessState::terminal : WitnessState::committed, record.scope_hash,
              terminal ? std::nullopt : std::optional<std::string>(record.digest()));
  if (!final_witness) co_return Step::failed(std::move(final_witness.error()));
  auto committing = parts.witness_store->write_policy_witness(*final_witness, pending);
  auto committed = co_await std::move(committing);
  if (!committed) co_return Step::from(std::move(committed.error()));

  if (const Step now = checkpoint(epoch, authority); !now.goes_on()) co_return now;
  with_state([&](State& s) {
    s.known_witness = *final_witness;
    s.record = record;
    s.adopted_policy = policy;
    s.restrictive = terminal;
    s.closed = false;
  });
  publish(&record, epoch);
  co_return Step::go_on();
}

asio::awaitable<Step> Inner::adopting(std::uint64_t epoch, const protocol::generated::UserId& user,
                                      const ApplicationPolicy& incoming, const Authority& authority) {
  auto admitted = admissible(incoming);
  if (!admitted) co_return admitted.error();
  const ApplicationPolicy policy = std::move(*admitted);

  auto holding = identity_holding(epoch, authority);
  auto held = co_await std::move(holding);
  if (!held) co_return held.error();
  const protocol::generated::DeviceId device_id = *held->identity.device_id;

  auto generation = generation_for(*held);
  if (!generation) co_return generation.error();
  std::string scope = scope_hash(user, held->identity, *generation);
  if (held->record && held->record->scope_hash != scope) co_return Step::failed(invalid_input());

  auto cumulative = cumulative_with(*held, policy);
  if (!cumulative) co_return cumulative.error();
  if (!held->record) {
    if (std::optional<Step> floor = adopted_within_floor(*cumulative, policy, epoch)) co_return *floor;
  }

  cache::ApplicationPolicyRecord record{
      .generation = std::move(*generation),
      .scope_hash = std::move(scope),
      .state = cache::RecordState::Active,
      .accepted = policy,
      .cumulative = std::move(*cumulative),
      .stored_at_ms = parts.clock->epoch_milliseconds(),
  };
  if (oversize(record.cumulative)) make_terminal(record, record.stored_at_ms);

  auto storing = store_record(record, device_id, user, epoch, authority);
  auto pending = co_await std::move(storing);
  if (!pending) co_return pending.error();
  auto committing = commit(record, *pending, policy, epoch, authority);
  co_return co_await std::move(committing);
}

}  // namespace velunor::client::policy
