#pragma once

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <optional>

#include "velunor/client/error/client_error.hpp"
#include "velunor/client/identity/device_key_record.hpp"
#include "velunor/protocol/generated/identity.hpp"
#include "velunor/protocol/proof/message.hpp"

namespace velunor::client::identity {

// The device's identity as the client uses it: created on first use, signing
// proof texts, recording enrolment, destroyed on request.
class DeviceKeyStore {
 public:
  virtual ~DeviceKeyStore() = default;
  // Creates the key when none is stored.
  virtual boost::asio::awaitable<std::expected<LocalDeviceIdentity, error::ClientError>> identity() = 0;
  // The proof text of the request signed by the device key; the request's
  // subject must name this device. Creates the key when none is stored.
  virtual boost::asio::awaitable<std::expected<protocol::generated::DeviceProofSignature, error::ClientError>> sign(
      protocol::proof::DeviceProofRequest request) = 0;
  // Stores the id the server gave at enrolment. Creates the key when none is stored.
  virtual boost::asio::awaitable<std::expected<void, error::ClientError>> record_enrollment(
      protocol::generated::DeviceId device_id) = 0;
  virtual boost::asio::awaitable<std::expected<void, error::ClientError>> destroy() = 0;
};

// Reads the enrolled device id without opening the key; never creates one.
class DeviceRecordReading {
 public:
  virtual ~DeviceRecordReading() = default;
  virtual boost::asio::awaitable<std::expected<std::optional<protocol::generated::DeviceId>, error::ClientError>>
  stored_device_id() = 0;
};

// The witness of the committed application policy, kept with the device key.
class ApplicationPolicyWitnessStore {
 public:
  virtual ~ApplicationPolicyWitnessStore() = default;
  // Read afresh every time; none when no record or no witness is stored.
  virtual boost::asio::awaitable<std::expected<std::optional<ApplicationPolicyWitness>, error::ClientError>>
  policy_witness() = 0;
  // Replaces the stored witness only when the stored one equals `expected`
  // (none: no witness yet). Needs an enrolled record; never creates a key.
  // Succeeds only when the item reads back as exactly the bytes written.
  virtual boost::asio::awaitable<std::expected<void, error::ClientError>> write_policy_witness(
      ApplicationPolicyWitness witness, std::optional<ApplicationPolicyWitness> expected) = 0;
};

}  // namespace velunor::client::identity
