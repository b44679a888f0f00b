#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace VelunorPlatform {

class PropertyList;
using PropertyListArray = std::vector<PropertyList>;
using PropertyListDictionary = std::map<std::string, PropertyList, std::less<>>;

// An object of the platform's property-list kinds, as its services take and
// answer them: a Boolean, an integer, a real number, a text, data, an array
// or a dictionary keyed by text. A reader checks the kind it expects; an
// answer of another kind is the caller's to refuse.
class PropertyList {
 public:
  using Data = std::vector<std::uint8_t>;
  using Value = std::variant<bool, std::int64_t, double, std::string, Data, PropertyListArray, PropertyListDictionary>;

  static PropertyList boolean(bool value) { return PropertyList(Value(std::in_place_type<bool>, value)); }
  static PropertyList integer(std::int64_t value) {
    return PropertyList(Value(std::in_place_type<std::int64_t>, value));
  }
  static PropertyList real(double value) { return PropertyList(Value(std::in_place_type<double>, value)); }
  static PropertyList text(std::string value) {
    return PropertyList(Value(std::in_place_type<std::string>, std::move(value)));
  }
  static PropertyList data(Data value) { return PropertyList(Value(std::in_place_type<Data>, std::move(value))); }
  static PropertyList array(PropertyListArray value) {
    return PropertyList(Value(std::in_place_type<PropertyListArray>, std::move(value)));
  }
  static PropertyList dictionary(PropertyListDictionary value) {
    return PropertyList(Value(std::in_place_type<PropertyListDictionary>, std::move(value)));
  }

  const Value& value() const noexcept { return value_; }
  Value& value() noexcept { return value_; }
  // The value when it is of kind T, else null.
  template <typename T>
  const T* as() const noexcept {
    return std::get_if<T>(&value_);
  }
  template <typename T>
  T* as() noexcept {
    return std::get_if<T>(&value_);
  }

  friend bool operator==(const PropertyList&, const PropertyList&) = default;

 private:
  explicit PropertyList(Value value) : value_(std::move(value)) {}

  Value value_;
};

// The entry of the dictionary under the key, or null.
const PropertyList* entry(const PropertyListDictionary& dictionary, std::string_view key);

}  // namespace VelunorPlatform
