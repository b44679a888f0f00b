#include <gtest/gtest.h>

#include <string>

#include "VelunorPlatform/Simulated/symbol_set.hpp"

namespace VelunorPlatform::Simulated {
namespace {

TEST(Symbols, EveryKnownNameIsOneSvgInTheTextColour) {
  const SymbolSet symbols;
  ASSERT_FALSE(SymbolSet::names().empty());
  for (const std::string_view name : SymbolSet::names()) {
    const auto svg = symbols.svg(name);
    ASSERT_TRUE(svg) << name;
    EXPECT_TRUE(svg->starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\"")) << name;
    EXPECT_TRUE(svg->ends_with("</svg>")) << name;
    EXPECT_EQ(svg->find("<svg", 1), std::string::npos) << name;
    EXPECT_NE(svg->find("currentColor"), std::string::npos) << name;
  }
}

TEST(Symbols, AnUnknownNameIsAbsent) {
  const SymbolSet symbols;
  // Near misses of known names are unknown too: no case folding, no
  // trimming, no variant suffixes.
  for (const char* name : {"", "Mic", "mic ", "mic.", "mic.slash.fill", "trash.fill", "star", "arrow", "zzz"}) {
    EXPECT_FALSE(symbols.svg(name)) << name;
  }
  EXPECT_TRUE(symbols.svg("mic.slash"));
}

}  // namespace
}  // namespace VelunorPlatform::Simulated
