#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// UTF-16 text decoded position by position, so that a cut can tell which of
// the scalars it keeps came from unpaired surrogates.
namespace velunor::session::target::scalars {

constexpr bool is_high_surrogate(char16_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(char16_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }

struct Scalar {
  // U+FFFD for an unpaired surrogate.
  char32_t code_point = 0;
  bool unpaired = false;
  // Where the scalar starts in the decoded units.
  std::size_t offset = 0;
};

std::vector<Scalar> decode(std::u16string_view units);

bool any_unpaired(std::span<const Scalar> scalars) noexcept;

}  // namespace velunor::session::target::scalars
