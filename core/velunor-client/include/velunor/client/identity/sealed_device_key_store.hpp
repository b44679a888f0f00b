#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "velunor/async/runtime_handle.hpp"
#include "velunor/client/identity/device_key_store.hpp"
#include "velunor/client/identity/key_signer.hpp"
#include "velunor/client/identity/secure_store.hpp"

namespace velunor::client::identity {

// The device key kept as a sealed blob inside one record in the platform's
// secure store. Every operation is one turn on the runtime's blocking pool,
// one turn at a time per store, port calls included; the record is cached
// after the first successful load. Copies share the same state.
class SealedDeviceKeyStore final : public DeviceKeyStore,
                                   public DeviceRecordReading,
                                   public ApplicationPolicyWitnessStore {
 public:
  // Reads nothing; the first operation does the work.
  SealedDeviceKeyStore(std::shared_ptr<SecureStore> secure_store, std::shared_ptr<KeySigner> key_signer,
                       async::RuntimeHandle runtime);

  boost::asio::awaitable<std::expected<LocalDeviceIdentity, error::ClientError>> identity() override;
  boost::asio::awaitable<std::expected<protocol::generated::DeviceProofSignature, error::ClientError>> sign(
      protocol::proof::DeviceProofRequest request) override;
  boost::asio::awaitable<std::expected<void, error::ClientError>> record_enrollment(
      protocol::generated::DeviceId device_id) override;
  boost::asio::awaitable<std::expected<void, error::ClientError>> destroy() override;
  boost::asio::awaitable<std::expected<std::optional<protocol::generated::DeviceId>, error::ClientError>>
  stored_device_id() override;
  boost::asio::awaitable<std::expected<std::optional<ApplicationPolicyWitness>, error::ClientError>> policy_witness()
      override;
  boost::asio::awaitable<std::expected<void, error::ClientError>> write_policy_witness(
      ApplicationPolicyWitness witness, std::optional<ApplicationPolicyWitness> expected) override;

  // "SealedDeviceKeyStore [REDACTED]": the record is never printed.
  std::string debug() const { return "SealedDeviceKeyStore [REDACTED]"; }
  friend std::ostream& operator<<(std::ostream& out, const SealedDeviceKeyStore& store) { return out << store.debug(); }

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  async::RuntimeHandle runtime_;
};

}  // namespace velunor::client::identity
