#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "values/value_tables.hpp"

// Optional values and lists as the shell writes and reads them: a presence
// byte before the value, a 32-bit count before the items.
namespace velunor::ffi::testing {

// One value as its bytes: the built-in kinds by hand, the rest lowered by
// the core's own writer.
template <typename T>
Bytes value_bytes(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return {static_cast<std::uint8_t>(value ? 1 : 0)};
  } else if constexpr (std::is_same_v<T, std::string>) {
    return text(value);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return i64(value);
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  } else {
    return lowered(value);
  }
}

template <typename T>
Bytes optional_bytes(const std::optional<T>& value) {
  if (!value) return {0};
  Bytes out{1};
  const auto bytes = value_bytes(*value);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

template <typename T>
Bytes sequence_bytes(const std::vector<T>& items) {
  const auto count = static_cast<std::uint32_t>(items.size());
  Bytes out{static_cast<std::uint8_t>(count >> 24), static_cast<std::uint8_t>(count >> 16),
            static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
  for (const auto& item : items) {
    const auto bytes = value_bytes(item);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

template <typename T>
T lifted_value(CoreBuffer buffer) {
  auto value = try_lift<T>(buffer);
  EXPECT_TRUE(value) << value.error().display();
  return std::move(*value);
}

template <typename T>
std::optional<T> lifted_optional(CoreBuffer buffer) {
  const auto bytes = received(buffer);
  EXPECT_FALSE(bytes.empty());
  if (bytes.empty() || bytes[0] == 0) return std::nullopt;
  auto value = lift<T>(Bytes(bytes.begin() + 1, bytes.end()));
  EXPECT_TRUE(value) << value.error().display();
  return std::move(*value);
}

template <typename T>
std::vector<T> lifted_sequence(CoreBuffer buffer) {
  const auto bytes = received(buffer);
  ByteReader in(bytes);
  std::vector<T> items;
  const auto count = in.read_count();
  EXPECT_TRUE(count);
  for (std::size_t i = 0; count && i < *count; ++i) {
    auto item = Converter<T>::read(in);
    EXPECT_TRUE(item);
    if (!item) break;
    items.push_back(std::move(*item));
  }
  EXPECT_EQ(in.remaining(), 0u);
  return items;
}

}  // namespace velunor::ffi::testing
