#include "velunor/ffi/testing/screens/screen_catalogue.hpp"

#include <string_view>
#include <tuple>
#include <utility>

#include "velunor/features/testing/account/account_fixture.hpp"
#include "velunor/features/testing/bar/bar_fixture.hpp"
#include "velunor/features/testing/dictionary/dictionary_fixture.hpp"
#include "velunor/features/testing/home/home_fixture.hpp"
#include "velunor/features/testing/problem_report/problem_report_fixture.hpp"
#include "velunor/features/testing/settings/settings_fixture.hpp"
#include "velunor/features/testing/setup/setup_fixture.hpp"
#include "velunor/features/testing/snippets/snippets_fixture.hpp"
#include "velunor/features/testing/templates/templates_fixture.hpp"
#include "velunor/ffi/testing/screens/visible/catalogue.hpp"
#include "velunor/ffi/testing/screens/visible/microphone.hpp"

namespace velunor::ffi::testing::screens {

namespace {

namespace kinds = features::generated;
using Catalogue = std::expected<ScreenCatalogue, CatalogueError>;

std::unexpected<CatalogueError> refused() { return std::unexpected(CatalogueError::Fixture); }

// (id, state) pairs as the kind's entry records, in order.
template <typename Entry, typename Pairs>
std::vector<Entry> entries(Pairs pairs) {
  std::vector<Entry> out;
  out.reserve(pairs.size());
  for (auto& [id, state] : pairs) out.push_back(Entry{std::move(id), std::move(state)});
  return out;
}

// The kind's parse and build steps over what the core lends them.
Catalogue driven(ScreenName screen, std::string_view text, features::ports::Formatter& formatter,
                 const features::context::AppContext& context, bool phone) {
  switch (screen) {
    case ScreenName::home: {
      auto fixture = features::home::HomeFixture::parse(text);
      if (!fixture) return refused();
      return ScreenCatalogue{
          ScreenCatalogue::home{entries<kinds::HomeCatalogueEntry>(fixture->catalogue_on(formatter, context, phone))}};
    }
    case ScreenName::account: {
      auto fixture = features::account::AccountFixture::parse(text);
      if (!fixture) return refused();
      fixture->phone = phone;
      std::vector<kinds::AccountCatalogueEntry> out;
      for (auto& [id, state, service] : fixture->catalogue(formatter)) {
        out.push_back({std::move(id), std::move(state), std::move(service)});
      }
      return ScreenCatalogue{ScreenCatalogue::account{std::move(out)}};
    }
    case ScreenName::problemReport: {
      auto fixture = features::problem_report::ProblemReportFixture::parse(text);
      if (!fixture) return refused();
      return ScreenCatalogue{
          ScreenCatalogue::problemReport{entries<kinds::ProblemReportCatalogueEntry>(fixture->catalogue_on(phone))}};
    }
    case ScreenName::dictionary: {
      auto fixture = features::dictionary::DictionaryFixture::parse(text);
      if (!fixture) return refused();
      return ScreenCatalogue{ScreenCatalogue::dictionary{
          entries<kinds::DictionaryCatalogueEntry>(fixture->catalogue(formatter, context))}};
    }
    case ScreenName::snippets: {
      auto fixture = features::snippets::SnippetsFixture::parse(text);
      if (!fixture) return refused();
      return ScreenCatalogue{
          ScreenCatalogue::snippets{entries<kinds::SnippetsCatalogueEntry>(fixture->catalogue(formatter, context))}};
    }
    case ScreenName::settings: {
      auto fixture = features::settings::catalogue::SettingsFixture::parse(text);
      if (!fixture) return refused();
      auto built = phone ? fixture->phone_catalogue(formatter, context) : fixture->catalogue(formatter, context);
      if (!built) return refused();
      return ScreenCatalogue{ScreenCatalogue::settings{std::move(*built)}};
    }
    case ScreenName::setup: {
      auto fixture = features::setup::catalogue::SetupFixture::parse(text);
      if (!fixture) return refused();
      if (phone)
        return ScreenCatalogue{
            ScreenCatalogue::setup{entries<kinds::SetupCatalogueEntry>(fixture->iphone_catalogue())}};
      auto built = fixture->catalogue();
      if (!built) return refused();
      return ScreenCatalogue{ScreenCatalogue::setup{entries<kinds::SetupCatalogueEntry>(std::move(*built))}};
    }
    case ScreenName::bar: {
      auto built = features::bar::fixture::catalogue(text);
      if (!built) return refused();
      std::vector<kinds::BarCatalogueEntry> out;
      out.reserve(built->size());
      for (auto& item : *built) out.push_back({std::move(item.id), item.level, std::move(item.state)});
      return ScreenCatalogue{ScreenCatalogue::bar{std::move(out)}};
    }
    case ScreenName::templates: {
      auto fixture = features::templates::TemplatesFixture::parse(text);
      if (!fixture) return refused();
      // The templates driver reads the phone's form from the context itself.
      return ScreenCatalogue{
          ScreenCatalogue::templates{entries<kinds::TemplatesCatalogueEntry>(fixture->catalogue(formatter, context))}};
    }
  }
  return refused();
}

}  // namespace

Catalogue screen_catalogue(const CatalogueCore& core, ScreenName screen, std::span<const std::uint8_t> fixture) {
  if (!core.testing) return std::unexpected(CatalogueError::NotTesting);
  if (core.parts == nullptr) return std::unexpected(CatalogueError::NoScreens);
  const auto& context = *core.parts->context;
  const bool phone = context.platform() == protocol::generated::Platform::ios;
  const std::string_view text(reinterpret_cast<const char*>(fixture.data()), fixture.size());
  return driven(screen, text, *core.parts->formatter, context, phone);
}

std::expected<std::vector<ScreenVisibleEntry>, CatalogueError> screen_visible_catalogue(
    const CatalogueCore& core, ScreenName screen, std::span<const std::uint8_t> fixture) {
  auto built = screen_catalogue(core, screen, fixture);
  if (!built) return std::unexpected(built.error());
  return visible::catalogue(*built);
}

std::expected<ScreenVisibleEntry, CatalogueError> microphone_visible(
    const CatalogueCore& core, std::string id, const features::generated::MicrophoneInputsState& state) {
  if (!core.testing) return std::unexpected(CatalogueError::NotTesting);
  return visible::microphone(std::move(id), state);
}

}  // namespace velunor::ffi::testing::screens
