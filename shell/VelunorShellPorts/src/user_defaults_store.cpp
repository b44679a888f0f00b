#include "VelunorShellPorts/user_defaults_store.hpp"

namespace VelunorShellPorts {

using VelunorPlatform::PreferenceList;
using VelunorPlatform::PreferenceValue;

namespace {

template <typename T>
std::optional<T> stored(VelunorPlatform::UserDefaults& defaults, const std::string& key) {
  const auto value = defaults.object(key);
  if (!value) return std::nullopt;
  const auto* typed = value->as<T>();
  if (typed == nullptr) return std::nullopt;
  return *typed;
}

}  // namespace

bool UserDefaultsStore::contains(const std::string& key) { return defaults_->object(key).has_value(); }

std::optional<bool> UserDefaultsStore::getBool(const std::string& key) { return stored<bool>(*defaults_, key); }

std::optional<std::int64_t> UserDefaultsStore::getInt(const std::string& key) {
  return stored<std::int64_t>(*defaults_, key);
}

std::optional<std::string> UserDefaultsStore::getText(const std::string& key) {
  return stored<std::string>(*defaults_, key);
}

std::optional<std::vector<std::string>> UserDefaultsStore::getTexts(const std::string& key) {
  const auto items = stored<PreferenceList>(*defaults_, key);
  if (!items) return std::nullopt;
  std::vector<std::string> texts;
  texts.reserve(items->size());
  for (const auto& item : *items) {
    const auto* text = item.as<std::string>();
    if (text == nullptr) return std::nullopt;
    texts.push_back(*text);
  }
  return texts;
}

void UserDefaultsStore::setBool(const std::string& key, bool value) { defaults_->setBool(key, value); }

void UserDefaultsStore::setInt(const std::string& key, std::int64_t value) { defaults_->setInteger(key, value); }

void UserDefaultsStore::setText(const std::string& key, const std::string& value) {
  defaults_->setObject(key, PreferenceValue::text(value));
}

void UserDefaultsStore::setTexts(const std::string& key, const std::vector<std::string>& value) {
  PreferenceList items;
  items.reserve(value.size());
  for (const auto& text : value) items.push_back(PreferenceValue::text(text));
  defaults_->setObject(key, PreferenceValue::array(std::move(items)));
}

void UserDefaultsStore::remove(const std::string& key) { defaults_->removeObject(key); }

}  // namespace VelunorShellPorts
