#include "VelunorShellSupport/capture_bytes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace VelunorShellSupport {
namespace {

TEST(CaptureBytes, EachSampleIsItsBinary32PatternLeastSignificantByteFirst) {
  const std::array<float, 1> first{1.0f};
  const std::array<float, 2> second{-2.5f, 0.5f};
  const std::array<std::span<const float>, 2> views{std::span<const float>(first), std::span<const float>(second)};
  EXPECT_EQ(CaptureBytes::littleEndian(views),
            (std::vector<std::uint8_t>{0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0, 0x00, 0x00, 0x00, 0x3F}));
}

TEST(CaptureBytes, AnEmptyListAndViewsWithoutStorageGiveNoBytes) {
  EXPECT_TRUE(CaptureBytes::littleEndian({}).empty());
  const std::array<float, 1> samples{0.25f};
  const std::array<std::span<const float>, 3> views{std::span<const float>(), std::span<const float>(samples),
                                                    std::span<const float>()};
  EXPECT_EQ(CaptureBytes::littleEndian(views), (std::vector<std::uint8_t>{0x00, 0x00, 0x80, 0x3E}));
}

}  // namespace
}  // namespace VelunorShellSupport
