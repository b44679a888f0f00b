#include "VelunorCore/boundary_description.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <functional>

namespace VelunorCore {

std::string describe(const std::string& value) {
  std::string out = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string describe(bool value) { return value ? "true" : "false"; }

// The shortest text that reads back as the same value.
std::string describe(double value) {
  std::array<char, 32> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
  return std::string(text.data(), end);
}

// Byte strings hold key material and other secrets: only their size shows.
std::string describe(const std::vector<std::uint8_t>& value) { return std::to_string(value.size()) + " bytes"; }

void hashInto(BoundaryHasher& hasher, std::string_view value) noexcept {
  hasher.combine(std::hash<std::string_view>{}(value));
}

void hashInto(BoundaryHasher& hasher, const std::string& value) noexcept { hashInto(hasher, std::string_view(value)); }

void hashInto(BoundaryHasher& hasher, double value) noexcept {
  // Equal values hash alike: both zeros are one value.
  hasher.combine(value == 0.0 ? 0 : std::bit_cast<std::uint64_t>(value));
}

void hashInto(BoundaryHasher& hasher, const std::vector<std::uint8_t>& value) noexcept {
  hasher.combine(value.size());
  hashInto(hasher, std::string_view(reinterpret_cast<const char*>(value.data()), value.size()));
}

}  // namespace VelunorCore
