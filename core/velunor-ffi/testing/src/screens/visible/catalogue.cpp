#include "velunor/ffi/testing/screens/visible/catalogue.hpp"

#include <string_view>
#include <type_traits>
#include <variant>

#include "velunor/features/testing/account/account_lines.hpp"
#include "velunor/features/testing/dictionary/dictionary_lines.hpp"
#include "velunor/features/testing/home/home_lines.hpp"
#include "velunor/features/testing/problem_report/problem_report_lines.hpp"
#include "velunor/features/testing/snippets/snippets_lines.hpp"
#include "velunor/features/testing/templates/templates_lines.hpp"
#include "velunor/ffi/testing/screens/visible/content_strings.hpp"
#include "velunor/ffi/testing/screens/visible/line_forms.hpp"
#include "velunor/ffi/testing/screens/visible/settings.hpp"
#include "velunor/ffi/testing/screens/visible/setup_and_bar.hpp"

namespace velunor::ffi::testing::screens::visible {

namespace {

namespace kinds = features::generated;
using kinds::ScreenCatalogue;
using kinds::ScreenVisibleEntry;

// A content screen's entry: the state's own snapshot lines, its strings
// without the empty ones, and its heading.
template <typename State>
ScreenVisibleEntry content_entry(const std::string& id, const State& state, Texts strings) {
  ScreenVisibleEntry entry;
  entry.id = id;
  entry.snapshot_lines = kinds::visible_lines(state);
  remove_empty(strings);
  entry.strings = std::move(strings);
  if constexpr (std::is_same_v<decltype(state.heading), std::optional<std::string>>) {
    if (state.heading) entry.headings.push_back(*state.heading);
  } else {
    entry.headings.push_back(state.heading);
  }
  return entry;
}

// The banner examples show the service banner alone over the account pane.
bool banner_only(std::string_view id) {
  return id == "banner-slow" || id == "banner-outage" || id == "banner-maintenance";
}

ScreenVisibleEntry account_entry(const kinds::AccountCatalogueEntry& item) {
  auto [lines, strings] = service(item.service);
  if (!banner_only(item.id)) {
    const Texts pane_lines = kinds::visible_lines(item.state);
    lines.insert(lines.end(), pane_lines.begin(), pane_lines.end());
    const Texts pane_strings = account(item.state);
    strings.insert(strings.end(), pane_strings.begin(), pane_strings.end());
  }
  remove_empty(strings);
  ScreenVisibleEntry entry;
  entry.id = item.id;
  if (!banner_only(item.id)) entry.headings.push_back(item.state.heading);
  // The e-mail goes first even when it is empty: it is placed after the
  // empty texts are gone.
  if (item.id != "banner-maintenance" && item.service.email) strings.insert(strings.begin(), *item.service.email);
  entry.snapshot_lines = std::move(lines);
  entry.strings = std::move(strings);
  return entry;
}

template <typename Item, typename Render>
void each(std::vector<ScreenVisibleEntry>& out, const std::vector<Item>& items, Render render) {
  for (const auto& item : items) out.push_back(render(item));
}

}  // namespace

std::vector<ScreenVisibleEntry> catalogue(const ScreenCatalogue& catalogue) {
  using C = ScreenCatalogue;
  std::vector<ScreenVisibleEntry> out;
  std::visit(
      [&](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, C::home>) {
          each(out, kind.entries,
               [](const auto& item) { return content_entry(item.id, item.state, home_strings(item.state)); });
        } else if constexpr (std::is_same_v<Kind, C::account>) {
          each(out, kind.entries, account_entry);
        } else if constexpr (std::is_same_v<Kind, C::problemReport>) {
          each(out, kind.entries,
               [](const auto& item) { return content_entry(item.id, item.state, problem_report(item.state)); });
        } else if constexpr (std::is_same_v<Kind, C::dictionary>) {
          each(out, kind.entries,
               [](const auto& item) { return content_entry(item.id, item.state, dictionary(item.state)); });
        } else if constexpr (std::is_same_v<Kind, C::snippets>) {
          each(out, kind.entries,
               [](const auto& item) { return content_entry(item.id, item.state, snippets(item.state)); });
        } else if constexpr (std::is_same_v<Kind, C::settings>) {
          each(out, kind.entries, [](const auto& item) { return settings(item.id, item.state, item.sheet); });
        } else if constexpr (std::is_same_v<Kind, C::setup>) {
          each(out, kind.entries, [](const auto& item) { return setup(item.id, item.state); });
        } else if constexpr (std::is_same_v<Kind, C::bar>) {
          each(out, kind.entries, [](const auto& item) { return bar(item.id, item.state); });
        } else if constexpr (std::is_same_v<Kind, C::templates>) {
          each(out, kind.entries,
               [](const auto& item) { return content_entry(item.id, item.state, templates(item.state)); });
        }
      },
      catalogue.value);
  return out;
}

}  // namespace velunor::ffi::testing::screens::visible
