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

  // One match per input, through the process cache; a fresh compilation must
  // agree with the cache on whether the pattern compiles.
  auto matched = pattern(source, "", value);
  auto compiled = RulePattern::create(source);
  const bool compile_failed = !matched && matched.error() != "pattern match exceeds work bound";
  if (compiled.has_value() == compile_failed) __builtin_trap();
  if (!compiled && compiled.error() != matched.error()) __builtin_trap();
  return 0;
}
