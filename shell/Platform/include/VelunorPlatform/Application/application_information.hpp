#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "VelunorPlatform/Base/preference_value.hpp"

namespace VelunorPlatform {

// The key of the application's information that the platform itself reads:
// its identifier, as the installed information file names it.
namespace InformationKey {
inline constexpr std::string_view bundleIdentifier = "CFBundleIdentifier";
}  // namespace InformationKey

// The information of this application (its information file's entries),
// read through typed lookups: a key that holds a value of another kind reads as missing,
// so that no caller mistakes a number for a text.
class ApplicationInformation {
 public:
  ApplicationInformation() = default;
  explicit ApplicationInformation(PreferenceTable entries) : entries_(std::move(entries)) {}

  // The whole table, for the readers that take it as it is.
  const PreferenceTable& entries() const noexcept { return entries_; }

  // The value under the key when it is of kind T (one of PreferenceValue's
  // kinds: bool, std::int64_t, double, std::string, ...), else nothing.
  template <typename T>
  std::optional<T> value(std::string_view key) const {
    const auto* found = entry(entries_, key);
    const T* typed = found ? found->as<T>() : nullptr;
    return typed ? std::optional<T>(*typed) : std::nullopt;
  }

  friend bool operator==(const ApplicationInformation&, const ApplicationInformation&) = default;

 private:
  PreferenceTable entries_;
};

}  // namespace VelunorPlatform
