#include "VelunorIntegrations/login_keychain_item_store.hpp"

#include "VelunorCore/generated/values_objects.hpp"
#include "VelunorPlatform/Security/security_status.hpp"

namespace VelunorIntegrations {

namespace Key = VelunorPlatform::KeychainKey;
using VelunorPlatform::OSStatus;
using VelunorPlatform::PropertyList;
using VelunorPlatform::PropertyListArray;
using VelunorPlatform::PropertyListDictionary;
using VelunorShellSupport::DeviceKeyItemFailure;
using VelunorShellSupport::SecretBytes;

namespace {

enum class Call { add, replace, remove, match };

// The failure of a status other than success; nothing where the call
// counts it as done (a missing item to delete) or as no item (a match).
std::optional<DeviceKeyItemFailure> failureOf(OSStatus status, Call call) {
  namespace Status = VelunorPlatform::SecurityStatus;
  switch (status) {
    case Status::interactionNotAllowed:
    case Status::authFailed:
    case Status::userCanceled:
      return DeviceKeyItemFailure::locked;
    case Status::itemNotFound:
      if (call == Call::remove || call == Call::match) return std::nullopt;
      return DeviceKeyItemFailure::missing;
    case Status::duplicateItem:
      return DeviceKeyItemFailure::duplicate;
    default:
      return DeviceKeyItemFailure::storage;
  }
}

std::expected<void, DeviceKeyItemFailure> done(OSStatus status, Call call) {
  if (status == VelunorPlatform::SecurityStatus::success) return {};
  if (const auto failure = failureOf(status, call)) return std::unexpected(*failure);
  return {};
}

// Clears the item bytes a query carried once the call is over.
void wipeData(PropertyListDictionary& dictionary) {
  const auto found = dictionary.find(Key::kSecValueData);
  if (found == dictionary.end()) return;
  if (auto* data = found->second.as<PropertyList::Data>()) VelunorShellSupport::wipe(*data);
}

PropertyList dataOf(std::span<const std::uint8_t> bytes) { return PropertyList::data({bytes.begin(), bytes.end()}); }

// Clears whatever item bytes an answer still holds when it goes: those of
// an answer refused, or of a second item.
struct WipedAnswer {
  std::optional<PropertyList> result;
  ~WipedAnswer() {
    if (!result) return;
    if (auto* answer = result->as<PropertyListDictionary>()) wipeData(*answer);
    auto* items = result->as<PropertyListArray>();
    if (items == nullptr) return;
    for (auto& item : *items) {
      if (auto* answer = item.as<PropertyListDictionary>()) wipeData(*answer);
    }
  }
};

}  // namespace

std::expected<LoginKeychainItemStore, VelunorShellSupport::LocalFailure> LoginKeychainItemStore::make(
    VelunorPlatform::Keychain& keychain, const std::string& bundleIdentifier, const std::string& origin) {
  auto address = VelunorCore::deviceKeyAddress(bundleIdentifier, origin);
  if (!address) return std::unexpected(VelunorShellSupport::LocalFailure::configuration);
  return LoginKeychainItemStore(keychain, std::move(address->service), std::move(address->account));
}

PropertyListDictionary LoginKeychainItemStore::query() const {
  return {
      {std::string(Key::kSecClass),
       PropertyList::text(std::string(VelunorPlatform::KeychainClass::kSecClassGenericPassword))},
      {std::string(Key::kSecAttrService), PropertyList::text(service_)},
      {std::string(Key::kSecAttrAccount), PropertyList::text(account_)},
      {std::string(Key::kSecAttrSynchronizable), PropertyList::boolean(false)},
      {std::string(Key::kSecUseDataProtectionKeychain), PropertyList::boolean(false)},
  };
}

std::expected<std::optional<LoginKeychainItemStore::Found>, DeviceKeyItemFailure> LoginKeychainItemStore::match()
    const {
  auto asked = query();
  asked.emplace(Key::kSecReturnData, PropertyList::boolean(true));
  asked.emplace(Key::kSecReturnPersistentRef, PropertyList::boolean(true));
  // Two, so that a second item at the address shows instead of hiding.
  asked.emplace(Key::kSecMatchLimit, PropertyList::integer(2));
  WipedAnswer answered;
  const auto status = keychain_->itemCopyMatching(asked, answered.result);
  if (status != VelunorPlatform::SecurityStatus::success) {
    if (const auto failure = failureOf(status, Call::match)) return std::unexpected(*failure);
    return std::nullopt;
  }
  auto* items = answered.result ? answered.result->as<PropertyListArray>() : nullptr;
  if (items == nullptr) return std::unexpected(DeviceKeyItemFailure::storage);
  for (const auto& item : *items) {
    if (item.as<PropertyListDictionary>() == nullptr) return std::unexpected(DeviceKeyItemFailure::storage);
  }
  if (items->size() == 2) return std::unexpected(DeviceKeyItemFailure::ambiguous);
  if (items->size() != 1) return std::unexpected(DeviceKeyItemFailure::storage);
  auto& answer = *items->front().as<PropertyListDictionary>();
  const auto data = answer.find(Key::kSecValueData);
  const auto reference = answer.find(Key::kSecValuePersistentRef);
  auto* bytes = data == answer.end() ? nullptr : data->second.as<PropertyList::Data>();
  auto* pinned = reference == answer.end() ? nullptr : reference->second.as<PropertyList::Data>();
  if (bytes == nullptr || pinned == nullptr || pinned->empty()) return std::unexpected(DeviceKeyItemFailure::storage);
  return Found{SecretBytes(std::move(*bytes)), std::move(*pinned)};
}

std::expected<std::optional<SecretBytes>, DeviceKeyItemFailure> LoginKeychainItemStore::load(
    std::int64_t maximumBytes) const {
  auto found = match();
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::nullopt;
  if (static_cast<std::int64_t>((*found)->data.size()) > maximumBytes) {
    return std::unexpected(DeviceKeyItemFailure::tooLarge);
  }
  return std::move((*found)->data);
}

std::expected<void, DeviceKeyItemFailure> LoginKeychainItemStore::add(std::span<const std::uint8_t> bytes) const {
  auto attributes = query();
  attributes.emplace(Key::kSecValueData, dataOf(bytes));
  attributes.emplace(Key::kSecAttrLabel, PropertyList::text(std::string(label)));
  const auto status = keychain_->itemAdd(attributes);
  wipeData(attributes);
  return done(status, Call::add);
}

std::expected<void, DeviceKeyItemFailure> LoginKeychainItemStore::replace(std::span<const std::uint8_t> bytes) const {
  auto found = match();
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::unexpected(DeviceKeyItemFailure::missing);
  // Pinned to the one item found, by its persistent reference.
  auto pinned = query();
  pinned.emplace(Key::kSecMatchItemList, PropertyList::array({PropertyList::data(std::move((*found)->reference))}));
  PropertyListDictionary update{{std::string(Key::kSecValueData), dataOf(bytes)}};
  const auto status = keychain_->itemUpdate(pinned, update);
  wipeData(update);
  return done(status, Call::replace);
}

std::expected<void, DeviceKeyItemFailure> LoginKeychainItemStore::delete_() const {
  return done(keychain_->itemDelete(query()), Call::remove);
}

}  // namespace VelunorIntegrations
