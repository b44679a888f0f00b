#include "velunor/client/policy/platform_support.hpp"

#include <utility>
#include <variant>

#include "policy/application_policy_inner.hpp"
#include "policy/platform_support_inner.hpp"

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::client::policy {

namespace asio = boost::asio;
namespace generated = protocol::generated;
using error::ClientError;
using error::LocalFailure;
using CoordinatorInner = PlatformSupportCoordinator::Inner;
using CoordinatorPtr = std::shared_ptr<CoordinatorInner>;
using Outcome = PlatformSupportCoordinator::Outcome;
using PolicyResult = PlatformSupportCoordinator::PolicyResult;
using PreferencesResult = PlatformSupportCoordinator::PreferencesResult;
using BootstrapResult = std::expected<snapshots::BootstrapSnapshot, ClientError>;

namespace {

ClientError invalid_input() { return ClientError::local(LocalFailure::invalidInput); }
ClientError signed_out() { return ClientError::identity(error::IdentityFailure::signedOut); }

Outcome current_of(CoordinatorInner& inner, std::uint64_t g) {
  return inner.with_state([g](CoordinatorInner::State& s) -> Outcome {
    if (s.generation != g) return std::unexpected(ClientError::cancelled());
    return Outcome();
  });
}

// Invalidates only the generation `g`: a newer one is never touched.
ClientError invalidated_if_current(CoordinatorInner& inner, std::uint64_t g) {
  inner.with_state([g](CoordinatorInner::State& s) {
    if (s.generation == g) invalidate(s);
  });
  return ClientError::cancelled();
}

// Whether the failure is a ValidationFailed refusal of the query member
// `field`, with `rule` when one is given.
bool refused_member(const ClientError& failure, std::string_view field,
                    std::optional<generated::ValidationFailedRule> rule = std::nullopt) {
  const auto* api = failure.as<ClientError::Api>();
  if (api == nullptr) return false;
  const auto* refused = std::get_if<generated::ValidationFailed>(&api->body.value());
  if (refused == nullptr || refused->field().text() != field) return false;
  return !rule || refused->rule() == *rule;
}

const generated::UserId& user_of(const snapshots::BootstrapSnapshot& snapshot) {
  if (const auto* platform = snapshot.platform_answer()) return platform->user_id();
  return snapshot.legacy_answer()->user_id();
}

bool managed(const snapshots::BootstrapSnapshot& snapshot) {
  return snapshot.platform_answer() != nullptr && !snapshot.management_read_only();
}

// Whether the held snapshot offers the writing tone presets.
bool offers_writing_tone(const CoordinatorInner::State& s) {
  return s.snapshot && s.snapshot->capabilities() && s.snapshot->capabilities()->writing_tone_presets();
}

// Ends a cancelled shared read: unless disarmed, a reader abandoned while it
// waits cancels the discovery of its generation for every reader of it.
class CancelOnDrop {
 public:
  CancelOnDrop(CoordinatorPtr inner, std::uint64_t generation) : inner_(std::move(inner)), generation_(generation) {}
  CancelOnDrop(const CancelOnDrop&) = delete;
  CancelOnDrop& operator=(const CancelOnDrop&) = delete;
  ~CancelOnDrop() {
    if (!armed_) return;
    inner_->with_state([this](CoordinatorInner::State& s) {
      if (s.generation != generation_) return;
      if (s.selection) s.selection->clear();
      s.generation = generation_ + 1;
      if (s.discovery) s.discovery->task.abort();
      s.discovery.reset();
      s.recovery.reset();
      s.snapshot.reset();
      s.known_revision.reset();
      s.support = s.route == BootstrapRoute::PlatformContract ? PlatformSupportState::Unknown
                                                              : PlatformSupportState::LegacyReadOnly;
    });
  }
  void disarm() noexcept { armed_ = false; }

 private:
  CoordinatorPtr inner_;
  std::uint64_t generation_;
  bool armed_ = true;
};

// Ends the recovery of its generation when that generation is still current.
class RecoveryGuard {
 public:
  RecoveryGuard(CoordinatorPtr inner, std::uint64_t generation) : inner_(std::move(inner)), generation_(generation) {}
  RecoveryGuard(const RecoveryGuard&) = delete;
  RecoveryGuard& operator=(const RecoveryGuard&) = delete;
  ~RecoveryGuard() {
    inner_->with_state([this](CoordinatorInner::State& s) {
      if (s.generation == generation_) s.recovery.reset();
    });
  }

 private:
  CoordinatorPtr inner_;
  std::uint64_t generation_;
};

// The bootstrap over the platform route, with its two fallbacks: once
// without the writing tone presets when the server refuses that member, and
// over the legacy contract when it refuses the contract value.
asio::awaitable<BootstrapResult> platform_route(CoordinatorPtr inner, std::uint64_t g) {
  const bool presets = inner->with_state([](CoordinatorInner::State& s) { return s.request_writing_tone_presets; });
  auto asking = inner->control.platform_bootstrap(inner->metadata, presets);
  auto answer = co_await std::move(asking);
  if (!answer) {
    if (auto checked = current_of(*inner, g); !checked) co_return std::unexpected(checked.error());
    if (refused_member(answer.error(), "writingTonePresets")) {
      const auto again = inner->with_state([g](CoordinatorInner::State& s) -> std::expected<bool, ClientError> {
        if (s.generation != g) return std::unexpected(ClientError::cancelled());
        const bool was = s.request_writing_tone_presets;
        s.request_writing_tone_presets = false;
        return was;
      });
      if (!again) co_return std::unexpected(again.error());
      if (*again) {
        auto asking_again = inner->control.platform_bootstrap(inner->metadata, false);
        answer = co_await std::move(asking_again);
      }
    }
  }
  if (answer) {
    const bool read_only = answer->management_read_only();
    const auto stored = inner->with_state([g, read_only](CoordinatorInner::State& s) -> Outcome {
      if (s.generation != g) return std::unexpected(ClientError::cancelled());
      if (read_only) s.route = BootstrapRoute::Plain;
      return Outcome();
    });
    if (!stored) co_return std::unexpected(stored.error());
    co_return answer;
  }
  if (auto checked = current_of(*inner, g); !checked) co_return std::unexpected(checked.error());
  if (!refused_member(answer.error(), "contract", generated::ValidationFailedRule::enum_)) co_return answer;
  const auto moved = inner->with_state([g](CoordinatorInner::State& s) -> Outcome {
    if (s.generation != g) return std::unexpected(ClientError::cancelled());
    s.route = BootstrapRoute::LegacyContract;
    return Outcome();
  });
  if (!moved) co_return std::unexpected(moved.error());
  auto legacy = inner->control.policy_bootstrap(inner->metadata);
  auto read = co_await std::move(legacy);
  if (!read) co_return std::unexpected(std::move(read.error()));
  co_return read->bootstrap().as_management_read_only();
}

asio::awaitable<BootstrapResult> requested(CoordinatorPtr inner, std::uint64_t g) {
  const auto route = inner->with_state([](CoordinatorInner::State& s) { return s.route; });
  switch (route) {
    case BootstrapRoute::PlatformContract: {
      auto asking = platform_route(inner, g);
      co_return co_await std::move(asking);
    }
    case BootstrapRoute::LegacyContract: {
      auto asking = inner->control.policy_bootstrap(inner->metadata);
      auto read = co_await std::move(asking);
      if (!read) co_return std::unexpected(std::move(read.error()));
      co_return read->bootstrap().as_management_read_only();
    }
    case BootstrapRoute::Plain:
      break;
  }
  auto asking = inner->control.bootstrap();
  auto read = co_await std::move(asking);
  if (!read) co_return std::unexpected(std::move(read.error()));
  co_return read->as_management_read_only();
}

// The person is still signed in, and the application policy's state, when
// there is one, has started from the access epoch held before the
// discovery began.
asio::awaitable<Outcome> signed_in_and_started(CoordinatorPtr inner, std::uint64_t g,
                                               std::optional<std::uint64_t> epoch) {
  auto asking_state = inner->identity_provider->state();
  if (co_await std::move(asking_state) != signer::IdentityState::signedIn) co_return std::unexpected(signed_out());
  if (auto checked = current_of(*inner, g); !checked) co_return std::unexpected(checked.error());
  if (inner->policy_state) {
    auto starting = inner->policy_state->start(epoch);
    co_await std::move(starting);
    if (auto checked = current_of(*inner, g); !checked) co_return std::unexpected(checked.error());
  }
  co_return Outcome();
}

// The device's enrolled identity, recorded for the generation; an identity
// other than the one it recorded before invalidates the generation.
asio::awaitable<std::expected<identity::LocalDeviceIdentity, ClientError>> recorded_identity(CoordinatorPtr inner,
                                                                                             std::uint64_t g) {
  auto reading = inner->key_store->identity();
  auto first = co_await std::move(reading);
  if (auto checked = current_of(*inner, g); !checked) co_return std::unexpected(checked.error());
  if (!first) co_return std::unexpected(std::move(first.error()));
  if (!first->device_id) co_return std::unexpected(ClientError::local(LocalFailure::notEnrolled));
  const auto recorded = inner->with_state([&](CoordinatorInner::State& s) -> Outcome {
    if (s.generation != g) return std::unexpected(ClientError::cancelled());
    if (s.identity && !(*s.identity == *first)) {
      invalidate(s);
      return std::unexpected(ClientError::cancelled());
    }
    s.identity = *first;
    return Outcome();
  });
  if (!recorded) co_return std::unexpected(recorded.error());
  co_return first;
}

// The identity read again after the bootstrap is the one read before it;
// another invalidates the generation.
asio::awaitable<Outcome> unchanged_identity(CoordinatorPtr inner, std::uint64_t g,
                                            const identity::LocalDeviceIdentity& first) {
  auto reading_again = inner->key_store->identity();
  auto second = co_await std::move(reading_again);
  if (!second) co_return std::unexpected(std::move(second.error()));
  if (auto checked = current_of(*inner, g); !checked) co_return std::unexpected(checked.error());
  if (!(*second == first)) co_return std::unexpected(invalidated_if_current(*inner, g));
  co_return Outcome();
}

// Whether the bootstrap lists this device as active on this platform.
bool lists_device(const CoordinatorInner& inner, const snapshots::BootstrapSnapshot& answer,
                  const generated::DeviceId& device_id) {
  bool listed = false;
  for (const auto& device : answer.devices()) {
    if (device.device_id() == device_id && device.platform() == inner.metadata.platform() &&
        device.status().value() == generated::DeviceStatus::active) {
      listed = true;
    }
  }
  return listed;
}

// The bootstrap's user is the one the generation held, if it held one;
// another invalidates the generation.
Outcome same_user(CoordinatorInner& inner, std::uint64_t g, const generated::UserId& user) {
  return inner.with_state([&](CoordinatorInner::State& s) -> Outcome {
    if (s.generation != g) return std::unexpected(ClientError::cancelled());
    if (s.user_id && !(*s.user_id == user)) {
      invalidate(s);
      return std::unexpected(ClientError::cancelled());
    }
    return Outcome();
  });
}

// The application policy's state, when there is one, takes the user and
// the policy a managed bootstrap carries.
asio::awaitable<Outcome> accepted_policy(CoordinatorPtr inner, std::uint64_t g,
                                         const snapshots::BootstrapSnapshot& answer, const generated::UserId& user,
                                         bool is_managed, std::shared_ptr<ApplicationPolicySelection> selection) {
  if (!inner->policy_state) co_return Outcome();
  std::optional<generated::ApplicationPolicy> policy;
  if (is_managed) policy = answer.platform_answer()->application_policy();
  auto accepting =
      inner->policy_state->accept_authorized(user, std::move(policy), [selection] { return selection->is_current(); });
  co_await std::move(accepting);
  co_return current_of(*inner, g);
}

// The snapshot the bootstrap makes, stored with its user, the support it
// gives and its preferences' revision.
PolicyResult stored_snapshot(CoordinatorInner& inner, std::uint64_t g, const snapshots::BootstrapSnapshot& answer,
                             const generated::UserId& user, bool is_managed, const generated::DeviceId& device_id) {
  const std::int64_t revision = answer.preferences().revision().value();
  snapshots::PolicySnapshot snapshot = snapshots::PolicySnapshot::make(answer.with_verified_reading_device(device_id));
  const auto stored = inner.with_state([&](CoordinatorInner::State& s) -> Outcome {
    if (s.generation != g) return std::unexpected(ClientError::cancelled());
    s.user_id = user;
    s.support = is_managed ? PlatformSupportState::Mixed : PlatformSupportState::LegacyReadOnly;
    s.snapshot = snapshot;
    s.known_revision = revision;
    return Outcome();
  });
  if (!stored) return std::unexpected(stored.error());
  return snapshot;
}

// One discovery of generation `g`, step by step; a step that finds the
// generation gone, or the identity or user changed, ends it.
asio::awaitable<PolicyResult> discovery_steps(CoordinatorPtr inner, std::uint64_t g,
                                              std::shared_ptr<ApplicationPolicySelection> selection) {
  std::optional<std::uint64_t> epoch;
  if (inner->policy_state) epoch = inner->policy_state->inner()->parts.access->epoch();
  auto starting = signed_in_and_started(inner, g, epoch);
  const auto started = co_await std::move(starting);
  if (!started) co_return std::unexpected(started.error());

  auto recording = recorded_identity(inner, g);
  auto first = co_await std::move(recording);
  if (!first) co_return std::unexpected(std::move(first.error()));

  auto requesting = requested(inner, g);
  auto answer = co_await std::move(requesting);
  if (!answer) co_return std::unexpected(std::move(answer.error()));

  auto reading_again = unchanged_identity(inner, g, *first);
  const auto unchanged = co_await std::move(reading_again);
  if (!unchanged) co_return std::unexpected(unchanged.error());
  const auto& device_id = *first->device_id;
  if (!lists_device(*inner, *answer, device_id)) co_return std::unexpected(ClientError::protocol_violation());

  const generated::UserId user = user_of(*answer);
  if (const auto same = same_user(*inner, g, user); !same) co_return std::unexpected(same.error());
  const bool is_managed = managed(*answer);
  auto accepting = accepted_policy(inner, g, *answer, user, is_managed, selection);
  const auto accepted = co_await std::move(accepting);
  if (!accepted) co_return std::unexpected(accepted.error());
  co_return stored_snapshot(*inner, g, *answer, user, is_managed, device_id);
}

asio::awaitable<PolicyResult> discover_in(CoordinatorPtr inner, std::uint64_t g) {
  auto selection = ApplicationPolicySelection::make();
  const auto begun = inner->with_state([&](CoordinatorInner::State& s) -> Outcome {
    if (s.generation != g) return std::unexpected(ClientError::cancelled());
    s.snapshot.reset();
    s.selection = selection;
    return Outcome();
  });
  PolicyResult outcome = std::unexpected(ClientError::cancelled());
  if (begun) {
    auto running = discovery_steps(inner, g, selection);
    outcome = co_await std::move(running);
  }
  inner->with_state([&](CoordinatorInner::State& s) {
    if (s.generation != g) return;
    if (!outcome && s.route == BootstrapRoute::PlatformContract) s.support = PlatformSupportState::Unknown;
    // This task is the one running: its handle goes without an abort.
    s.discovery.reset();
  });
  co_return outcome;
}

// The task a read spawns: one discovery, its outcome sent to every reader.
asio::awaitable<void> discovery_task(CoordinatorPtr inner, async::watch::Sender<CoordinatorInner::Outcome> sender,
                                     std::uint64_t g) {
  auto discovering = discover_in(inner, g);
  auto outcome = co_await std::move(discovering);
  sender.send(std::move(outcome));
}

asio::awaitable<PolicyResult> read_in(CoordinatorPtr inner) {
  std::uint64_t g = 0;
  std::optional<async::watch::Receiver<CoordinatorInner::Outcome>> receiver;
  inner->with_state([&](CoordinatorInner::State& s) {
    g = s.generation;
    if (!s.discovery) {
      auto [sender, first] = async::watch::channel<CoordinatorInner::Outcome>(std::nullopt);
      auto task = inner->runtime.spawn(discovery_task(inner, std::move(sender), g));
      s.discovery.emplace(CoordinatorInner::Discovery{std::move(first), std::move(task)});
    }
    receiver.emplace(s.discovery->receiver);
  });

  CancelOnDrop guard(inner, g);
  CoordinatorInner::Outcome outcome;
  for (;;) {
    auto changing = receiver->changed();
    const auto changed = co_await std::move(changing);
    if (!changed) break;
    outcome = receiver->borrow_and_update();
    if (outcome) break;
  }
  guard.disarm();

  if (!outcome) co_return std::unexpected(ClientError::cancelled());
  if (!*outcome) co_return std::unexpected(outcome->error());
  snapshots::PolicySnapshot copy = **outcome;
  if (auto checked = current_of(*inner, g); !checked) co_return std::unexpected(checked.error());
  co_return copy;
}

asio::awaitable<PolicyResult> retry_in(CoordinatorPtr inner) {
  std::uint64_t recovering = 0;
  const bool joins = inner->with_state([&](CoordinatorInner::State& s) {
    if (s.recovery == s.generation && s.discovery) return true;
    const bool refused = s.intents_refused;
    invalidate(s);
    s.intents_refused = refused;
    s.recovery = s.generation;
    recovering = s.generation;
    return false;
  });
  if (joins) {
    auto joining = read_in(inner);
    co_return co_await std::move(joining);
  }
  RecoveryGuard guard(inner, recovering);
  auto reading = read_in(inner);
  auto result = co_await std::move(reading);
  if (!result) co_return result;
  const bool is_managed = managed(result->bootstrap());
  const auto cleared = inner->with_state([&](CoordinatorInner::State& s) -> Outcome {
    if (s.generation != recovering) return std::unexpected(ClientError::cancelled());
    if (is_managed) s.intents_refused = false;
    return Outcome();
  });
  if (!cleared) co_return std::unexpected(cleared.error());
  co_return result;
}

bool management_window(const CoordinatorInner::State& s) {
  return s.support == PlatformSupportState::Mixed && s.snapshot && s.user_id;
}

asio::awaitable<Outcome> require_management_in(CoordinatorPtr inner) {
  std::uint64_t g0 = 0;
  std::optional<identity::LocalDeviceIdentity> recorded;
  const bool open = inner->with_state([&](CoordinatorInner::State& s) {
    if (!s.identity || !management_window(s)) return false;
    g0 = s.generation;
    recorded = s.identity;
    return true;
  });
  if (!open) co_return std::unexpected(invalid_input());

  auto asking = inner->identity_provider->state();
  if (co_await std::move(asking) != signer::IdentityState::signedIn) {
    inner->with_state([](CoordinatorInner::State& s) { invalidate(s); });
    co_return std::unexpected(signed_out());
  }
  auto reading = inner->key_store->identity();
  auto identity = co_await std::move(reading);
  if (!identity) co_return std::unexpected(std::move(identity.error()));
  if (auto checked = current_of(*inner, g0); !checked) co_return checked;
  if (!(*identity == *recorded)) {
    inner->with_state([](CoordinatorInner::State& s) { invalidate(s); });
    co_return std::unexpected(invalid_input());
  }
  const bool still = inner->with_state([](CoordinatorInner::State& s) { return management_window(s); });
  if (!still) co_return std::unexpected(invalid_input());
  co_return Outcome();
}

asio::awaitable<Outcome> authorize_management_in(CoordinatorPtr inner, std::uint64_t g) {
  if (auto checked = current_of(*inner, g); !checked) co_return checked;
  auto requiring = require_management_in(inner);
  if (auto required = co_await std::move(requiring); !required) co_return required;
  co_return current_of(*inner, g);
}

asio::awaitable<Outcome> authorize_scalar_in(CoordinatorPtr inner, std::int64_t revision, std::uint64_t g) {
  auto authorizing = authorize_management_in(inner, g);
  if (auto authorized = co_await std::move(authorizing); !authorized) co_return authorized;
  co_return inner->with_state([revision](CoordinatorInner::State& s) -> Outcome {
    if (s.known_revision != revision) return std::unexpected(invalid_input());
    return Outcome();
  });
}

asio::awaitable<Outcome> require_preference_management_in(CoordinatorPtr inner, std::int64_t revision) {
  auto requiring = require_management_in(inner);
  if (auto required = co_await std::move(requiring); !required) co_return required;
  co_return inner->with_state([revision](CoordinatorInner::State& s) -> Outcome {
    const bool intents = s.snapshot && s.snapshot->capabilities() && s.snapshot->capabilities()->preference_intents();
    if (s.support != PlatformSupportState::Mixed || s.intents_refused || !intents || s.known_revision != revision) {
      return std::unexpected(invalid_input());
    }
    return Outcome();
  });
}

Outcome require_writing_tone_in(CoordinatorInner& inner, const generated::PlatformPreferenceIntent& intent) {
  if (!needs_writing_tone(intent)) return Outcome();
  return inner.with_state([](CoordinatorInner::State& s) -> Outcome {
    if (!offers_writing_tone(s)) return std::unexpected(invalid_input());
    return Outcome();
  });
}

using GateFunction = std::function<asio::awaitable<Outcome>()>;

control::RequestGate gate_of(GateFunction function) {
  return std::make_shared<const GateFunction>(std::move(function));
}

asio::awaitable<Outcome> intent_gate(CoordinatorPtr inner, generated::PlatformPreferenceIntentRequest request,
                                     std::uint64_t g) {
  if (auto checked = current_of(*inner, g); !checked) co_return checked;
  auto requiring = require_preference_management_in(inner, request.revision().value());
  if (auto required = co_await std::move(requiring); !required) co_return required;
  if (auto tone = require_writing_tone_in(*inner, request.command()); !tone) co_return tone;
  co_return current_of(*inner, g);
}

asio::awaitable<Outcome> revoke_in(CoordinatorPtr inner, generated::DeviceId device_id) {
  const std::uint64_t g = inner->with_state([](CoordinatorInner::State& s) { return s.generation; });
  auto authorizing = authorize_management_in(inner, g);
  if (auto authorized = co_await std::move(authorizing); !authorized) co_return authorized;
  auto gate = gate_of([inner, g] { return authorize_management_in(inner, g); });
  auto revoking = inner->control.revoke_device(std::move(device_id), std::move(gate));
  if (auto revoked = co_await std::move(revoking); !revoked) co_return revoked;
  co_return current_of(*inner, g);
}

// Keeps the confirmed revision when the generation is still `g`.
PreferencesResult confirmed(CoordinatorInner& inner, std::uint64_t g, generated::Preferences preferences) {
  const bool kept = inner.with_state([&](CoordinatorInner::State& s) {
    if (s.generation != g) return false;
    s.known_revision = preferences.revision().value();
    return true;
  });
  if (!kept) return std::unexpected(ClientError::cancelled());
  return preferences;
}

asio::awaitable<PreferencesResult> update_in(CoordinatorPtr inner, preferences::PreferencesPatch patch) {
  const std::uint64_t g = inner->with_state([](CoordinatorInner::State& s) { return s.generation; });
  const std::int64_t revision = patch.revision;
  auto authorizing = authorize_scalar_in(inner, revision, g);
  if (auto authorized = co_await std::move(authorizing); !authorized) co_return std::unexpected(authorized.error());
  const bool presets = inner->with_state([](CoordinatorInner::State& s) { return offers_writing_tone(s); });
  auto gate = gate_of([inner, revision, g] { return authorize_scalar_in(inner, revision, g); });
  auto updating = inner->control.update_platform_preferences(patch, presets, std::move(gate));
  auto updated = co_await std::move(updating);
  if (!updated) co_return updated;
  co_return confirmed(*inner, g, std::move(*updated));
}

asio::awaitable<PreferencesResult> intent_in(CoordinatorPtr inner, generated::PlatformPreferenceIntentRequest request) {
  auto requiring = require_preference_management_in(inner, request.revision().value());
  if (auto required = co_await std::move(requiring); !required) co_return std::unexpected(required.error());
  if (auto tone = require_writing_tone_in(*inner, request.command()); !tone) co_return std::unexpected(tone.error());
  std::uint64_t g = 0;
  const bool presets = inner->with_state([&](CoordinatorInner::State& s) {
    g = s.generation;
    return offers_writing_tone(s);
  });
  auto gate = gate_of([inner, request, g] { return intent_gate(inner, request, g); });
  auto applying = inner->control.apply_preference_intent(request, presets, std::move(gate));
  auto applied = co_await std::move(applying);
  if (applied) co_return confirmed(*inner, g, std::move(*applied));
  inner->with_state([&](CoordinatorInner::State& s) {
    if (s.generation == g && applied.error().is<ClientError::ProtocolViolation>()) s.intents_refused = true;
  });
  co_return applied;
}

}  // namespace

void invalidate(CoordinatorInner::State& s) {
  if (s.selection) s.selection->clear();
  ++s.generation;
  if (s.discovery) s.discovery->task.abort();
  s.discovery.reset();
  s.recovery.reset();
  s.identity.reset();
  s.user_id.reset();
  s.snapshot.reset();
  s.known_revision.reset();
  s.support = PlatformSupportState::Unknown;
  s.request_writing_tone_presets = true;
  s.route = BootstrapRoute::PlatformContract;
  s.intents_refused = false;
}

bool needs_writing_tone(const generated::PlatformPreferenceIntent& intent) noexcept {
  if (std::holds_alternative<generated::PlatformSetDefaultStyleIntent>(intent.value())) return true;
  const auto* app = std::get_if<generated::PlatformSetAppOverrideIntent>(&intent.value());
  if (app == nullptr || !app->style()) return false;
  const auto style = app->style()->value();
  return style == generated::AppStyle::friendly || style == generated::AppStyle::concise;
}

std::ostream& operator<<(std::ostream& out, PlatformSupportState state) {
  switch (state) {
    case PlatformSupportState::Unknown:
      return out << "Unknown";
    case PlatformSupportState::Mixed:
      return out << "Mixed";
    case PlatformSupportState::LegacyReadOnly:
      return out << "LegacyReadOnly";
  }
  return out << "Unknown";
}

std::ostream& operator<<(std::ostream& out, BootstrapRoute route) {
  switch (route) {
    case BootstrapRoute::PlatformContract:
      return out << "PlatformContract";
    case BootstrapRoute::LegacyContract:
      return out << "LegacyContract";
    case BootstrapRoute::Plain:
      return out << "Plain";
  }
  return out << "PlatformContract";
}

PlatformSupportCoordinator PlatformSupportCoordinator::make(control::ControlClient control,
                                                            snapshots::PolicyClientMetadata metadata,
                                                            std::shared_ptr<signer::IdentityProvider> identity_provider,
                                                            std::shared_ptr<identity::DeviceKeyStore> key_store,
                                                            std::optional<ApplicationPolicyState> policy_state,
                                                            async::RuntimeHandle runtime) {
  return PlatformSupportCoordinator(
      std::make_shared<CoordinatorInner>(std::move(control), std::move(metadata), std::move(identity_provider),
                                         std::move(key_store), std::move(policy_state), std::move(runtime)));
}

std::uint64_t PlatformSupportCoordinator::generation() const {
  return inner_->with_state([](CoordinatorInner::State& s) { return s.generation; });
}

Outcome PlatformSupportCoordinator::current(std::uint64_t generation) const { return current_of(*inner_, generation); }

void PlatformSupportCoordinator::invalidate() const {
  inner_->with_state([](CoordinatorInner::State& s) { policy::invalidate(s); });
}

asio::awaitable<PolicyResult> PlatformSupportCoordinator::discover(std::uint64_t generation) const {
  return discover_in(inner_, generation);
}
asio::awaitable<PolicyResult> PlatformSupportCoordinator::read() const { return read_in(inner_); }
asio::awaitable<PolicyResult> PlatformSupportCoordinator::retry() const { return retry_in(inner_); }
asio::awaitable<Outcome> PlatformSupportCoordinator::require_management() const {
  return require_management_in(inner_);
}
asio::awaitable<Outcome> PlatformSupportCoordinator::authorize_management(std::uint64_t generation) const {
  return authorize_management_in(inner_, generation);
}
asio::awaitable<Outcome> PlatformSupportCoordinator::authorize_scalar(std::int64_t revision,
                                                                      std::uint64_t generation) const {
  return authorize_scalar_in(inner_, revision, generation);
}
asio::awaitable<Outcome> PlatformSupportCoordinator::require_preference_management(std::int64_t revision) const {
  return require_preference_management_in(inner_, revision);
}
Outcome PlatformSupportCoordinator::require_writing_tone(const generated::PlatformPreferenceIntent& intent) const {
  return require_writing_tone_in(*inner_, intent);
}
asio::awaitable<Outcome> PlatformSupportCoordinator::revoke_device(generated::DeviceId device_id) const {
  return revoke_in(inner_, std::move(device_id));
}
asio::awaitable<PreferencesResult> PlatformSupportCoordinator::update_preferences(
    const preferences::PreferencesPatch& patch) const {
  return update_in(inner_, patch);
}
asio::awaitable<PreferencesResult> PlatformSupportCoordinator::apply_preference_intent(
    const generated::PlatformPreferenceIntentRequest& request) const {
  return intent_in(inner_, request);
}

std::ostream& operator<<(std::ostream& out, const PlatformSupportCoordinator& coordinator) {
  const auto support = coordinator.inner_->with_state([](CoordinatorInner::State& s) { return s.support; });
  return out << "PlatformSupportCoordinator { state: " << support << ", .. }";
}

}  // namespace velunor::client::policy
