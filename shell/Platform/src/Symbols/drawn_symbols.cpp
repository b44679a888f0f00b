#include "VelunorPlatform/Symbols/drawn_symbols.hpp"

#include <algorithm>
#include <array>
#include <tuple>
#include <type_traits>
#include <utility>

namespace VelunorPlatform {
namespace {

struct Drawing {
  std::string_view name;
  std::string_view body;  // strokes on a 24 by 24 grid
};

// Sorted by name, so that a lookup can halve its way there.
constexpr std::array drawings = {
    Drawing{"arrow.down", R"(<path d="M12 4v16M5 13l7 7 7-7"/>)"},
    Drawing{"arrow.forward.circle", R"(<circle cx="12" cy="12" r="9"/><path d="M7 12h10M13 8l4 4-4 4"/>)"},
    Drawing{"bolt", R"(<path d="M13 2 4 14h7l-1 8 9-12h-7z"/>)"},
    Drawing{"book",
            R"(<path d="M12 6c-2-1.5-5-2-8-1.5v14c3-.5 6 0 8 1.5 2-1.5 5-2 8-1.5v-14c-3-.5-6 0-8 1.5zM12 6v14"/>)"},
    Drawing{
        "briefcase",
        R"(<rect x="3" y="7" width="18" height="13" rx="2"/><path d="M9 7V5a1 1 0 0 1 1-1h4a1 1 0 0 1 1 1v2M3 13h18"/>)"},
    Drawing{"chart.bar", R"(<path d="M6 20v-7M12 20V5M18 20V10" stroke-width="3"/>)"},
    Drawing{"checkmark", R"(<path d="M4 12.5l5 5L20 6.5"/>)"},
    Drawing{"circle.fill", R"(<circle cx="12" cy="12" r="9" fill="currentColor" stroke="none"/>)"},
    Drawing{"doc.on.clipboard",
            R"(<rect x="5" y="4" width="14" height="17" rx="2"/><path d="M9 4V3h6v1M9 10h6M9 14h6M9 18h3"/>)"},
    Drawing{"doc.text", R"(<path d="M6 2h8l5 5v15H6zM14 2v5h5M9 12h7M9 16h7"/>)"},
    Drawing{"exclamationmark.triangle",
            R"(<path d="M12 3 2 20h20zM12 9v5"/><circle cx="12" cy="17" r="0.6" fill="currentColor"/>)"},
    Drawing{"gearshape",
            R"(<circle cx="12" cy="12" r="3"/><circle cx="12" cy="12" r="7"/>)"
            R"(<path d="M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9 7 7M17 17l2.1 2.1M4.9 19.1 7 17M17 7l2.1-2.1"/>)"},
    Drawing{
        "info.circle",
        R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v6"/><circle cx="12" cy="7.5" r="0.6" fill="currentColor"/>)"},
    Drawing{"key", R"(<circle cx="7.5" cy="15.5" r="4.5"/><path d="M10.7 12.3 20 3M16 7l3 3M14 9l2 2"/>)"},
    Drawing{"laptopcomputer", R"(<rect x="4" y="5" width="16" height="11" rx="1"/><path d="M2 19h20"/>)"},
    Drawing{"lock", R"(<rect x="5" y="11" width="14" height="10" rx="2"/><path d="M8 11V7a4 4 0 0 1 8 0v4"/>)"},
    Drawing{"magnifyingglass", R"(<circle cx="10" cy="10" r="6"/><path d="M14.5 14.5 20 20"/>)"},
    Drawing{"mic",
            R"(<rect x="9" y="3" width="6" height="11" rx="3"/><path d="M5 11a7 7 0 0 0 14 0M12 18v3M9 21h6"/>)"},
    Drawing{
        "mic.slash",
        R"(<rect x="9" y="3" width="6" height="11" rx="3"/><path d="M5 11a7 7 0 0 0 14 0M12 18v3M9 21h6M4 4l16 16"/>)"},
    Drawing{"pause.circle", R"(<circle cx="12" cy="12" r="9"/><path d="M10 9v6M14 9v6"/>)"},
    Drawing{"person", R"(<circle cx="12" cy="8" r="4"/><path d="M4 21a8 8 0 0 1 16 0"/>)"},
    Drawing{
        "person.crop.circle",
        R"(<circle cx="12" cy="12" r="9"/><circle cx="12" cy="10" r="3"/><path d="M6.5 18.5a6.5 6.5 0 0 1 11 0"/>)"},
    Drawing{"play.circle", R"(<circle cx="12" cy="12" r="9"/><path d="M10 8.5v7l5.5-3.5z"/>)"},
    Drawing{"plus", R"(<path d="M12 5v14M5 12h14"/>)"},
    Drawing{"power", R"(<path d="M12 3v9M7 5.5a8 8 0 1 0 10 0"/>)"},
    Drawing{
        "questionmark",
        R"(<path d="M8 8a4 4 0 1 1 5.5 3.7c-1 .5-1.5 1.3-1.5 2.3v1"/><circle cx="12" cy="19" r="0.6" fill="currentColor"/>)"},
    Drawing{"questionmark.circle",
            R"(<circle cx="12" cy="12" r="9"/><path d="M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.6.3-1 .8-1 1.5v.7"/>)"
            R"(<circle cx="12" cy="17" r="0.6" fill="currentColor"/>)"},
    Drawing{"shield", R"(<path d="M12 3 4 6v6c0 5 3.5 8 8 9 4.5-1 8-4 8-9V6z"/>)"},
    Drawing{"text.quote", R"(<path d="M4 5v14M8 7h12M8 12h12M8 17h8"/>)"},
    Drawing{"textformat", R"(<path d="M2 19 7 5l5 14M4 14h6M14 19l3.5-9 3.5 9M15.2 16h4.6"/>)"},
    Drawing{"trash", R"(<path d="M4 6h16M9 6V4h6v2M6 6l1 15h10l1-15M10 10v7M14 10v7"/>)"},
    Drawing{"waveform", R"(<path d="M4 11v2M8 8v8M12 4v16M16 7v10M20 10v4"/>)"},
};

constexpr auto namesOf(const auto& table) {
  std::array<std::string_view, std::tuple_size_v<std::remove_cvref_t<decltype(table)>>> names{};
  for (std::size_t i = 0; i < table.size(); ++i) names[i] = table[i].name;
  return names;
}
constexpr auto sortedNames = namesOf(drawings);
static_assert(std::ranges::is_sorted(sortedNames) && std::ranges::adjacent_find(sortedNames) == sortedNames.end(),
              "the drawings are listed once each, by name");

}  // namespace

std::optional<std::string> DrawnSymbols::svg(std::string_view name) const {
  const auto found = std::ranges::lower_bound(drawings, name, {}, &Drawing::name);
  if (found == drawings.end() || found->name != name) return std::nullopt;
  return std::string(
             R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="100%" height="100%" )"
             R"(fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)") +
         std::string(found->body) + "</svg>";
}

std::span<const std::string_view> DrawnSymbols::names() { return sortedNames; }

}  // namespace VelunorPlatform
