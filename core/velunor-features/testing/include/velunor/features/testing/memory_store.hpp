#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velunor/features/preferences/key_value_store.hpp"

namespace velunor::features::testing {

// A key-value store in memory that keeps each value with its type and records
// every call in order ("get_bool k", "set_texts k [a, b]"), so a test can
// tell which calls were made and which were not. Any value may be put under
// any key, a value of the wrong type too. Safe to call from several threads.
class MemoryStore final : public preferences::KeyValueStore {
 public:
  using Value = std::variant<bool, std::int64_t, std::string, std::vector<std::string>>;

  std::string debug_form() const override { return "MemoryStore"; }

  bool contains(const std::string& key) override;
  std::optional<bool> get_bool(const std::string& key) override;
  std::optional<std::int64_t> get_int(const std::string& key) override;
  std::optional<std::string> get_text(const std::string& key) override;
  std::optional<std::vector<std::string>> get_texts(const std::string& key) override;
  void set_bool(const std::string& key, bool value) override;
  void set_int(const std::string& key, std::int64_t value) override;
  void set_text(const std::string& key, const std::string& value) override;
  void set_texts(const std::string& key, const std::vector<std::string>& value) override;
  void remove(const std::string& key) override;

  // Puts a value without recording a call.
  void put(const std::string& key, Value value);
  std::optional<Value> value(const std::string& key) const;
  std::map<std::string, Value> values() const;

  std::vector<std::string> calls() const;
  // The calls so far, forgetting them.
  std::vector<std::string> take_calls();

 private:
  template <typename T>
  std::optional<T> get(const char* method, const std::string& key);
  void set(std::string call, const std::string& key, Value value);

  mutable std::mutex mutex_;
  std::map<std::string, Value> values_;
  std::vector<std::string> calls_;
};

// A value as the calls show it: true, -4, "top" as top, a list as [a, b].
std::string shown(const MemoryStore::Value& value);

}  // namespace velunor::features::testing
