#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"

namespace VelunorDesignTokens {
namespace {

using VelunorPlatform::Views::FontWeight;
namespace Type = VelunorTokens::Typography;

struct FontCase {
  std::string name;
  FontToken token;
  std::string_view face;
  double size;
  std::optional<FontWeight> weight;
};

TEST(TypographyTokens, EveryTokenHasItsFaceSizeAndWeight) {
  const auto next = Faces::proportional;
  const auto mono = Faces::monospaced;
  const std::optional<FontWeight> none;
  const std::vector<FontCase> cases = {
      {"barSymbol", Type::barSymbol, "", 16, FontWeight::regular},
      {"system10Point5", Type::system10Point5, next, 10.5, none},
      {"system10Point5monospaced", Type::system10Point5monospaced, mono, 10.5, FontWeight::regular},
      {"system10semibold", Type::system10semibold, next, 10, FontWeight::semibold},  // 10, not 10.5
      {"system11", Type::system11, next, 11, none},
      {"system11bold", Type::system11bold, next, 11, FontWeight::bold},
      {"system11Point5", Type::system11Point5, next, 11.5, none},
      {"system11Point5medium", Type::system11Point5medium, next, 11.5, FontWeight::medium},
      {"system11Point5monospaced", Type::system11Point5monospaced, mono, 11.5, FontWeight::regular},
      {"system11Point5semibold", Type::system11Point5semibold, next, 11.5, FontWeight::semibold},
      {"system11semibold", Type::system11semibold, next, 11, FontWeight::semibold},
      {"system12", Type::system12, next, 12, none},
      {"system12medium", Type::system12medium, next, 12, FontWeight::medium},
      {"system12Point5", Type::system12Point5, next, 12.5, none},
      {"system12Point5medium", Type::system12Point5medium, next, 12.5, FontWeight::medium},
      {"system12semibold", Type::system12semibold, next, 12, FontWeight::semibold},
      {"system13", Type::system13, next, 13, none},
      {"system13medium", Type::system13medium, next, 13, FontWeight::medium},
      {"system13monospaced", Type::system13monospaced, mono, 13, FontWeight::regular},
      {"system13Point5", Type::system13Point5, next, 13.5, none},
      {"system13semibold", Type::system13semibold, next, 13, FontWeight::semibold},
      {"system14semibold", Type::system14semibold, next, 14, FontWeight::semibold},
      {"system15", Type::system15, next, 15, none},
      {"system15medium", Type::system15medium, next, 15, FontWeight::medium},
      {"system15semibold", Type::system15semibold, next, 15, FontWeight::semibold},
      {"system16", Type::system16, next, 16, none},
      {"system17semibold", Type::system17semibold, next, 17, FontWeight::semibold},
      {"system18", Type::system18, next, 18, none},
      {"system21semibold", Type::system21semibold, next, 21, FontWeight::semibold},
      {"system22light", Type::system22light, next, 22, FontWeight::light},
      {"system24light", Type::system24light, next, 24, FontWeight::light},
      {"system25semibold", Type::system25semibold, next, 25, FontWeight::semibold},
      {"system30bold", Type::system30bold, next, 30, FontWeight::bold},
  };
  EXPECT_EQ(cases.size(), 33u);
  for (const FontCase& c : cases) {
    EXPECT_EQ(c.token.face, c.face) << c.name;
    EXPECT_EQ(c.token.size, c.size) << c.name;
    EXPECT_EQ(c.token.weight, c.weight) << c.name;
  }
  EXPECT_EQ(Faces::proportional, "AtkinsonHyperlegibleNext-Regular");
  EXPECT_EQ(Faces::monospaced, "AtkinsonHyperlegibleMono-ExtraLight");
}

TEST(TypographyTokens, TheViewFontNamesTheFaceOrTheSystemFont) {
  const VelunorPlatform::Views::Font body = Type::system13;
  EXPECT_EQ(body.family, "AtkinsonHyperlegibleNext-Regular");
  EXPECT_EQ(body.size, 13);
  EXPECT_EQ(body.weight, FontWeight::regular);
  const VelunorPlatform::Views::Font light = Type::system24light;
  EXPECT_EQ(light.weight, FontWeight::light);
  const VelunorPlatform::Views::Font symbol = Type::barSymbol;
  EXPECT_TRUE(symbol.family.empty());
  EXPECT_EQ(symbol.size, 16);
}

}  // namespace
}  // namespace VelunorDesignTokens
