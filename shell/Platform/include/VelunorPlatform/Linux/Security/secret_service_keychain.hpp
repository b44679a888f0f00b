#pragma once

#include "VelunorPlatform/Security/keychain.hpp"

namespace VelunorPlatform::Linux {

// The keychain's generic-password items on the freedesktop Secret Service
// (GNOME Keyring, KeePassXC), in its default collection, under a schema of
// ours whose attributes are the item's class, service and account and its
// two flags. An item's persistent reference is its object path.
//
// A locked collection answers "interaction not allowed" at once and no
// Secret Service "not available"; each such call waits at most
// secret_service::timeLimit, and may come from any thread. Only a call
// whose query allows interaction (kSecUseAuthenticationUI) asks the Secret
// Service to unlock a locked collection, through its own unlock dialog, and
// waits for the user's answer ("user canceled" when dismissed).
class SecretServiceKeychain final : public Keychain {
 public:
  OSStatus itemCopyMatching(const PropertyListDictionary& query, std::optional<PropertyList>& result) override;
  OSStatus itemAdd(const PropertyListDictionary& attributes) override;
  OSStatus itemUpdate(const PropertyListDictionary& query, const PropertyListDictionary& attributes) override;
  OSStatus itemDelete(const PropertyListDictionary& query) override;
};

}  // namespace VelunorPlatform::Linux
