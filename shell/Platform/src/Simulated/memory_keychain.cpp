#include "VelunorPlatform/Simulated/memory_keychain.hpp"

#include "VelunorPlatform/Security/security_status.hpp"

namespace VelunorPlatform::Simulated {

namespace {

namespace Key = KeychainKey;

bool flag(const PropertyListDictionary& dictionary, std::string_view key) {
  const auto* value = entry(dictionary, key);
  const auto* on = value == nullptr ? nullptr : value->as<bool>();
  return on != nullptr && *on;
}

// Whether the query's attribute, if it names one, equals the item's.
bool sameWhereAsked(const PropertyListDictionary& query, const PropertyListDictionary& item, std::string_view key) {
  const auto* asked = entry(query, key);
  if (asked == nullptr) return true;
  const auto* held = entry(item, key);
  return held != nullptr && *held == *asked;
}

// The attributes that make an item's address.
bool sameAddress(const PropertyListDictionary& a, const PropertyListDictionary& b) {
  for (const auto key : {Key::kSecClass, Key::kSecAttrService, Key::kSecAttrAccount}) {
    const auto* left = entry(a, key);
    const auto* right = entry(b, key);
    if ((left == nullptr) != (right == nullptr) || (left != nullptr && !(*left == *right))) return false;
  }
  return flag(a, Key::kSecAttrSynchronizable) == flag(b, Key::kSecAttrSynchronizable) &&
         flag(a, Key::kSecUseDataProtectionKeychain) == flag(b, Key::kSecUseDataProtectionKeychain);
}

}  // namespace

std::optional<OSStatus> MemoryKeychain::enter(std::string kind, const PropertyListDictionary& query,
                                              const PropertyListDictionary& attributes) {
  calls_.push_back({kind, query, attributes});
  const auto failure = failures_.find(kind);
  if (failure == failures_.end()) return std::nullopt;
  const auto status = failure->second;
  failures_.erase(failure);
  return status;
}

PropertyList::Data MemoryKeychain::nextReference() {
  const std::string text = "item-" + std::to_string(++references_);
  return PropertyList::Data(text.begin(), text.end());
}

std::vector<std::size_t> MemoryKeychain::matching(const PropertyListDictionary& query) const {
  const auto* list = entry(query, Key::kSecMatchItemList);
  const auto* references = list == nullptr ? nullptr : list->as<PropertyListArray>();
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const auto& item = items_[i];
    if (!sameWhereAsked(query, item, Key::kSecClass) || !sameWhereAsked(query, item, Key::kSecAttrService) ||
        !sameWhereAsked(query, item, Key::kSecAttrAccount)) {
      continue;
    }
    // Unless a query asks for synchronised items, it sees the others.
    if (flag(query, Key::kSecAttrSynchronizable) != flag(item, Key::kSecAttrSynchronizable)) continue;
    if (flag(query, Key::kSecUseDataProtectionKeychain) != flag(item, Key::kSecUseDataProtectionKeychain)) continue;
    if (references != nullptr) {
      bool listed = false;
      for (const auto& reference : *references)
        listed = listed || reference == *entry(item, Key::kSecValuePersistentRef);
      if (!listed) continue;
    }
    found.push_back(i);
  }
  return found;
}

OSStatus MemoryKeychain::itemCopyMatching(const PropertyListDictionary& query, std::optional<PropertyList>& result) {
  std::lock_guard lock(mutex_);
  result.reset();
  if (const auto failure = enter("copyMatching", query, {})) return *failure;
  if (nextCopy_) {
    result = std::move(*nextCopy_);
    nextCopy_.reset();
    return SecurityStatus::success;
  }
  if (entry(query, Key::kSecClass) == nullptr) return SecurityStatus::parameter;
  std::size_t limit = 1;
  if (const auto* asked = entry(query, Key::kSecMatchLimit)) {
    const auto* number = asked->as<std::int64_t>();
    if (number == nullptr || *number < 1) return SecurityStatus::parameter;
    limit = static_cast<std::size_t>(*number);
  }
  auto found = matching(query);
  if (found.empty()) return SecurityStatus::itemNotFound;
  if (found.size() > limit) found.resize(limit);
  PropertyListArray answers;
  for (const auto index : found) {
    PropertyListDictionary answer;
    const auto& item = items_[index];
    if (flag(query, Key::kSecReturnData)) answer.emplace(Key::kSecValueData, *entry(item, Key::kSecValueData));
    if (flag(query, Key::kSecReturnPersistentRef)) {
      answer.emplace(Key::kSecValuePersistentRef, *entry(item, Key::kSecValuePersistentRef));
    }
    answers.push_back(PropertyList::dictionary(std::move(answer)));
  }
  // A limit of one answers the item itself, a larger one a list.
  result = limit == 1 ? std::move(answers.front()) : PropertyList::array(std::move(answers));
  return SecurityStatus::success;
}

OSStatus MemoryKeychain::itemAdd(const PropertyListDictionary& attributes) {
  std::lock_guard lock(mutex_);
  if (const auto failure = enter("add", {}, attributes)) return *failure;
  const auto* data = entry(attributes, Key::kSecValueData);
  if (entry(attributes, Key::kSecClass) == nullptr || data == nullptr || data->as<PropertyList::Data>() == nullptr) {
    return SecurityStatus::parameter;
  }
  for (const auto& item : items_) {
    if (sameAddress(item, attributes)) return SecurityStatus::duplicateItem;
  }
  auto item = attributes;
  item.insert_or_assign(std::string(Key::kSecValuePersistentRef), PropertyList::data(nextReference()));
  items_.push_back(std::move(item));
  return SecurityStatus::success;
}

OSStatus MemoryKeychain::itemUpdate(const PropertyListDictionary& query, const PropertyListDictionary& attributes) {
  std::lock_guard lock(mutex_);
  if (const auto failure = enter("update", query, attributes)) return *failure;
  if (entry(query, Key::kSecClass) == nullptr) return SecurityStatus::parameter;
  const auto found = matching(query);
  if (found.empty()) return SecurityStatus::itemNotFound;
  for (const auto index : found) {
    for (const auto& [key, value] : attributes) items_[index].insert_or_assign(key, value);
  }
  return SecurityStatus::success;
}

OSStatus MemoryKeychain::itemDelete(const PropertyListDictionary& query) {
  std::lock_guard lock(mutex_);
  if (const auto failure = enter("delete", query, {})) return *failure;
  if (entry(query, Key::kSecClass) == nullptr) return SecurityStatus::parameter;
  const auto found = matching(query);
  if (found.empty()) return SecurityStatus::itemNotFound;
  for (auto index = found.rbegin(); index != found.rend(); ++index) {
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(*index));
  }
  return SecurityStatus::success;
}

void MemoryKeychain::failNext(const std::string& call, OSStatus status) {
  std::lock_guard lock(mutex_);
  failures_.insert_or_assign(call, status);
}

void MemoryKeychain::answerNextCopy(std::optional<PropertyList> result) {
  std::lock_guard lock(mutex_);
  nextCopy_ = std::move(result);
}

PropertyList::Data MemoryKeychain::plant(PropertyListDictionary attributes) {
  std::lock_guard lock(mutex_);
  auto reference = nextReference();
  attributes.insert_or_assign(std::string(Key::kSecValuePersistentRef), PropertyList::data(reference));
  items_.push_back(std::move(attributes));
  return reference;
}

std::vector<PropertyListDictionary> MemoryKeychain::items() const {
  std::lock_guard lock(mutex_);
  return items_;
}

std::vector<MemoryKeychain::Call> MemoryKeychain::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace VelunorPlatform::Simulated
