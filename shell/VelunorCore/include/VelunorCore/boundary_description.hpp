#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The reflected description and the hash of the values the binding's error
// types hold. Generated code describes and hashes its own types with these
// for the fields of built-in kinds; the descriptions are for logs and
// developers, never shown to a user.
namespace VelunorCore {

// "text" in double quotes, a number in decimal, true or false, "nil" for an
// absent value, a list in square brackets.
std::string describe(const std::string& value);
std::string describe(bool value);
std::string describe(double value);
std::string describe(const std::vector<std::uint8_t>& value);

template <typename T>
  requires std::integral<T> && (!std::same_as<T, bool>)
std::string describe(T value) {
  return std::to_string(value);
}

template <typename T>
std::string describe(const std::optional<T>& value) {
  return value ? describe(*value) : std::string("nil");
}

template <typename T>
std::string describe(const std::vector<T>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out += ", ";
    out += describe(values[i]);
  }
  return out + "]";
}

// Combines the parts of one value in order, so that equal values hash
// equally and a part's position counts.
class BoundaryHasher {
 public:
  void combine(std::size_t part) noexcept { state_ ^= part + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2); }
  std::size_t value() const noexcept { return state_; }

 private:
  std::size_t state_ = 0;
};

void hashInto(BoundaryHasher& hasher, std::string_view value) noexcept;
void hashInto(BoundaryHasher& hasher, const std::string& value) noexcept;
void hashInto(BoundaryHasher& hasher, double value) noexcept;
void hashInto(BoundaryHasher& hasher, const std::vector<std::uint8_t>& value) noexcept;

template <typename T>
  requires std::integral<T>
void hashInto(BoundaryHasher& hasher, T value) noexcept {
  hasher.combine(static_cast<std::size_t>(value));
}

// A presence flag before the value.
template <typename T>
void hashInto(BoundaryHasher& hasher, const std::optional<T>& value) noexcept {
  hasher.combine(value ? 1 : 0);
  if (value) hashInto(hasher, *value);
}

// The count before the elements.
template <typename T>
void hashInto(BoundaryHasher& hasher, const std::vector<T>& values) noexcept {
  hasher.combine(values.size());
  for (const auto& value : values) hashInto(hasher, value);
}

// An interface or object a value holds by handle compares by identity, so
// it hashes by its address.
template <typename T>
void hashInto(BoundaryHasher& hasher, const std::shared_ptr<T>& value) noexcept {
  hasher.combine(reinterpret_cast<std::size_t>(value.get()));
}

// The hash of one value of a type the binding hashes.
template <typename T>
std::size_t boundaryHash(const T& value) noexcept {
  BoundaryHasher hasher;
  hashInto(hasher, value);
  return hasher.value();
}

}  // namespace VelunorCore
