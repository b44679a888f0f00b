#include "VelunorPlatform/Linux/Security/secret_service_keychain.hpp"

#include <algorithm>

#include "VelunorPlatform/Security/security_status.hpp"
#include "secret_service.hpp"

namespace VelunorPlatform::Linux {

namespace {

namespace Key = KeychainKey;
using secret_service::Attributes;
using secret_service::Operation;

bool flag(const PropertyListDictionary& dictionary, std::string_view key) {
  const auto* value = entry(dictionary, key);
  const auto* on = value == nullptr ? nullptr : value->as<bool>();
  return on != nullptr && *on;
}

// The attributes a query or a new item names: the address's texts that it
// has, and both flags always, so that an item with a flag is seen only by a
// query that asks for it. Nothing when a text is of another kind.
std::optional<Attributes> attributesOf(const PropertyListDictionary& dictionary) {
  Attributes attributes;
  // Generic passwords are the only class there is: the keyring calls them
  // passwords.
  if (const auto* kind = entry(dictionary, Key::kSecClass); kind != nullptr) {
    const auto* text = kind->as<std::string>();
    if (text == nullptr || *text != KeychainClass::kSecClassGenericPassword) return std::nullopt;
    attributes.emplace(secret_service::kindAttribute, secret_service::passwordKind);
  }
  const std::pair<std::string_view, const char*> texts[] = {{Key::kSecAttrService, secret_service::serviceAttribute},
                                                           {Key::kSecAttrAccount, secret_service::accountAttribute}};
  for (const auto& [key, attribute] : texts) {
    const auto* value = entry(dictionary, key);
    if (value == nullptr) continue;
    const auto* text = value->as<std::string>();
    if (text == nullptr) return std::nullopt;
    attributes.emplace(attribute, *text);
  }
  attributes.emplace(secret_service::sharedAttribute, flag(dictionary, Key::kSecAttrSynchronizable) ? "1" : "0");
  attributes.emplace(secret_service::protectedAttribute, flag(dictionary, Key::kSecUseDataProtectionKeychain) ? "1" : "0");
  return attributes;
}

// A call that allows interaction first has a locked default collection
// unlocked by the user, in an operation of its own (the unlock may take
// longer than any one operation's limit); every other call answers a locked
// collection at once.
OSStatus unlockedIfAllowed(const PropertyListDictionary& dictionary) {
  const auto* asked = entry(dictionary, Key::kSecUseAuthenticationUI);
  const auto* value = asked == nullptr ? nullptr : asked->as<std::string>();
  if (value == nullptr || *value != KeychainAuthenticationUI::kSecUseAuthenticationUIAllow) return SecurityStatus::success;
  Operation unlocking;
  return unlocking.unlockWithPrompt();
}

PropertyList::Data referenceOf(SecretItem* item) {
  const auto path = secret_service::pathOf(item);
  return PropertyList::Data(path.begin(), path.end());
}

// The items matching the query, narrowed to its item list when it has one.
std::expected<std::vector<secret_service::Ref<SecretItem>>, OSStatus> matching(Operation& operation,
                                                                               const PropertyListDictionary& query) {
  if (entry(query, Key::kSecClass) == nullptr) return std::unexpected(SecurityStatus::parameter);
  const auto attributes = attributesOf(query);
  if (!attributes) return std::unexpected(SecurityStatus::parameter);
  auto found = operation.search(*attributes);
  if (!found) return found;
  if (const auto* list = entry(query, Key::kSecMatchItemList)) {
    const auto* references = list->as<PropertyListArray>();
    if (references == nullptr) return std::unexpected(SecurityStatus::parameter);
    std::erase_if(*found, [&](const auto& item) {
      return std::ranges::find(*references, PropertyList::data(referenceOf(item.get()))) == references->end();
    });
  }
  // The Secret Service answers in no fixed order; ours is the references'.
  std::ranges::sort(*found, {}, [](const auto& item) { return secret_service::pathOf(item.get()); });
  if (found->empty()) return std::unexpected(SecurityStatus::itemNotFound);
  return found;
}

}  // namespace

OSStatus SecretServiceKeychain::itemCopyMatching(const PropertyListDictionary& query, std::optional<PropertyList>& result) {
  result.reset();
  std::size_t limit = 1;
  if (const auto* asked = entry(query, Key::kSecMatchLimit)) {
    const auto* number = asked->as<std::int64_t>();
    if (number == nullptr || *number < 1) return SecurityStatus::parameter;
    limit = static_cast<std::size_t>(*number);
  }
  if (const auto unlocked = unlockedIfAllowed(query); unlocked != SecurityStatus::success) return unlocked;
  Operation operation;
  auto found = matching(operation, query);
  if (!found) return found.error();
  if (found->size() > limit) found->resize(limit);
  PropertyListArray answers;
  for (const auto& item : *found) {
    PropertyListDictionary answer;
    if (flag(query, Key::kSecReturnData)) {
      auto secret = operation.secret(item.get());
      if (!secret) return secret.error();
      answer.emplace(Key::kSecValueData, PropertyList::data(secret->copy()));
    }
    if (flag(query, Key::kSecReturnPersistentRef)) {
      answer.emplace(Key::kSecValuePersistentRef, PropertyList::data(referenceOf(item.get())));
    }
    answers.push_back(PropertyList::dictionary(std::move(answer)));
  }
  // A limit of one answers the item itself, a larger one a list.
  result = limit == 1 ? std::move(answers.front()) : PropertyList::array(std::move(answers));
  return SecurityStatus::success;
}

OSStatus SecretServiceKeychain::itemAdd(const PropertyListDictionary& attributes) {
  const auto* data = entry(attributes, Key::kSecValueData);
  const auto* bytes = data == nullptr ? nullptr : data->as<PropertyList::Data>();
  const auto address = attributesOf(attributes);
  if (entry(attributes, Key::kSecClass) == nullptr || bytes == nullptr || !address) return SecurityStatus::parameter;
  if (const auto unlocked = unlockedIfAllowed(attributes); unlocked != SecurityStatus::success) return unlocked;
  Operation operation;
  auto found = operation.search(*address);
  if (!found) return found.error();
  // The search also finds items with more attributes than the new one
  // names; only an item at the same address is a duplicate.
  for (const auto& item : *found) {
    if (secret_service::attributesOf(item.get()) == *address) return SecurityStatus::duplicateItem;
  }
  // The keyring shows a person the label: an item without one is named
  // after the application, never after its service's reverse-domain name.
  std::string label = "Velunor";
  if (const auto* named = entry(attributes, Key::kSecAttrLabel); named != nullptr && named->as<std::string>() != nullptr) {
    label = *named->as<std::string>();
  }
  return operation.create(*address, label, *bytes);
}

OSStatus SecretServiceKeychain::itemUpdate(const PropertyListDictionary& query, const PropertyListDictionary& attributes) {
  if (const auto unlocked = unlockedIfAllowed(query); unlocked != SecurityStatus::success) return unlocked;
  Operation operation;
  auto found = matching(operation, query);
  if (!found) return found.error();
  const auto* data = entry(attributes, Key::kSecValueData);
  const auto* label = entry(attributes, Key::kSecAttrLabel);
  if ((data != nullptr && data->as<PropertyList::Data>() == nullptr) ||
      (label != nullptr && label->as<std::string>() == nullptr)) {
    return SecurityStatus::parameter;
  }
  for (const auto& item : *found) {
    if (data != nullptr) {
      if (const auto status = operation.setSecret(item.get(), *data->as<PropertyList::Data>());
          status != SecurityStatus::success) {
        return status;
      }
    }
    if (label != nullptr) {
      GError* error = nullptr;
      secret_item_set_label_sync(item.get(), label->as<std::string>()->c_str(), operation.cancellable(), &error);
      if (error != nullptr) return Operation::status(error);
    }
  }
  return SecurityStatus::success;
}

OSStatus SecretServiceKeychain::itemDelete(const PropertyListDictionary& query) {
  if (const auto unlocked = unlockedIfAllowed(query); unlocked != SecurityStatus::success) return unlocked;
  Operation operation;
  auto found = matching(operation, query);
  if (!found) return found.error();
  for (const auto& item : *found) {
    GError* error = nullptr;
    secret_item_delete_sync(item.get(), operation.cancellable(), &error);
    if (error != nullptr) return Operation::status(error);
  }
  return SecurityStatus::success;
}

}  // namespace VelunorPlatform::Linux
