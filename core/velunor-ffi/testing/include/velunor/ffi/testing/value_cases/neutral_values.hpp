#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The value tests' one form of each boundary value: the generator writes
// for every value type a neutral type (velunor::ffi::value_cases::neutral,
// spelled as the shell spells the value, holding no type of either side),
// its comparison field by field (Fields), and for each side how that side's
// value is made from a neutral one and told in the neutral form again
// (SideValue). A case is written once, as a neutral value and its bytes;
// each side makes its own value from it and checks its own conversion.
namespace velunor::ffi::value_cases {

// The two sides whose values a neutral value stands for.
struct CoreSide;
struct ShellSide;

// Side's value of the neutral type N: `type`, `make(const N&)` and
// `neutral(const type&)`; generated for every value type that has a
// neutral form.
template <typename Side, typename N>
struct SideValue;

// A builtin value as a difference names it: a string quoted, bytes by
// their count.
inline std::string shown(const std::string& value) { return "\"" + value + "\""; }
inline std::string shown(const std::vector<std::uint8_t>& value) { return std::to_string(value.size()) + " bytes"; }
inline std::string shown(bool value) { return value ? "true" : "false"; }
template <typename T>
std::string shown(const T& value) {
  return std::to_string(value);
}

// How two neutral values of one type differ: compare() adds a line per
// differing field, path naming it from the outermost type down. A builtin
// value differs as a whole; the generator specialises it for each value
// type, field by field.
template <typename T>
struct Fields {
  static constexpr std::string_view type = "value";
  static void compare(const T& expected, const T& actual, const std::string& path, std::vector<std::string>& out) {
    if (!(expected == actual)) out.push_back(path + ": " + shown(expected) + " expected, " + shown(actual) + " seen");
  }
};

template <typename T>
struct Fields<std::optional<T>> {
  static void compare(const std::optional<T>& expected, const std::optional<T>& actual, const std::string& path,
                      std::vector<std::string>& out) {
    if (expected.has_value() != actual.has_value()) {
      out.push_back(path + (expected ? ": present expected, absent seen" : ": absent expected, present seen"));
      return;
    }
    if (expected) Fields<T>::compare(*expected, *actual, path, out);
  }
};

template <typename T>
struct Fields<std::vector<T>> {
  static void compare(const std::vector<T>& expected, const std::vector<T>& actual, const std::string& path,
                      std::vector<std::string>& out) {
    if (expected.size() != actual.size()) {
      out.push_back(path + ": " + std::to_string(expected.size()) + " items expected, " +
                    std::to_string(actual.size()) + " seen");
      return;
    }
    for (std::size_t i = 0; i < expected.size(); ++i)
      Fields<T>::compare(expected[i], actual[i], path + "[" + std::to_string(i) + "]", out);
  }
};

// Each field in which actual differs from expected, one line each (none
// when they are equal).
template <typename T>
std::string differences(const T& expected, const T& actual) {
  std::vector<std::string> lines;
  Fields<T>::compare(expected, actual, std::string(Fields<T>::type), lines);
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// An optional's or a sequence's items, each turned by `turn`.
template <typename T, typename Turn>
auto map_optional(const std::optional<T>& value, Turn turn) -> std::optional<decltype(turn(*value))> {
  if (!value) return std::nullopt;
  return turn(*value);
}
template <typename T, typename Turn>
auto map_sequence(const std::vector<T>& value, Turn turn) -> std::vector<decltype(turn(value.front()))> {
  std::vector<decltype(turn(value.front()))> out;
  out.reserve(value.size());
  for (const auto& item : value) out.push_back(turn(item));
  return out;
}

}  // namespace velunor::ffi::value_cases
