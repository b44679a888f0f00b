#pragma once

#include "VelunorPlatform/Security/keychain.hpp"

namespace VelunorPlatform::Linux {

// The keychain's generic-password items on the freedesktop Secret Service
// (GNOME Keyring, KeePassXC), in its default collection, under a schema of
// ours whose attributes are the item's class, service and account and its
// two flags. An item's persistent reference is its object path.
//
// It never prompts: a locked collection answers "interaction not allowed"
// and no Secret Service "not available". Each call waits at most
// secret_service::timeLimit, and may come from any thread.
class SecretServiceKeychain final : public Keychain {
 public:
  OSStatus itemCopyMatching(const PropertyListDictionary& query, std::optional<PropertyList>& result) override;
  OSStatus itemAdd(const PropertyListDictionary& attributes) override;
  OSStatus itemUpdate(const PropertyListDictionary& query, const PropertyListDictionary& attributes) override;
  OSStatus itemDelete(const PropertyListDictionary& query) override;
};

}  // namespace VelunorPlatform::Linux
