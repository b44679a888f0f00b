#include "VelunorPorts/sealed_key_signer.hpp"

namespace VelunorPorts {

using Bytes = std::vector<std::uint8_t>;
using VelunorCore::BoundaryError;
using VelunorCore::KeyFailure;
using VelunorShellSupport::DeviceKeySealerFailure;

KeyFailure SealedKeySigner::translated(DeviceKeySealerFailure failure) {
  switch (failure) {
    case DeviceKeySealerFailure::unavailable:
      return KeyFailure::Unavailable;
    case DeviceKeySealerFailure::locked:
      return KeyFailure::Locked;
    case DeviceKeySealerFailure::unrecoverable:
      return KeyFailure::Unrecoverable;
    case DeviceKeySealerFailure::failed:
      return KeyFailure::Failed;
  }
  return KeyFailure::Failed;
}

bool SealedKeySigner::isAvailable() { return sealer_.isAvailable(); }

std::expected<VelunorCore::SealedKey, BoundaryError<KeyFailure>> SealedKeySigner::create() {
  auto key = sealer_.create();
  if (!key) return std::unexpected(translated(key.error()));
  return VelunorCore::SealedKey{key->sealed.copy(), key->signer->public_().x963Representation};
}

std::expected<Bytes, BoundaryError<KeyFailure>> SealedKeySigner::restore(const Bytes& sealed) {
  auto signer = sealer_.restore(sealed);
  if (!signer) return std::unexpected(translated(signer.error()));
  return (*signer)->public_().x963Representation;
}

std::expected<Bytes, BoundaryError<KeyFailure>> SealedKeySigner::sign(const Bytes& sealed, const Bytes& message) {
  auto signer = sealer_.restore(sealed);
  if (!signer) return std::unexpected(translated(signer.error()));
  auto signature = (*signer)->signature(message);
  if (!signature) return std::unexpected(translated(signature.error()));
  return std::move(signature->rawRepresentation);
}

std::expected<void, BoundaryError<KeyFailure>> SealedKeySigner::discard(const Bytes&) { return {}; }

bool SealedKeySigner::discardNeedsBlob() { return false; }

}  // namespace VelunorPorts
