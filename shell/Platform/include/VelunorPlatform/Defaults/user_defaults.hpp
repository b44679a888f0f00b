#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "VelunorPlatform/Base/preference_value.hpp"

namespace VelunorPlatform {

// The user defaults: objects under text keys in the application's own
// domain, written through, and the registered defaults, kept in memory
// only, which a read finds when the application's domain has no value.
// Safe to use from several threads.
class UserDefaults {
 public:
  virtual ~UserDefaults() = default;

  // The object under the key in the searched domains, or nothing.
  virtual std::optional<PreferenceValue> object(std::string_view key) = 0;
  virtual void setBool(std::string_view key, bool value) = 0;
  virtual void setInteger(std::string_view key, std::int64_t value) = 0;
  // Stores a text or an array of texts.
  virtual void setObject(std::string_view key, PreferenceValue value) = 0;
  // Removes the key from the application's domain.
  virtual void removeObject(std::string_view key) = 0;
  // Values found when the application's domain has none; never written.
  virtual void registerDefaults(PreferenceTable defaults) = 0;
};

}  // namespace VelunorPlatform
