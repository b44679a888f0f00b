#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/client/identity/application_policy_witness.hpp"
#include "velunor/protocol/generated/identity.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"
#include "velunor/protocol/secret.hpp"

namespace velunor::client::identity {

// The public view of the device: what names it in requests. No key material.
struct LocalDeviceIdentity {
  protocol::generated::DevicePublicKey public_key;
  protocol::generated::DeviceKeyFingerprint fingerprint;
  std::optional<protocol::generated::DeviceId> device_id;

  friend bool operator==(const LocalDeviceIdentity&, const LocalDeviceIdentity&) = default;
};

// The one item kept in the platform's secure store: the sealed key blob, its
// public key and fingerprint, the enrolled device id and the policy witness.
// Every value holds its invariants: a sealed key, a public key on P-256, the
// fingerprint of that key, and a device id wherever there is a witness.
class DeviceKeyRecord {
 public:
  // The largest stored form, in bytes.
  static constexpr std::size_t max_stored_bytes = 4096;

  // The record of a freshly created key, without a witness. Filter at the
  // root when the blob is empty or the key is not a point of P-256.
  static std::expected<DeviceKeyRecord, protocol::json::SchemaViolation> make(
      std::vector<std::uint8_t> sealed_key, std::span<const std::uint8_t> public_key,
      std::optional<protocol::generated::DeviceId> device_id);

  // Reads stored bytes, accepting only exactly what canonical_data() writes.
  static std::expected<DeviceKeyRecord, protocol::runtime::DecodeError> decode(std::string_view bytes);

  // The canonical JSON of the record; its UTF-8 bytes are the stored form,
  // which holds the sealed key.
  protocol::Secret canonical_data() const;

  // The 65 bytes behind the public key text.
  std::optional<std::vector<std::uint8_t>> public_key_bytes() const;

  LocalDeviceIdentity identity() const;

  const protocol::Secret& sealed_key() const noexcept { return sealed_key_; }
  const protocol::generated::DevicePublicKey& public_key() const noexcept { return public_key_; }
  const protocol::generated::DeviceKeyFingerprint& fingerprint() const noexcept { return fingerprint_; }
  const std::optional<protocol::generated::DeviceId>& device_id() const noexcept { return device_id_; }
  const std::optional<ApplicationPolicyWitness>& policy_witness() const noexcept { return policy_witness_; }

  // A copy with the device id set; the record keeps its other fields.
  DeviceKeyRecord with_device_id(protocol::generated::DeviceId device_id) const;
  // A copy carrying the witness; none when the record has no device id.
  std::optional<DeviceKeyRecord> with_policy_witness(ApplicationPolicyWitness witness) const;

  // The sealed key is secret: "DeviceKeyRecord [REDACTED]".
  std::string debug() const;
  friend std::ostream& operator<<(std::ostream& out, const DeviceKeyRecord& record) { return out << record.debug(); }

 private:
  DeviceKeyRecord(protocol::Secret sealed_key, protocol::generated::DevicePublicKey public_key,
                  protocol::generated::DeviceKeyFingerprint fingerprint,
                  std::optional<protocol::generated::DeviceId> device_id,
                  std::optional<ApplicationPolicyWitness> policy_witness);

  protocol::Secret sealed_key_;
  protocol::generated::DevicePublicKey public_key_;
  protocol::generated::DeviceKeyFingerprint fingerprint_;
  std::optional<protocol::generated::DeviceId> device_id_;
  std::optional<ApplicationPolicyWitness> policy_witness_;
};

}  // namespace velunor::client::identity
