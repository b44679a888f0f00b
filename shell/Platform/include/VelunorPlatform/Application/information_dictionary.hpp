#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "VelunorPlatform/Base/property_list.hpp"

namespace VelunorPlatform {

// The keys of the information dictionary that the platform itself reads or
// gives (an application's bundle information).
namespace InformationKey {
inline constexpr std::string_view bundleIdentifier = "CFBundleIdentifier";
inline constexpr std::string_view bundleName = "CFBundleName";
inline constexpr std::string_view bundleExecutable = "CFBundleExecutable";
}  // namespace InformationKey

// The information dictionary of this application's bundle, read through
// typed lookups: a key that holds a value of another kind reads as missing,
// so that no caller mistakes a number for a text.
class InformationDictionary {
 public:
  InformationDictionary() = default;
  explicit InformationDictionary(PropertyListDictionary entries) : entries_(std::move(entries)) {}

  // The whole dictionary, for the readers that take it as it is.
  const PropertyListDictionary& entries() const noexcept { return entries_; }

  // The value under the key when it is of kind T (one of PropertyList's
  // kinds: bool, std::int64_t, double, std::string, ...), else nothing.
  template <typename T>
  std::optional<T> value(std::string_view key) const {
    const auto* found = entry(entries_, key);
    const T* typed = found ? found->as<T>() : nullptr;
    return typed ? std::optional<T>(*typed) : std::nullopt;
  }

  friend bool operator==(const InformationDictionary&, const InformationDictionary&) = default;

 private:
  PropertyListDictionary entries_;
};

}  // namespace VelunorPlatform
