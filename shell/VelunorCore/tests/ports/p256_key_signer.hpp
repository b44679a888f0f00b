#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "VelunorCore/generated/client_ports_objects.hpp"
#include "VelunorCore/generated/keyboard_ports_objects.hpp"

namespace VelunorCore::testing {

// The key hardware as OpenSSL: P-256 keys whose sealed form is the private
// key's DER behind a marker, so only this signer opens it. Each method can be
// made to fail once with a typed failure, or with an untyped one.
class P256KeySigner final : public KeySigner {
 public:
  // The next call of `method` ("create", "restore", "sign", "discard")
  // fails with `failure`.
  void failNext(const std::string& method, KeyFailure failure);
  // The next call of `method` throws an error that is no KeyFailure.
  void throwNext(const std::string& method);
  // The methods called, in order.
  std::vector<std::string> calls() const;

  bool isAvailable() override;
  std::expected<SealedKey, BoundaryError<KeyFailure>> create() override;
  std::expected<std::vector<std::uint8_t>, BoundaryError<KeyFailure>> restore(
      const std::vector<std::uint8_t>& sealed) override;
  std::expected<std::vector<std::uint8_t>, BoundaryError<KeyFailure>> sign(
      const std::vector<std::uint8_t>& sealed, const std::vector<std::uint8_t>& message) override;
  std::expected<void, BoundaryError<KeyFailure>> discard(const std::vector<std::uint8_t>& sealed) override;
  bool discardNeedsBlob() override;

 private:
  // The failure planned for this call, after logging it.
  std::optional<KeyFailure> enter(const std::string& method);

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::map<std::string, KeyFailure> failures_;
  std::map<std::string, bool> throws_;
};

// The phone keyboard's key as one OpenSSL P-256 key.
class P256KeyboardKey final : public KeyboardKeySigner {
 public:
  P256KeyboardKey();
  ~P256KeyboardKey() override;
  std::expected<std::vector<std::uint8_t>, BoundaryError<KeyboardKeyFailure>> publicKey() override;
  std::expected<std::vector<std::uint8_t>, BoundaryError<KeyboardKeyFailure>> sign(
      const std::vector<std::uint8_t>& message) override;

 private:
  std::vector<std::uint8_t> sealed_;
};

// Whether `signature` (64 bytes, r then s) is a P-256 / SHA-256 signature of
// `message` by the X9.63 public key.
bool verifiesP256(const std::vector<std::uint8_t>& publicX963, const std::vector<std::uint8_t>& message,
                  const std::vector<std::uint8_t>& signature);

}  // namespace VelunorCore::testing
