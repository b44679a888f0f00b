#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "velunor/protocol/json/value.hpp"
#include "velunor/protocol/json/violation.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::client::identity {

// Where the application policy state stands with the policy it took on.
enum class WitnessState : std::uint8_t {
  inactive,
  pending,
  committed,
  terminal,
  resetPending,
};

}  // namespace velunor::client::identity

template <>
struct velunor::protocol::runtime::ClosedSetNames<velunor::client::identity::WitnessState> {
  using State = velunor::client::identity::WitnessState;
  static constexpr std::pair<State, std::string_view> members[] = {
      {State::inactive, "inactive"}, {State::pending, "pending"},           {State::committed, "committed"},
      {State::terminal, "terminal"}, {State::resetPending, "resetPending"},
  };
};

namespace velunor::client::identity {

std::ostream& operator<<(std::ostream& out, WitnessState state);

// 36 bytes: lowercase hexadecimal digits with "-" at 8, 13, 18 and 23.
bool is_lowercase_uuid(std::string_view text) noexcept;

// The application policy the device took on: a generation, a state and the
// hashes of the policy's scope and record, kept inside the device key record.
// Only valid witnesses exist.
class ApplicationPolicyWitness {
 public:
  // The largest canonical JSON a witness may have, in bytes.
  static constexpr std::size_t max_canonical_bytes = 512;

  // Filter at the root when the generation is not a lowercase UUID shape, a
  // hash is not 64 lowercase hexadecimal digits, the hashes present do not
  // fit the state, or the canonical JSON would exceed 512 bytes.
  static std::expected<ApplicationPolicyWitness, protocol::json::SchemaViolation> make(
      std::string generation, WitnessState state, std::optional<std::string> scope_hash,
      std::optional<std::string> record_hash);

  // Reads the witness object at `path`; refuses unknown members, a format
  // version other than 1 and whatever `make` refuses.
  static std::expected<ApplicationPolicyWitness, protocol::json::SchemaViolation> from_json(
      const protocol::json::JsonValue& value, const protocol::json::DataPath& path);

  // {"formatVersion":1,"generation":...,"recordHash":...,"scopeHash":...,"state":...}
  // with its members in canonical order and absent hashes left out.
  protocol::json::JsonValue canonical_json() const;

  const std::string& generation() const noexcept { return generation_; }
  WitnessState state() const noexcept { return state_; }
  const std::optional<std::string>& scope_hash() const noexcept { return scope_hash_; }
  const std::optional<std::string>& record_hash() const noexcept { return record_hash_; }

  std::string debug() const;
  friend bool operator==(const ApplicationPolicyWitness&, const ApplicationPolicyWitness&) = default;
  friend std::ostream& operator<<(std::ostream& out, const ApplicationPolicyWitness& witness) {
    return out << witness.debug();
  }

 private:
  ApplicationPolicyWitness(std::string generation, WitnessState state, std::optional<std::string> scope_hash,
                           std::optional<std::string> record_hash)
      : generation_(std::move(generation)),
        state_(state),
        scope_hash_(std::move(scope_hash)),
        record_hash_(std::move(record_hash)) {}

  std::string generation_;
  WitnessState state_;
  std::optional<std::string> scope_hash_;
  std::optional<std::string> record_hash_;
};

}  // namespace velunor::client::identity
