#pragma once

// The shared inside of the application policy state: its fields, the serial
// step queue and the operations its steps are made of.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velunor/async/oneshot.hpp"
#include "velunor/async/task.hpp"
#include "velunor/client/cache/application_policy_record.hpp"
#include "velunor/client/identity/application_policy_witness.hpp"
#include "velunor/client/identity/device_key_record.hpp"
#include "velunor/client/policy/application_policy_state.hpp"

namespace velunor::client::policy {

// How a stage of a step ended: go on (or, at the end, done), stop because the
// epoch or the authority moved on, or stop with a failure.
class Step {
 public:
  enum class Kind : std::uint8_t { Continue, Superseded, Failed };

  static Step go_on() { return Step(Kind::Continue, std::nullopt); }
  static Step superseded() { return Step(Kind::Superseded, std::nullopt); }
  static Step failed(error::ClientError error) { return Step(Kind::Failed, std::move(error)); }
  // Cancelled becomes Superseded; every other error Failed.
  static Step from(error::ClientError error);

  Kind kind() const noexcept { return kind_; }
  bool goes_on() const noexcept { return kind_ == Kind::Continue; }
  const std::optional<error::ClientError>& error() const noexcept { return error_; }

  friend bool operator==(const Step&, const Step&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Step& step);

 private:
  Step(Kind kind, std::optional<error::ClientError> error) : kind_(kind), error_(std::move(error)) {}

  Kind kind_;
  std::optional<error::ClientError> error_;
};

// Local(invalidInput): a check of the state's own failed.
error::ClientError invalid_input();

// Builds a witness; any refusal is invalid input.
std::expected<identity::ApplicationPolicyWitness, error::ClientError> witness(std::string generation,
                                                                              identity::WitnessState state,
                                                                              std::optional<std::string> scope_hash,
                                                                              std::optional<std::string> record_hash);

// Whether the denials refuse anything the built-in floor does not.
std::expected<bool, error::ClientError> adds_to_bundled_floor(
    const std::vector<protocol::generated::ApplicationDenial>& denials);

// Names the application policy scope in every scope hash; it must never
// change while stored records and witnesses are to be read back.
inline constexpr std::string_view kScopeLabel = "velunor-application-policy-scope-v1";

struct ApplicationPolicyState::Inner : std::enable_shared_from_this<ApplicationPolicyState::Inner> {
  struct State {
    std::optional<std::uint64_t> reset_pending;
    std::optional<async::oneshot::Receiver<bool>> tail;
    std::optional<identity::ApplicationPolicyWitness> known_witness;
    std::optional<cache::ApplicationPolicyRecord> record;
    std::optional<identity::LocalDeviceIdentity> identity;
    std::optional<protocol::generated::ApplicationPolicy> adopted_policy;
    bool restored = false;
    bool restrictive = false;
    bool closed = false;
  };

  // What a queued step ended with: its failure (reset only), or the fault it
  // ended by, to be continued in the awaiting task.
  struct StepEnd {
    std::optional<error::ClientError> failure;
    std::exception_ptr fault;
  };
  using StepBody = std::function<boost::asio::awaitable<std::optional<error::ClientError>>()>;

  explicit Inner(Parts parts) : parts(std::move(parts)) {}

  Parts parts;
  // Draws 16 random bytes; replaced by tests to make the source fail.
  std::function<bool(std::span<std::uint8_t>)> random;

  mutable std::mutex mutex;
  State state;

  template <typename F>
  decltype(auto) with_state(F f) {
    const std::lock_guard lock(mutex);
    return f(state);
  }

  // The queue. Steps run one at a time in the order of their enqueue calls,
  // each after its predecessor's task ended in any way. A step that faults
  // first fails closed under its epoch.
  async::JoinHandle<StepEnd> enqueue(std::uint64_t epoch, StepBody body);
  // The step's failure; none with no failure or when the runtime dropped the
  // step (it counts as done: `dropped` tells). Rethrows a step's fault.
  static boost::asio::awaitable<std::optional<error::ClientError>> settle(async::JoinHandle<StepEnd> step,
                                                                          bool* dropped = nullptr);

  Step current(std::uint64_t epoch) const;
  std::expected<void, error::ClientError> current_client(std::uint64_t epoch) const;
  static Step authorized(const Authority& authority);
  std::expected<std::string, error::ClientError> new_generation() const;
  bool fresh(const cache::ApplicationPolicyRecord& record) const;
  void publish(const cache::ApplicationPolicyRecord* record, std::uint64_t epoch);
  void publish_closed(std::uint64_t epoch);
  void fail_closed(std::uint64_t epoch, bool restrictive);

  std::string scope_hash(const protocol::generated::UserId& user, const identity::LocalDeviceIdentity& identity,
                         std::string_view generation) const;
  boost::asio::awaitable<void> restore(std::uint64_t epoch);
  boost::asio::awaitable<Step> write_pending(identity::ApplicationPolicyWitness pending, std::uint64_t epoch);
  struct Checkpoint {
    std::optional<identity::ApplicationPolicyWitness> witness;
    std::optional<error::ClientError> failure;
  };
  boost::asio::awaitable<Checkpoint> checkpoint_for_reset(std::uint64_t epoch);
  boost::asio::awaitable<std::expected<identity::ApplicationPolicyWitness, error::ClientError>> inactive_checkpoint(
      std::optional<identity::ApplicationPolicyWitness> expected, std::uint64_t epoch);

  boost::asio::awaitable<void> accept(std::uint64_t epoch, protocol::generated::UserId user,
                                      std::optional<protocol::generated::ApplicationPolicy> policy,
                                      Authority authority);
  boost::asio::awaitable<std::optional<error::ClientError>> perform_reset(std::uint64_t epoch, Teardown teardown,
                                                                          bool retain_witness);

 private:
  boost::asio::awaitable<Step> restoring(std::uint64_t epoch);
  boost::asio::awaitable<Step> restore_without_checkpoint(std::uint64_t epoch,
                                                          const identity::LocalDeviceIdentity& identity,
                                                          std::optional<cache::SnapshotEnvelope> envelope);
  boost::asio::awaitable<Step> reconcile(const std::optional<identity::ApplicationPolicyWitness>& expected,
                                         std::uint64_t epoch);
  // An incoming policy adopted: taken when it may be, its record and
  // witness stored and the policy published.
  boost::asio::awaitable<Step> adopting(std::uint64_t epoch, const protocol::generated::UserId& user,
                                        const protocol::generated::ApplicationPolicy& policy,
                                        const Authority& authority);
  // The device's identity read afresh for an adoption, with the record and
  // witness the state held for it.
  struct Holding {
    identity::LocalDeviceIdentity identity;
    std::optional<cache::ApplicationPolicyRecord> record;
    std::optional<identity::ApplicationPolicyWitness> witness;
  };
  // The epoch still current and the authority still held.
  Step checkpoint(std::uint64_t epoch, const Authority& authority) const;
  // The incoming policy normalised, for this platform and agent version,
  // and agreeing with the adopted policy of its revision; an older revision
  // ends the adoption as going on.
  std::expected<protocol::generated::ApplicationPolicy, Step> admissible(
      const protocol::generated::ApplicationPolicy& incoming);
  // The identity read afresh: the one restored, or the same key enrolled
  // since with a device id; taken as the state's.
  boost::asio::awaitable<std::expected<Holding, Step>> identity_holding(std::uint64_t epoch,
                                                                        const Authority& authority);
  // The held witness's generation, or a new one for a first record.
  std::expected<std::string, Step> generation_for(const Holding& held) const;
  // The held record's denials with the policy's, normalised.
  std::expected<std::vector<protocol::generated::ApplicationDenial>, Step> cumulative_with(
      const Holding& held, const protocol::generated::ApplicationPolicy& policy);
  // A first policy that refuses nothing beyond the built-in floor, adopted
  // without a record: how the adoption ends, or nothing when a record is
  // kept.
  std::optional<Step> adopted_within_floor(const std::vector<protocol::generated::ApplicationDenial>& cumulative,
                                           const protocol::generated::ApplicationPolicy& policy, std::uint64_t epoch);
  // The record made terminal where the cache cannot fit it, then saved
  // behind a pending witness: the witness written.
  boost::asio::awaitable<std::expected<identity::ApplicationPolicyWitness, Step>> store_record(
      cache::ApplicationPolicyRecord& record, const protocol::generated::DeviceId& device_id,
      const protocol::generated::UserId& user, std::uint64_t epoch, const Authority& authority);
  // The record's final witness written over the pending one; the record,
  // its witness and the policy taken as the state's and published.
  boost::asio::awaitable<Step> commit(const cache::ApplicationPolicyRecord& record,
                                      const identity::ApplicationPolicyWitness& pending,
                                      const protocol::generated::ApplicationPolicy& policy, std::uint64_t epoch,
                                      const Authority& authority);
};

// Equal in public key, fingerprint and device id.
bool same_identity(const identity::LocalDeviceIdentity& a, const identity::LocalDeviceIdentity& b);

}  // namespace velunor::client::policy
