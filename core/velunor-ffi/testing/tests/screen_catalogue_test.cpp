// The screen catalogue over the fixture documents kept as test data, run
// through the real screen models: what a core without a test block or
// without screens answers, documents refused, the entries kept as the
// drivers made them, and the phone's variants.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velunor/features/testing/fixture/catalogue_context.hpp"
#include "velunor/features/testing/plain_formatter.hpp"
#include "velunor/ffi/testing/screens/screen_catalogue.hpp"

namespace velunor::ffi::testing::screens {
namespace {

using protocol::generated::Platform;
using Bytes = std::vector<std::uint8_t>;

struct Kind {
  ScreenName screen;
  std::string document;
};

const std::vector<Kind> kinds{
    {ScreenName::home, "home.json"},
    {ScreenName::account, "account.json"},
    {ScreenName::problemReport, "problem_report.json"},
    {ScreenName::dictionary, "dictionary.json"},
    {ScreenName::snippets, "snippets.json"},
    {ScreenName::settings, "settings.json"},
    {ScreenName::setup, "setup.json"},
    {ScreenName::bar, "bar.json"},
    {ScreenName::templates, "templates.json"},
};

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes document(const std::string& name) {
  const std::string path = std::string(VELUNOR_FIXTURE_DOCUMENTS) + "/" + name;
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.good()) << path;
  std::ostringstream text;
  text << file.rdbuf();
  return bytes(text.str());
}

// Screen parts as a core builds them for one platform.
ffi::screens::ScreenParts parts(Platform platform) {
  ffi::screens::ScreenParts made;
  made.context =
      std::make_shared<features::context::AppContext>(features::fixture::catalogue_context(platform, std::nullopt));
  made.formatter = std::make_shared<features::testing::PlainFormatter>();
  return made;
}

std::vector<std::string> ids(const ScreenCatalogue& catalogue) {
  std::vector<std::string> out;
  std::visit(
      [&](const auto& kind) {
        for (const auto& entry : kind.entries) out.push_back(entry.id);
      },
      catalogue.value);
  return out;
}

TEST(ScreenCatalogue, WithoutATestBlockOrScreensNoDocumentIsRead) {
  const auto desktop = parts(Platform::macos);
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.document);
    const auto valid = document(kind.document);
    for (const auto* lent : {&desktop, static_cast<const ffi::screens::ScreenParts*>(nullptr)}) {
      const CatalogueCore product{false, lent};
      EXPECT_EQ(screen_catalogue(product, kind.screen, valid).error(), CatalogueError::NotTesting);
      EXPECT_EQ(screen_visible_catalogue(product, kind.screen, valid).error(), CatalogueError::NotTesting);
    }
    // The screens are checked before the document, even one that is no JSON.
    const CatalogueCore screenless{true, nullptr};
    EXPECT_EQ(screen_catalogue(screenless, kind.screen, valid).error(), CatalogueError::NoScreens);
    EXPECT_EQ(screen_catalogue(screenless, kind.screen, bytes("{")).error(), CatalogueError::NoScreens);
    EXPECT_EQ(screen_visible_catalogue(screenless, kind.screen, valid).error(), CatalogueError::NoScreens);
  }
  const features::generated::MicrophoneInputsState microphone{};
  EXPECT_EQ(microphone_visible({false, &desktop}, "m", microphone).error(), CatalogueError::NotTesting);
  // The microphone needs no screens.
  EXPECT_EQ(microphone_visible({true, nullptr}, "m", microphone)->id, "m");
}

TEST(ScreenCatalogue, EveryKindReadsItsOwnDocumentAndRefusesAnothersAsAWhole) {
  const auto desktop = parts(Platform::macos);
  const CatalogueCore core{true, &desktop};
  for (std::size_t at = 0; at < kinds.size(); ++at) {
    const auto& kind = kinds[at];
    SCOPED_TRACE(kind.document);
    const auto own = screen_catalogue(core, kind.screen, document(kind.document));
    ASSERT_TRUE(own.has_value());
    // The case is the kind asked for, and the driver made examples.
    EXPECT_EQ(own->value.index(), at);
    EXPECT_FALSE(ids(*own).empty());

    // A well-formed document of another kind lacks members this kind needs.
    const auto& other = kinds[(at + 1) % kinds.size()];
    EXPECT_EQ(screen_catalogue(core, kind.screen, document(other.document)).error(), CatalogueError::Fixture);
    EXPECT_EQ(screen_catalogue(core, kind.screen, bytes("{}")).error(), CatalogueError::Fixture);
    EXPECT_EQ(screen_visible_catalogue(core, kind.screen, bytes("[]")).error(), CatalogueError::Fixture);

    // Nothing is left behind by a refusal.
    const auto again = screen_catalogue(core, kind.screen, document(kind.document));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *own);
  }
}

TEST(ScreenCatalogue, EntriesAreTheDriversOwnInTheirOrder) {
  const auto desktop = parts(Platform::macos);
  const CatalogueCore core{true, &desktop};
  const auto none =
      screen_catalogue(core, ScreenName::bar, bytes(R"({"format": "velunor.bar-states.v1", "cases": []})"));
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, (ScreenCatalogue{ScreenCatalogue::bar{}}));
  EXPECT_EQ(
      screen_visible_catalogue(core, ScreenName::bar, bytes(R"({"format": "velunor.bar-states.v1", "cases": []})")),
      std::vector<ScreenVisibleEntry>{});

  const auto twice = screen_catalogue(
      core, ScreenName::bar,
      bytes(
          R"({"format": "velunor.bar-states.v1", "cases": [{"id": "x", "steps": []}, {"id": "x", "level": 40, "steps": []}]})"));
  ASSERT_TRUE(twice.has_value());
  const auto& bar = std::get<ScreenCatalogue::bar>(twice->value).entries;
  ASSERT_EQ(bar.size(), 2u);
  EXPECT_EQ(bar[0].id, "x");
  EXPECT_EQ(bar[0].level_percent, 0u);
  EXPECT_EQ(bar[1].id, "x");
  EXPECT_EQ(bar[1].level_percent, 40u);
  const auto visible = screen_visible_catalogue(
      core, ScreenName::bar,
      bytes(
          R"({"format": "velunor.bar-states.v1", "cases": [{"id": "x", "steps": []}, {"id": "x", "level": 40, "steps": []}]})"));
  ASSERT_TRUE(visible.has_value());
  ASSERT_EQ(visible->size(), 2u);
  EXPECT_EQ((*visible)[0].id, "x");
  EXPECT_EQ((*visible)[1].id, "x");
}

TEST(ScreenCatalogue, EveryKindsVisibleEntriesFollowItsCatalogue) {
  const auto desktop = parts(Platform::macos);
  const CatalogueCore core{true, &desktop};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.document);
    const auto text = document(kind.document);
    const auto catalogue = screen_catalogue(core, kind.screen, text);
    const auto visible = screen_visible_catalogue(core, kind.screen, text);
    ASSERT_TRUE(catalogue && visible);
    std::vector<std::string> visible_ids;
    for (const auto& entry : *visible) {
      visible_ids.push_back(entry.id);
      // The visible strings are never empty texts, but for a present e-mail.
      if (kind.screen != ScreenName::account && kind.screen != ScreenName::settings) {
        EXPECT_EQ(std::count(entry.strings.begin(), entry.strings.end(), std::string()), 0) << entry.id;
      }
      if (kind.screen == ScreenName::bar || kind.screen == ScreenName::setup) {
        EXPECT_EQ(entry.snapshot_lines, entry.strings) << entry.id;
      }
    }
    EXPECT_EQ(visible_ids, ids(*catalogue));
  }
}

TEST(ScreenCatalogue, OnlyThePhoneRunsThePhoneVariants) {
  const auto mac = parts(Platform::macos);
  const auto windows = parts(Platform::windows);
  const auto phone = parts(Platform::ios);
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.document);
    const auto text = document(kind.document);
    const auto on_mac = screen_catalogue({true, &mac}, kind.screen, text);
    const auto on_windows = screen_catalogue({true, &windows}, kind.screen, text);
    const auto on_phone = screen_catalogue({true, &phone}, kind.screen, text);
    ASSERT_TRUE(on_mac && on_windows && on_phone);
    EXPECT_EQ(*on_windows, *on_mac);
    if (kind.screen == ScreenName::settings || kind.screen == ScreenName::setup) {
      // The phone's fixed lists are other examples.
      EXPECT_NE(ids(*on_phone), ids(*on_mac));
    }
  }
}

}  // namespace
}  // namespace velunor::ffi::testing::screens
