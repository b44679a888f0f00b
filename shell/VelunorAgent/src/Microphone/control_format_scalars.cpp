#include "VelunorAgent/Microphone/control_format_scalars.hpp"

#include <algorithm>
#include <array>

namespace VelunorAgent {

namespace {

struct ScalarRange {
  char32_t first;
  char32_t last;
};

constexpr std::array<ScalarRange, 23> controlAndFormat{{
    {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
    {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
}};

}  // namespace

bool isControlOrFormat(char32_t scalar) noexcept {
  const auto after = std::ranges::upper_bound(controlAndFormat, scalar, {}, &ScalarRange::first);
  return after != controlAndFormat.begin() && scalar <= std::prev(after)->last;
}

}  // namespace VelunorAgent
