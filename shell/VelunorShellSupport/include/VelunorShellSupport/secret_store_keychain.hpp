#pragma once

#include "VelunorPlatform/Security/keychain.hpp"
#include "VelunorShellSupport/secret_store.hpp"

namespace VelunorShellSupport {

// The keychain's generic-password items over a secret store: a query's
// class, service, account and two flags are the secret's address, an
// item's persistent reference is the secret's reference, and the store's
// errors are the keychain's statuses (statusOf). Only a call whose query
// allows interaction (kSecUseAuthenticationUI) may have the store ask the
// person to unlock it. Any thread, as the store.
class SecretStoreKeychain final : public VelunorPlatform::Keychain {
 public:
  explicit SecretStoreKeychain(SecretStore& store) : store_(&store) {}

  VelunorPlatform::OSStatus itemCopyMatching(const VelunorPlatform::PropertyListDictionary& query,
                                             std::optional<VelunorPlatform::PropertyList>& result) override;
  VelunorPlatform::OSStatus itemAdd(const VelunorPlatform::PropertyListDictionary& attributes) override;
  VelunorPlatform::OSStatus itemUpdate(const VelunorPlatform::PropertyListDictionary& query,
                                       const VelunorPlatform::PropertyListDictionary& attributes) override;
  VelunorPlatform::OSStatus itemDelete(const VelunorPlatform::PropertyListDictionary& query) override;

  // The keychain's status for the store's error: a store nobody answers
  // and one that failed otherwise are both "not available".
  static VelunorPlatform::OSStatus statusOf(const SecretStoreError& error);

 private:
  SecretStore* store_;
};

}  // namespace VelunorShellSupport
