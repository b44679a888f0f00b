#include <gtest/gtest.h>
#include <functional>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VelunorDesignTokens/velunor_fonts.hpp"

namespace VelunorDesignTokens {
namespace {

namespace fs = std::filesystem;
using VelunorFonts::RegistrationFailure;

// The smallest TrueType file the registry reads: the signature, one table
// directory entry and a name table holding the PostScript name.
std::vector<char> fontBytes(const std::string& postScriptName) {
  std::vector<char> out;
  const auto u16 = [&](std::uint32_t v) {
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
  };
  const auto u32 = [&](std::uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  };
  const auto length = static_cast<std::uint32_t>(2 * postScriptName.size());
  u32(0x00010000);
  u16(1), u16(16), u16(0), u16(0);
  u32(0x6E616D65), u32(0), u32(28), u32(18 + length);
  u16(0), u16(1), u16(18);
  u16(3), u16(1), u16(0x409), u16(6), u16(length), u16(0);
  for (const char c : postScriptName) u16(static_cast<unsigned char>(c));
  return out;
}

class FontRegistration : public ::testing::Test {
 protected:
  FontRegistration() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::temp_directory_path() / ("velunor-fonts-" + std::to_string(::getpid()) + "-" + test->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  ~FontRegistration() override { fs::remove_all(root_); }

  // A candidate directory holding the bundle, with the given files in it.
  fs::path bundleIn(const std::string& candidate) {
    const fs::path bundle = root_ / candidate / std::string(resourceBundleName);
    fs::create_directories(bundle);
    return root_ / candidate;
  }
  static void write(const fs::path& file, const std::vector<char>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static fs::path bundleOf(const fs::path& candidate) { return candidate / std::string(resourceBundleName); }
  static std::vector<char> proportional() { return fontBytes("AtkinsonHyperlegibleNext-Regular"); }
  static std::vector<char> monospaced() { return fontBytes("AtkinsonHyperlegibleMono-ExtraLight"); }

  std::vector<std::string> registeredNames() const {
    std::vector<std::string> names;
    for (const auto& file : fonts_.registeredFiles()) names.push_back(file.file.filename().string());
    return names;
  }

  fs::path root_;
  VelunorPlatform::ProcessFontManager fonts_;
};

TEST_F(FontRegistration, EachLayoutSucceedsOrFailsAsItShould) {
  struct Case {
    std::string name;
    std::function<ResourceCandidates()> layout;
    std::expected<void, RegistrationFailure> result;
    std::vector<std::string> registered;
  };
  const std::string next = "AtkinsonHyperlegibleNext-VF.ttf";
  const std::string mono = "AtkinsonHyperlegibleMono-VF.ttf";
  const std::vector<Case> cases = {
      {"in Fonts",
       [&]() {
         const fs::path app = bundleIn("fonts-folder");
         write(bundleOf(app) / "Fonts" / next, proportional());
         write(bundleOf(app) / "Fonts" / mono, monospaced());
         return ResourceCandidates{app, {}, {}};
       },
       {},
       {next, mono}},
      {"at the root",
       [&]() {
         const fs::path app = bundleIn("root");
         write(bundleOf(app) / next, proportional());
         write(bundleOf(app) / mono, monospaced());
         return ResourceCandidates{app, {}, {}};
       },
       {},
       {next, mono}},
      {"proportional missing",
       [&]() {
         const fs::path app = bundleIn("missing");
         write(bundleOf(app) / "Fonts" / mono, monospaced());
         return ResourceCandidates{app, {}, {}};
       },
       std::unexpected(RegistrationFailure::missingResource),
       {}},
      {"proportional not a font",
       [&]() {
         const fs::path app = bundleIn("not-a-font");
         write(bundleOf(app) / "Fonts" / next, {'<', 'h', 't', 'm', 'l', '>', ' ', ' ', ' ', ' ', ' ', ' '});
         write(bundleOf(app) / "Fonts" / mono, monospaced());
         return ResourceCandidates{app, {}, {}};
       },
       std::unexpected(RegistrationFailure::unavailable),
       {}},
      {"monospaced empty",
       [&]() {
         const fs::path app = bundleIn("empty-mono");
         write(bundleOf(app) / "Fonts" / next, proportional());
         write(bundleOf(app) / "Fonts" / mono, {});
         return ResourceCandidates{app, {}, {}};
       },
       std::unexpected(RegistrationFailure::unavailable),
       {next}},
      {"only the third candidate",
       [&]() {
         const fs::path own = bundleIn("own");
         write(bundleOf(own) / "Fonts" / next, proportional());
         write(bundleOf(own) / "Fonts" / mono, monospaced());
         fs::create_directories(root_ / "resources-without-bundle");
         return ResourceCandidates{root_ / "resources-without-bundle", std::nullopt, own};
       },
       {},
       {next, mono}},
      {"no bundle anywhere",
       [&]() {
         return ResourceCandidates{root_ / "nothing", root_ / "nothing either", std::nullopt};
       },
       std::unexpected(RegistrationFailure::missingResource),
       {}},
  };
  for (const Case& c : cases) {
    VelunorPlatform::ProcessFontManager fresh;
    fonts_ = fresh;
    const ResourceCandidates candidates = c.layout();
    EXPECT_EQ(VelunorFonts::register_(fonts_, candidates), c.result) << c.name;
    EXPECT_EQ(registeredNames(), c.registered) << c.name;
  }
}

TEST_F(FontRegistration, ASecondRegistrationSucceedsAsTheFirst) {
  const fs::path app = bundleIn("app");
  write(bundleOf(app) / "Fonts" / "AtkinsonHyperlegibleNext-VF.ttf", proportional());
  write(bundleOf(app) / "Fonts" / "AtkinsonHyperlegibleMono-VF.ttf", monospaced());
  const ResourceCandidates candidates{app, {}, {}};
  EXPECT_TRUE(VelunorFonts::register_(fonts_, candidates).has_value());
  EXPECT_TRUE(VelunorFonts::register_(fonts_, candidates).has_value());
  EXPECT_EQ(fonts_.registeredFiles().size(), 2u);
  EXPECT_TRUE(fonts_.hasFace("AtkinsonHyperlegibleNext-Regular"));
  EXPECT_TRUE(fonts_.hasFace("AtkinsonHyperlegibleMono-ExtraLight"));
}

TEST_F(FontRegistration, TheNativeBodyFontFallsBackToTheSystemFont) {
  const VelunorPlatform::Views::Font fallback =
      VelunorNativeFonts::body(13.5, fonts_, ResourceCandidates{root_ / "none", {}, {}});
  EXPECT_TRUE(fallback.family.empty());
  EXPECT_EQ(fallback.size, 13.5);

  const fs::path app = bundleIn("app");
  write(bundleOf(app) / "AtkinsonHyperlegibleNext-VF.ttf", proportional());
  write(bundleOf(app) / "AtkinsonHyperlegibleMono-VF.ttf", monospaced());
  const VelunorPlatform::Views::Font design = VelunorNativeFonts::body(17, fonts_, ResourceCandidates{{}, app, {}});
  EXPECT_EQ(design.family, "AtkinsonHyperlegibleNext-Regular");
  EXPECT_EQ(design.size, 17);
}

TEST_F(FontRegistration, AFileWhoseFaceHasAnotherNameDoesNotMakeTheDesignFace) {
  const fs::path app = bundleIn("app");
  write(bundleOf(app) / "AtkinsonHyperlegibleNext-VF.ttf", fontBytes("SomethingElse-Regular"));
  write(bundleOf(app) / "AtkinsonHyperlegibleMono-VF.ttf", monospaced());
  const VelunorPlatform::Views::Font font = VelunorNativeFonts::body(12, fonts_, ResourceCandidates{app, {}, {}});
  EXPECT_TRUE(font.family.empty());
  EXPECT_TRUE(fonts_.hasFace("SomethingElse-Regular"));
}

}  // namespace
}  // namespace VelunorDesignTokens
