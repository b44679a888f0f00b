#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "VelunorPlatform/Base/property_list.hpp"
#include "VelunorPlatform/Security/keychain.hpp"
#include "VelunorShellSupport/client_names.hpp"
#include "VelunorShellSupport/device_key_item_store.hpp"

namespace VelunorIntegrations {

// The device key's item: one generic password in the login keychain under
// a service and an account, never synchronised.
class LoginKeychainItemStore final : public VelunorShellSupport::DeviceKeyItemStore {
 public:
  static constexpr std::string_view label = "Velunor device key";

  LoginKeychainItemStore(VelunorPlatform::Keychain& keychain, std::string service, std::string account)
      : keychain_(&keychain), service_(std::move(service)), account_(std::move(account)) {}
  // At the address the core derives from the bundle identifier and the
  // origin; a pair the core refuses is a configuration failure.
  static std::expected<LoginKeychainItemStore, VelunorShellSupport::LocalFailure> make(
      VelunorPlatform::Keychain& keychain, const std::string& bundleIdentifier, const std::string& origin);

  const std::string& service() const noexcept { return service_; }
  const std::string& account() const noexcept { return account_; }

  std::expected<std::optional<VelunorShellSupport::SecretBytes>, VelunorShellSupport::DeviceKeyItemFailure> load(
      std::int64_t maximumBytes) const override;
  std::expected<void, VelunorShellSupport::DeviceKeyItemFailure> add(
      std::span<const std::uint8_t> bytes) const override;
  std::expected<void, VelunorShellSupport::DeviceKeyItemFailure> replace(
      std::span<const std::uint8_t> bytes) const override;
  std::expected<void, VelunorShellSupport::DeviceKeyItemFailure> delete_() const override;

 private:
  struct Found {
    VelunorShellSupport::SecretBytes data;
    VelunorPlatform::PropertyList::Data reference;
  };

  // Every call starts from it: the item's class, service and account, not
  // synchronised, in the login keychain.
  VelunorPlatform::PropertyListDictionary query() const;
  // The one item at the address with its persistent reference; nothing
  // when there is none.
  std::expected<std::optional<Found>, VelunorShellSupport::DeviceKeyItemFailure> match() const;

  VelunorPlatform::Keychain* keychain_;
  std::string service_;
  std::string account_;
};

}  // namespace VelunorIntegrations
