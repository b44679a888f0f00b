#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/async/duration.hpp"
#include "velunor/client/config/client_configuration.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/identity/device_key_store.hpp"
#include "velunor/client/ports/proof_freshness.hpp"
#include "velunor/client/signed_request.hpp"
#include "velunor/client/signer/identity_provider.hpp"
#include "velunor/protocol/proof/target.hpp"

namespace velunor::client::live {

// The keyboard key, whose private half stays with the platform. Calls may
// block the calling task until the key answers.
class KeyboardKeySigning {
 public:
  virtual ~KeyboardKeySigning() = default;
  // The public key as an uncompressed P-256 point, or nothing when the key
  // is not available.
  virtual std::optional<std::vector<std::uint8_t>> public_key() = 0;
  // The 64-byte ECDSA P-256 / SHA-256 signature (r then s) of the message, or
  // nothing when the key cannot sign.
  virtual std::optional<std::vector<std::uint8_t>> sign(std::span<const std::uint8_t> message) = 0;
};

// The key's fingerprint: the SHA-256 of the public key bytes as 43
// characters of unpadded base64url.
std::string keyboard_fingerprint(std::span<const std::uint8_t> public_key);

// Signs requests with the keyboard key: the keyboard proof text of the
// request, signed by the key and verified here against its public half, in
// four headers. Immutable and shared; many tasks may sign at once, and a
// signing in progress keeps what it needs even if the signer goes away.
class KeyboardRequestSigner {
 public:
  KeyboardRequestSigner(config::ClientConfiguration configuration, std::shared_ptr<KeyboardKeySigning> signing,
                        std::shared_ptr<ports::ProofFreshness> freshness);

  // The signed request with the configuration's origins and the given
  // deadline, else the configured request deadline. A missing key or
  // signature, a refused proof text or a signature that does not verify is
  // Local(signing); a failure of the freshness source is returned unchanged.
  boost::asio::awaitable<std::expected<SignedRequest, error::ClientError>> sign_with(
      std::string method, protocol::proof::RequestTarget target, protocol::Secret body,
      std::optional<async::Duration> deadline = std::nullopt) const;

  // sign_with under the given deadline.
  boost::asio::awaitable<std::expected<SignedRequest, error::ClientError>> sign_within(
      std::string method, protocol::proof::RequestTarget target, protocol::Secret body, async::Duration deadline) const;

  // KeyboardRequestSigner { origin: "https://api.velunor.test", .. }
  std::string debug() const;
  friend std::ostream& operator<<(std::ostream& out, const KeyboardRequestSigner& signer) {
    return out << signer.debug();
  }

 private:
  config::ClientConfiguration configuration_;
  std::shared_ptr<KeyboardKeySigning> signing_;
  std::shared_ptr<ports::ProofFreshness> freshness_;
};

// The identity and device key of a client that signs with the keyboard key
// only: nobody is signed in and no device is enrolled. Every answer is ready
// at once.
class KeyboardOnly final : public signer::IdentityProvider, public identity::DeviceKeyStore {
 public:
  // signedOut.
  boost::asio::awaitable<std::expected<protocol::Secret, error::IdentityFailure>> access_token() override;
  // signedOut.
  boost::asio::awaitable<std::expected<protocol::Secret, error::IdentityFailure>> refreshed_access_token() override;
  // Signed out.
  boost::asio::awaitable<signer::IdentityState> state() override;
  // Succeeds; there is nothing to end.
  boost::asio::awaitable<std::expected<void, error::IdentityFailure>> sign_out() override;

  // Local(notEnrolled).
  boost::asio::awaitable<std::expected<identity::LocalDeviceIdentity, error::ClientError>> identity() override;
  // Local(notEnrolled).
  boost::asio::awaitable<std::expected<protocol::generated::DeviceProofSignature, error::ClientError>> sign(
      protocol::proof::DeviceProofRequest request) override;
  // Drops the id; Local(notEnrolled).
  boost::asio::awaitable<std::expected<void, error::ClientError>> record_enrollment(
      protocol::generated::DeviceId device_id) override;
  // Succeeds; there is nothing to destroy.
  boost::asio::awaitable<std::expected<void, error::ClientError>> destroy() override;

  friend std::ostream& operator<<(std::ostream& out, const KeyboardOnly&) { return out << "KeyboardOnly"; }
};

}  // namespace velunor::client::live
