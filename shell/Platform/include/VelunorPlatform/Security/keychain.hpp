#pragma once

#include <optional>
#include <string_view>

#include "VelunorPlatform/Base/os_status.hpp"
#include "VelunorPlatform/Base/property_list.hpp"

namespace VelunorPlatform {

// The keys and values of keychain queries and item attributes.
namespace KeychainKey {
inline constexpr std::string_view kSecClass = "kSecClass";
inline constexpr std::string_view kSecAttrService = "kSecAttrService";
inline constexpr std::string_view kSecAttrAccount = "kSecAttrAccount";
inline constexpr std::string_view kSecAttrLabel = "kSecAttrLabel";
inline constexpr std::string_view kSecAttrSynchronizable = "kSecAttrSynchronizable";
inline constexpr std::string_view kSecUseDataProtectionKeychain = "kSecUseDataProtectionKeychain";
inline constexpr std::string_view kSecReturnData = "kSecReturnData";
inline constexpr std::string_view kSecReturnPersistentRef = "kSecReturnPersistentRef";
inline constexpr std::string_view kSecMatchLimit = "kSecMatchLimit";
inline constexpr std::string_view kSecMatchItemList = "kSecMatchItemList";
inline constexpr std::string_view kSecValueData = "kSecValueData";
inline constexpr std::string_view kSecValuePersistentRef = "kSecValuePersistentRef";
// Whether the call may wait for the user: with kSecUseAuthenticationUIAllow
// a locked keychain first asks the user to unlock it (its own dialog);
// without it a locked keychain answers "interaction not allowed" at once.
// Only a call made for the user's own action (a sign-in) allows it.
inline constexpr std::string_view kSecUseAuthenticationUI = "kSecUseAuthenticationUI";
}  // namespace KeychainKey

namespace KeychainAuthenticationUI {
inline constexpr std::string_view kSecUseAuthenticationUIAllow = "kSecUseAuthenticationUIAllow";
}  // namespace KeychainAuthenticationUI

namespace KeychainClass {
inline constexpr std::string_view kSecClassGenericPassword = "kSecClassGenericPassword";
}  // namespace KeychainClass

// The keychain's item calls. Each answers the platform's status; a query
// and its answers are property-list dictionaries. The calls are
// synchronous and may come from any thread.
class Keychain {
 public:
  virtual ~Keychain() = default;

  // The items matching the query. On success `result` holds what the
  // query's return keys ask for: one dictionary when at most one item is
  // asked for, an array of dictionaries when a number above one is the
  // match limit.
  virtual OSStatus itemCopyMatching(const PropertyListDictionary& query, std::optional<PropertyList>& result) = 0;
  // A new item with the attributes (its data under kSecValueData).
  virtual OSStatus itemAdd(const PropertyListDictionary& attributes) = 0;
  // Sets the attributes on every item matching the query.
  virtual OSStatus itemUpdate(const PropertyListDictionary& query, const PropertyListDictionary& attributes) = 0;
  // Removes every item matching the query.
  virtual OSStatus itemDelete(const PropertyListDictionary& query) = 0;
};

}  // namespace VelunorPlatform
