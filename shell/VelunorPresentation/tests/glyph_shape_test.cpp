#include <gtest/gtest.h>

#include "VelunorPresentation/glyph_shape.hpp"

namespace VelunorPresentation {
namespace {
TEST(GlyphShape, Placeholder) { EXPECT_EQ(glyphStrokeWidth(12), 12 * 1.6 / 24); }
}  // namespace
}  // namespace VelunorPresentation
