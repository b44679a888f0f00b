#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "velunor/client/cache/application_policy_record.hpp"
#include "velunor/client/cache/local_value.hpp"
#include "velunor/protocol/generated/identity.hpp"
#include "velunor/protocol/generated/preferences.hpp"
#include "velunor/protocol/generated/usage.hpp"
#include "velunor/protocol/generated/versions.hpp"

namespace velunor::client::cache {

// A server value with the wall-clock time at which it was stored.
template <typename T>
struct Stamped {
  // Milliseconds since the Unix epoch; never negative in a valid file.
  std::int64_t stored_at_ms = 0;
  T value;

  friend bool operator==(const Stamped&, const Stamped&) = default;
};

// Everything the cache keeps for one enrolled device, in memory and, byte
// for byte, in the cache file. A plain value.
struct SnapshotEnvelope {
  // The names the file carries.
  static constexpr std::string_view format_label = "velunor-snapshot-cache";

  protocol::generated::DeviceId device_id;
  std::optional<protocol::generated::UserId> user_id{};
  std::optional<Stamped<protocol::generated::Preferences>> preferences{};
  std::optional<Stamped<protocol::generated::UsageSummaryResponse>> usage{};
  std::optional<Stamped<protocol::generated::ProtocolRequirements>> protocol_requirements{};
  std::optional<ApplicationPolicyRecord> application_policy{};

  // An envelope for the device with nothing else in it.
  static SnapshotEnvelope empty(protocol::generated::DeviceId device_id) {
    return SnapshotEnvelope{.device_id = std::move(device_id)};
  }

  // The file's content: canonical JSON, version 2 exactly when a policy
  // record is held, absent members left out.
  std::string canonical_data() const;

  // Reads a file strictly and accepts it only when it re-encodes to the very
  // same bytes; the first failure is answered.
  static std::expected<SnapshotEnvelope, LocalDecodeError> decode(std::string_view bytes);

  // Whether there is anything worth keeping beyond the device and user ids.
  bool holds_entries() const noexcept { return preferences || usage || protocol_requirements || application_policy; }

  friend bool operator==(const SnapshotEnvelope&, const SnapshotEnvelope&) = default;
};

// Names the device and which entries are held; values are never printed.
std::ostream& operator<<(std::ostream& out, const SnapshotEnvelope& envelope);

}  // namespace velunor::client::cache
