#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velunor/client/cache/local_value.hpp"
#include "velunor/protocol/generated/application_policy.hpp"
#include "velunor/protocol/json/value.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::client::cache {

// Whether the record still carries a policy, or gave up on it until a reset.
enum class RecordState : std::uint8_t {
  Active,
  Terminal,
};

}  // namespace velunor::client::cache

template <>
struct velunor::protocol::runtime::ClosedSetNames<velunor::client::cache::RecordState> {
  using State = velunor::client::cache::RecordState;
  static constexpr std::pair<State, std::string_view> members[] = {
      {State::Active, "active"},
      {State::Terminal, "terminal"},
  };
};

namespace velunor::client::cache {

std::ostream& operator<<(std::ostream& out, RecordState state);

// The application policy the device committed to for one user within one
// policy generation: the last accepted server policy and every denial taken
// on since the generation began. A plain value; the reader enforces its
// invariants, and nothing that breaks one is ever written.
struct ApplicationPolicyRecord {
  // The most denials a record holds, and the longest canonical text they may take.
  static constexpr std::size_t max_denials = 200;
  static constexpr std::size_t max_denial_bytes = 65536;

  // A lowercase canonical UUID; the witness carries the same one.
  std::string generation;
  // 64 lowercase hexadecimal digits.
  std::string scope_hash;
  RecordState state = RecordState::Terminal;
  // Present exactly when the record is active.
  std::optional<protocol::generated::ApplicationPolicy> accepted{};
  // Normalised; empty when terminal.
  std::vector<protocol::generated::ApplicationDenial> cumulative{};
  // Wall-clock milliseconds when the record was made; never negative.
  std::int64_t stored_at_ms = 0;

  // {"storedAtMs":n,"value":{"generation","scopeHash","state","accepted","cumulative"}},
  // "accepted" left out when absent.
  protocol::json::JsonValue canonical_json() const;

  // Strict reading at `path`; every refusal is a violation naming the member.
  static std::expected<ApplicationPolicyRecord, LocalDecodeError> from_json(const protocol::json::JsonValue& value,
                                                                            const protocol::json::DataPath& path);

  // policy_digest of the canonical bytes; covers every field.
  std::string digest() const;

  friend bool operator==(const ApplicationPolicyRecord&, const ApplicationPolicyRecord&) = default;
};

std::ostream& operator<<(std::ostream& out, const ApplicationPolicyRecord& record);

// SHA-256 of the bytes as 64 lowercase hexadecimal digits.
std::string policy_digest(std::string_view bytes);

// The canonical text of the array of the denials' canonical JSON, in order.
std::string denial_bytes(std::span<const protocol::generated::ApplicationDenial> denials);

}  // namespace velunor::client::cache
