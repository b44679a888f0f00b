#include "velunor/features/testing/memory_store.hpp"

#include <utility>

namespace velunor::features::testing {

std::string shown(const MemoryStore::Value& value) {
  if (const auto* on = std::get_if<bool>(&value)) return *on ? "true" : "false";
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  std::string list = "[";
  for (const auto& text : std::get<std::vector<std::string>>(value)) {
    if (list.size() > 1) list += ", ";
    list += text;
  }
  return list + "]";
}

template <typename T>
std::optional<T> MemoryStore::get(const char* method, const std::string& key) {
  const std::lock_guard lock(mutex_);
  calls_.push_back(std::string(method) + " " + key);
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  if (const auto* held = std::get_if<T>(&found->second)) return *held;
  return std::nullopt;
}

void MemoryStore::set(std::string call, const std::string& key, Value value) {
  const std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call) + " " + key + " " + shown(value));
  values_[key] = std::move(value);
}

bool MemoryStore::contains(const std::string& key) {
  const std::lock_guard lock(mutex_);
  calls_.push_back("contains " + key);
  return values_.contains(key);
}

std::optional<bool> MemoryStore::get_bool(const std::string& key) { return get<bool>("get_bool", key); }
std::optional<std::int64_t> MemoryStore::get_int(const std::string& key) { return get<std::int64_t>("get_int", key); }
std::optional<std::string> MemoryStore::get_text(const std::string& key) { return get<std::string>("get_text", key); }
std::optional<std::vector<std::string>> MemoryStore::get_texts(const std::string& key) {
  return get<std::vector<std::string>>("get_texts", key);
}

void MemoryStore::set_bool(const std::string& key, bool value) { set("set_bool", key, value); }
void MemoryStore::set_int(const std::string& key, std::int64_t value) { set("set_int", key, value); }
void MemoryStore::set_text(const std::string& key, const std::string& value) { set("set_text", key, value); }
void MemoryStore::set_texts(const std::string& key, const std::vector<std::string>& value) {
  set("set_texts", key, value);
}

void MemoryStore::remove(const std::string& key) {
  const std::lock_guard lock(mutex_);
  calls_.push_back("remove " + key);
  values_.erase(key);
}

void MemoryStore::put(const std::string& key, Value value) {
  const std::lock_guard lock(mutex_);
  values_[key] = std::move(value);
}

std::optional<MemoryStore::Value> MemoryStore::value(const std::string& key) const {
  const std::lock_guard lock(mutex_);
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

std::map<std::string, MemoryStore::Value> MemoryStore::values() const {
  const std::lock_guard lock(mutex_);
  return values_;
}

std::vector<std::string> MemoryStore::calls() const {
  const std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> MemoryStore::take_calls() {
  const std::lock_guard lock(mutex_);
  return std::exchange(calls_, {});
}

}  // namespace velunor::features::testing
