#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velunor::features::preferences {

// Port (implemented by the shell over its user defaults): typed values under
// text keys. A getter answers none when the key is absent or holds a value of
// another type; `contains` tells those two apart.
class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  virtual std::string debug_form() const = 0;

  virtual bool contains(const std::string& key) = 0;
  virtual std::optional<bool> get_bool(const std::string& key) = 0;
  virtual std::optional<std::int64_t> get_int(const std::string& key) = 0;
  virtual std::optional<std::string> get_text(const std::string& key) = 0;
  virtual std::optional<std::vector<std::string>> get_texts(const std::string& key) = 0;
  virtual void set_bool(const std::string& key, bool value) = 0;
  virtual void set_int(const std::string& key, std::int64_t value) = 0;
  virtual void set_text(const std::string& key, const std::string& value) = 0;
  virtual void set_texts(const std::string& key, const std::vector<std::string>& value) = 0;
  virtual void remove(const std::string& key) = 0;
};

}  // namespace velunor::features::preferences
