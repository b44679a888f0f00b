#include "VelunorShellSupport/secret_store_keychain.hpp"

#include "VelunorPlatform/Security/security_status.hpp"

namespace VelunorShellSupport {

namespace {

namespace Key = VelunorPlatform::KeychainKey;
namespace Status = VelunorPlatform::SecurityStatus;
using VelunorPlatform::OSStatus;
using VelunorPlatform::PropertyList;
using VelunorPlatform::PropertyListArray;
using VelunorPlatform::PropertyListDictionary;

bool flag(const PropertyListDictionary& dictionary, std::string_view key) {
  const auto* value = VelunorPlatform::entry(dictionary, key);
  const auto* on = value == nullptr ? nullptr : value->as<bool>();
  return on != nullptr && *on;
}

// The address a query or a new item names: the texts that it has and both
// flags. Nothing when a text is of another kind, or the class is not the
// one there is (generic passwords).
std::optional<SecretAddress> addressOf(const PropertyListDictionary& dictionary) {
  if (const auto* kind = VelunorPlatform::entry(dictionary, Key::kSecClass); kind != nullptr) {
    const auto* text = kind->as<std::string>();
    if (text == nullptr || *text != VelunorPlatform::KeychainClass::kSecClassGenericPassword) return std::nullopt;
  }
  SecretAddress address;
  const std::pair<std::string_view, std::optional<std::string>*> texts[] = {{Key::kSecAttrService, &address.service},
                                                                            {Key::kSecAttrAccount, &address.account}};
  for (const auto& [key, part] : texts) {
    const auto* value = VelunorPlatform::entry(dictionary, key);
    if (value == nullptr) continue;
    const auto* text = value->as<std::string>();
    if (text == nullptr) return std::nullopt;
    *part = *text;
  }
  address.shared = flag(dictionary, Key::kSecAttrSynchronizable);
  address.protectedStore = flag(dictionary, Key::kSecUseDataProtectionKeychain);
  return address;
}

MayAsk mayAsk(const PropertyListDictionary& dictionary) {
  const auto* asked = VelunorPlatform::entry(dictionary, Key::kSecUseAuthenticationUI);
  const auto* value = asked == nullptr ? nullptr : asked->as<std::string>();
  const bool allowed =
      value != nullptr && *value == VelunorPlatform::KeychainAuthenticationUI::kSecUseAuthenticationUIAllow;
  return allowed ? MayAsk::yes : MayAsk::no;
}

// The secrets a query names: it has a class, and its item list, when it
// has one, is a list (of references: anything else in it names nothing).
std::expected<SecretQuery, OSStatus> queryOf(const PropertyListDictionary& dictionary) {
  if (VelunorPlatform::entry(dictionary, Key::kSecClass) == nullptr) return std::unexpected(Status::parameter);
  auto address = addressOf(dictionary);
  if (!address) return std::unexpected(Status::parameter);
  SecretQuery query{std::move(*address), std::nullopt};
  if (const auto* list = VelunorPlatform::entry(dictionary, Key::kSecMatchItemList)) {
    const auto* references = list->as<PropertyListArray>();
    if (references == nullptr) return std::unexpected(Status::parameter);
    query.references.emplace();
    for (const auto& reference : *references) {
      if (const auto* bytes = reference.as<PropertyList::Data>())
        query.references->emplace_back(bytes->begin(), bytes->end());
    }
  }
  return query;
}

PropertyList::Data referenceOf(const FoundSecret& found) { return {found.reference.begin(), found.reference.end()}; }

OSStatus answered(const std::expected<void, SecretStoreError>& done) {
  return done ? Status::success : SecretStoreKeychain::statusOf(done.error());
}

}  // namespace

OSStatus SecretStoreKeychain::statusOf(const SecretStoreError& error) {
  switch (error.kind) {
    case SecretStoreError::Kind::notFound:
      return Status::itemNotFound;
    case SecretStoreError::Kind::duplicate:
      return Status::duplicateItem;
    case SecretStoreError::Kind::locked:
      return Status::interactionNotAllowed;
    case SecretStoreError::Kind::refused:
      return Status::userCanceled;
    case SecretStoreError::Kind::unavailable:
    case SecretStoreError::Kind::failed:
      break;
  }
  return Status::notAvailable;
}

OSStatus SecretStoreKeychain::itemCopyMatching(const PropertyListDictionary& query,
                                               std::optional<PropertyList>& result) {
  result.reset();
  std::size_t limit = 1;
  if (const auto* asked = VelunorPlatform::entry(query, Key::kSecMatchLimit)) {
    const auto* number = asked->as<std::int64_t>();
    if (number == nullptr || *number < 1) return Status::parameter;
    limit = static_cast<std::size_t>(*number);
  }
  const auto secrets = queryOf(query);
  if (!secrets) return secrets.error();
  auto found = store_->find(*secrets, limit, flag(query, Key::kSecReturnData), mayAsk(query));
  if (!found) return statusOf(found.error());
  PropertyListArray answers;
  for (auto& item : *found) {
    PropertyListDictionary answer;
    if (item.secret) answer.emplace(Key::kSecValueData, PropertyList::data(item.secret->copy()));
    if (flag(query, Key::kSecReturnPersistentRef)) {
      answer.emplace(Key::kSecValuePersistentRef, PropertyList::data(referenceOf(item)));
    }
    answers.push_back(PropertyList::dictionary(std::move(answer)));
  }
  // A limit of one answers the item itself, a larger one a list.
  result = limit == 1 ? std::move(answers.front()) : PropertyList::array(std::move(answers));
  return Status::success;
}

OSStatus SecretStoreKeychain::itemAdd(const PropertyListDictionary& attributes) {
  const auto* data = VelunorPlatform::entry(attributes, Key::kSecValueData);
  const auto* bytes = data == nullptr ? nullptr : data->as<PropertyList::Data>();
  const auto address = addressOf(attributes);
  if (VelunorPlatform::entry(attributes, Key::kSecClass) == nullptr || bytes == nullptr || !address) {
    return Status::parameter;
  }
  // The store shows a person the label: an item without one is named after
  // the application, never after its service's reverse-domain name.
  std::string label = "Velunor";
  if (const auto* named = VelunorPlatform::entry(attributes, Key::kSecAttrLabel);
      named != nullptr && named->as<std::string>() != nullptr) {
    label = *named->as<std::string>();
  }
  return answered(store_->store(*address, label, *bytes, mayAsk(attributes)));
}

OSStatus SecretStoreKeychain::itemUpdate(const PropertyListDictionary& query,
                                         const PropertyListDictionary& attributes) {
  const auto secrets = queryOf(query);
  if (!secrets) return secrets.error();
  const auto* data = VelunorPlatform::entry(attributes, Key::kSecValueData);
  const auto* label = VelunorPlatform::entry(attributes, Key::kSecAttrLabel);
  if ((data != nullptr && data->as<PropertyList::Data>() == nullptr) ||
      (label != nullptr && label->as<std::string>() == nullptr)) {
    return Status::parameter;
  }
  std::optional<std::span<const std::uint8_t>> bytes;
  if (data != nullptr) bytes = *data->as<PropertyList::Data>();
  std::optional<std::string_view> named;
  if (label != nullptr) named = *label->as<std::string>();
  return answered(store_->replace(*secrets, bytes, named, mayAsk(query)));
}

OSStatus SecretStoreKeychain::itemDelete(const PropertyListDictionary& query) {
  const auto secrets = queryOf(query);
  if (!secrets) return secrets.error();
  return answered(store_->erase(*secrets, mayAsk(query)));
}

}  // namespace VelunorShellSupport
