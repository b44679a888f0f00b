#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace VelunorPlatform {

class PreferenceValue;
using PreferenceList = std::vector<PreferenceValue>;
using PreferenceTable = std::map<std::string, PreferenceValue, std::less<>>;

// A stored setting's value as this desktop's stores hold it (the user
// defaults file, the application's information file, the keyboard's
// settings): a Boolean, an integer, a real number, a text, data, a list or
// a table keyed by text. A reader checks the kind it expects; a value of
// another kind is the caller's to refuse.
class PreferenceValue {
 public:
  using Data = std::vector<std::uint8_t>;
  using Value = std::variant<bool, std::int64_t, double, std::string, Data, PreferenceList, PreferenceTable>;

  // A value of the kind its argument is: `PreferenceValue{std::int64_t{2}}`.
  explicit PreferenceValue(Value value) : value_(std::move(value)) {}

  static PreferenceValue boolean(bool value) { return PreferenceValue(Value(std::in_place_type<bool>, value)); }
  static PreferenceValue integer(std::int64_t value) {
    return PreferenceValue(Value(std::in_place_type<std::int64_t>, value));
  }
  static PreferenceValue real(double value) { return PreferenceValue(Value(std::in_place_type<double>, value)); }
  static PreferenceValue text(std::string value) {
    return PreferenceValue(Value(std::in_place_type<std::string>, std::move(value)));
  }
  static PreferenceValue data(Data value) { return PreferenceValue(Value(std::in_place_type<Data>, std::move(value))); }
  static PreferenceValue array(PreferenceList value) {
    return PreferenceValue(Value(std::in_place_type<PreferenceList>, std::move(value)));
  }
  static PreferenceValue dictionary(PreferenceTable value) {
    return PreferenceValue(Value(std::in_place_type<PreferenceTable>, std::move(value)));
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

  friend bool operator==(const PreferenceValue&, const PreferenceValue&) = default;

 private:
  Value value_;
};

// The entry of the dictionary under the key, or null.
const PreferenceValue* entry(const PreferenceTable& dictionary, std::string_view key);

}  // namespace VelunorPlatform
