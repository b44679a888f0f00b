#include "VelunorAgent/Execution/Record/paste_vocabulary.hpp"

#include "case_names.hpp"

namespace VelunorAgent {

namespace {

using caseNames::caseOf;
using caseNames::nameOf;
using caseNames::Names;

constexpr Names<PasteTransportKind, 2> transportNames{
    {{PasteTransportKind::menu, "menu"}, {PasteTransportKind::keyboard, "keyboard"}}};
constexpr Names<KeyboardPasteAvailability, 5> availabilityNames{{
    {KeyboardPasteAvailability::available, "available"},
    {KeyboardPasteAvailability::unavailable, "unavailable"},
    {KeyboardPasteAvailability::modifiersHeld, "modifiersHeld"},
    {KeyboardPasteAvailability::layoutUnavailable, "layoutUnavailable"},
    {KeyboardPasteAvailability::noKnownKeystroke, "noKnownKeystroke"},
}};
constexpr Names<PasteLookupDiagnostic::Menu, 5> menuNames{{
    {PasteLookupDiagnostic::Menu::found, "found"},
    {PasteLookupDiagnostic::Menu::none, "none"},
    {PasteLookupDiagnostic::Menu::several, "several"},
    {PasteLookupDiagnostic::Menu::unreadable, "unreadable"},
    {PasteLookupDiagnostic::Menu::commandDisabled, "commandDisabled"},
}};

}  // namespace

std::string_view rawValue(PasteTransportKind kind) noexcept { return nameOf(transportNames, kind); }
std::string_view rawValue(KeyboardPasteAvailability availability) noexcept {
  return nameOf(availabilityNames, availability);
}
std::string_view rawValue(PasteLookupDiagnostic::Menu menu) noexcept { return nameOf(menuNames, menu); }
std::optional<PasteTransportKind> pasteTransportKind(std::string_view raw) noexcept {
  return caseOf(transportNames, raw);
}
std::optional<KeyboardPasteAvailability> keyboardPasteAvailability(std::string_view raw) noexcept {
  return caseOf(availabilityNames, raw);
}
std::optional<PasteLookupDiagnostic::Menu> pasteLookupMenu(std::string_view raw) noexcept {
  return caseOf(menuNames, raw);
}

}  // namespace VelunorAgent
