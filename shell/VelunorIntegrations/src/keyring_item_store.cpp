#include "VelunorIntegrations/keyring_item_store.hpp"

#include "VelunorCore/generated/values_objects.hpp"

namespace VelunorIntegrations {

using VelunorShellSupport::DeviceKeyItemFailure;
using VelunorShellSupport::FoundSecret;
using VelunorShellSupport::MayAsk;
using VelunorShellSupport::SecretBytes;
using VelunorShellSupport::SecretStoreError;

namespace {

enum class Call { add, replace, remove, match };

// The failure of a keyring error; nothing where the call counts it as done
// (no secret to delete) or as no item (a match).
std::optional<DeviceKeyItemFailure> failureOf(const SecretStoreError& error, Call call) {
  switch (error.kind) {
    case SecretStoreError::Kind::locked:
    case SecretStoreError::Kind::refused:
      return DeviceKeyItemFailure::locked;
    case SecretStoreError::Kind::notFound:
      if (call == Call::remove || call == Call::match) return std::nullopt;
      return DeviceKeyItemFailure::missing;
    case SecretStoreError::Kind::duplicate:
      return DeviceKeyItemFailure::duplicate;
    case SecretStoreError::Kind::unavailable:
    case SecretStoreError::Kind::failed:
      break;
  }
  return DeviceKeyItemFailure::storage;
}

std::expected<void, DeviceKeyItemFailure> done(const std::expected<void, SecretStoreError>& outcome, Call call) {
  if (outcome) return {};
  if (const auto failure = failureOf(outcome.error(), call)) return std::unexpected(*failure);
  return {};
}

}  // namespace

std::expected<KeyringItemStore, VelunorShellSupport::LocalFailure> KeyringItemStore::make(
    VelunorShellSupport::SecretStore& secrets, const std::string& bundleIdentifier, const std::string& origin) {
  auto address = VelunorCore::deviceKeyAddress(bundleIdentifier, origin);
  if (!address) return std::unexpected(VelunorShellSupport::LocalFailure::configuration);
  return KeyringItemStore(secrets, std::move(address->service), std::move(address->account));
}

VelunorShellSupport::SecretAddress KeyringItemStore::address() const { return {service_, account_, false, false}; }

std::expected<std::optional<FoundSecret>, DeviceKeyItemFailure> KeyringItemStore::match() const {
  // Two, so that a second item at the address shows instead of hiding.
  auto found = secrets_->find({address(), std::nullopt}, 2, true, MayAsk::no);
  if (!found) {
    if (const auto failure = failureOf(found.error(), Call::match)) return std::unexpected(*failure);
    return std::nullopt;
  }
  if (found->size() == 2) return std::unexpected(DeviceKeyItemFailure::ambiguous);
  if (found->size() != 1) return std::unexpected(DeviceKeyItemFailure::storage);
  auto& one = found->front();
  if (!one.secret || one.reference.empty()) return std::unexpected(DeviceKeyItemFailure::storage);
  return std::move(one);
}

std::expected<std::optional<SecretBytes>, DeviceKeyItemFailure> KeyringItemStore::load(
    std::int64_t maximumBytes) const {
  auto found = match();
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::nullopt;
  if (static_cast<std::int64_t>((*found)->secret->size()) > maximumBytes) {
    return std::unexpected(DeviceKeyItemFailure::tooLarge);
  }
  return std::move((*found)->secret);
}

std::expected<void, DeviceKeyItemFailure> KeyringItemStore::add(std::span<const std::uint8_t> bytes) const {
  return done(secrets_->store(address(), label, bytes, MayAsk::no), Call::add);
}

std::expected<void, DeviceKeyItemFailure> KeyringItemStore::replace(std::span<const std::uint8_t> bytes) const {
  auto found = match();
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::unexpected(DeviceKeyItemFailure::missing);
  // Pinned to the one item found, by its reference.
  const VelunorShellSupport::SecretQuery pinned{address(), std::vector{std::move((*found)->reference)}};
  return done(secrets_->replace(pinned, bytes, std::nullopt, MayAsk::no), Call::replace);
}

std::expected<void, DeviceKeyItemFailure> KeyringItemStore::delete_() const {
  return done(secrets_->erase({address(), std::nullopt}, MayAsk::no), Call::remove);
}

}  // namespace VelunorIntegrations
