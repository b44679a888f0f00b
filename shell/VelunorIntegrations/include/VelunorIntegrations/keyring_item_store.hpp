#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "VelunorShellSupport/client_names.hpp"
#include "VelunorShellSupport/device_key_item_store.hpp"
#include "VelunorShellSupport/secret_store.hpp"

namespace VelunorIntegrations {

// The device key's item: one secret in the person's keyring under a service
// and an account, kept on this computer only. Every call names the same
// address; the keyring's own message for a failure is logged where the
// keyring is spoken to, and only its kind decides the failure here.
class KeyringItemStore final : public VelunorShellSupport::DeviceKeyItemStore {
 public:
  static constexpr std::string_view label = "Velunor device key";

  KeyringItemStore(VelunorShellSupport::SecretStore& secrets, std::string service, std::string account)
      : secrets_(&secrets), service_(std::move(service)), account_(std::move(account)) {}
  // At the address the core derives from the bundle identifier and the
  // origin; a pair the core refuses is a configuration failure.
  static std::expected<KeyringItemStore, VelunorShellSupport::LocalFailure> make(
      VelunorShellSupport::SecretStore& secrets, const std::string& bundleIdentifier, const std::string& origin);

  const std::string& service() const noexcept { return service_; }
  const std::string& account() const noexcept { return account_; }
  // Every call's address: the service and account, neither shared between
  // computers nor in the application's protected store.
  VelunorShellSupport::SecretAddress address() const;

  std::expected<std::optional<VelunorShellSupport::SecretBytes>, VelunorShellSupport::DeviceKeyItemFailure> load(
      std::int64_t maximumBytes) const override;
  std::expected<void, VelunorShellSupport::DeviceKeyItemFailure> add(
      std::span<const std::uint8_t> bytes) const override;
  std::expected<void, VelunorShellSupport::DeviceKeyItemFailure> replace(
      std::span<const std::uint8_t> bytes) const override;
  std::expected<void, VelunorShellSupport::DeviceKeyItemFailure> delete_() const override;

 private:
  // The one secret at the address with its bytes and reference; nothing
  // when there is none.
  std::expected<std::optional<VelunorShellSupport::FoundSecret>, VelunorShellSupport::DeviceKeyItemFailure> match()
      const;

  VelunorShellSupport::SecretStore* secrets_;
  std::string service_;
  std::string account_;
};

}  // namespace VelunorIntegrations
