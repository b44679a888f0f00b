// Compiles and matches arbitrary patterns against arbitrary values: neither
// may crash, hang or grow without bound. The input is the pattern text (UTF-8)
// up to the first zero byte, then the value as little-endian UTF-16 units, so
// lone surrogates reach the matcher too.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "velunor/protocol/runtime/pattern.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velunor::protocol::runtime::text::pattern;
  using velunor::protocol::runtime::text::RulePattern;

  const auto* end = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
  const std::size_t source_size = end != nullptr ? static_cast<std::size_t>(end - data) : size;
  const std::string_view source(reinterpret_cast<const char*>(data), source_size);
  std::u16string value;
  for (std::size_t i = source_size + 1; i + 1 < size; i += 2) {
    value.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }

  auto compiled = RulePattern::create(source);
  auto cached = pattern(source, "", value);
  if (compiled.has_value() != (cached.has_value() || cached.error() == "pattern match exceeds work bound")) {
    __builtin_trap();  // the cache must answer as a fresh compilation does
  }
  if (compiled) {
    auto direct = compiled->accepts(value);
    if (direct != cached) __builtin_trap();
  }
  return 0;
}
