#include <gtest/gtest.h>

#include <string>

#include "VelunorPlatform/Symbols/drawn_symbols.hpp"

namespace VelunorPlatform::Simulated {
namespace {

TEST(Symbols, EveryKnownNameIsOneSvgInTheTextColour) {
  const DrawnSymbols symbols;
  ASSERT_FALSE(DrawnSymbols::names().empty());
  for (const std::string_view name : DrawnSymbols::names()) {
    const auto svg = symbols.svg(name);
    ASSERT_TRUE(svg) << name;
    EXPECT_TRUE(svg->starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\"")) << name;
    EXPECT_TRUE(svg->ends_with("</svg>")) << name;
    EXPECT_EQ(svg->find("<svg", 1), std::string::npos) << name;
    EXPECT_NE(svg->find("currentColor"), std::string::npos) << name;
  }
}

TEST(Symbols, AnUnknownNameIsAbsent) {
  const DrawnSymbols symbols;
  // Near misses of known names are unknown too: no case folding, no
  // trimming, no variant suffixes.
  for (const char* name : {"", "Mic", "mic ", "mic.", "mic.slash.fill", "trash.fill", "star", "arrow", "zzz"}) {
    EXPECT_FALSE(symbols.svg(name)) << name;
  }
  EXPECT_TRUE(symbols.svg("mic.slash"));
}

}  // namespace
}  // namespace VelunorPlatform::Simulated
