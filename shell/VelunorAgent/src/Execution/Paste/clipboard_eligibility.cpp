#include "VelunorAgent/Execution/Paste/clipboard_eligibility.hpp"

#include <cstdint>
#include <variant>

#include "VelunorAgent/Preferences/local_preferences.hpp"

namespace VelunorAgent {

namespace {

// Calls `visit` with each scalar of a UTF-8 text until it answers true; a
// malformed byte counts as a scalar of its own value, which no rule below
// refuses.
template <typename Visit>
bool anyScalar(std::string_view text, Visit visit) noexcept {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (at + length > text.size()) length = 1;
    char32_t scalar = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t next = 1; next < length; ++next) {
      const auto continuation = static_cast<unsigned char>(text[at + next]);
      if ((continuation & 0xC0) != 0x80) {
        scalar = lead;
        length = 1;
        break;
      }
      scalar = (scalar << 6) | (continuation & 0x3F);
    }
    if (visit(scalar)) return true;
    at += length;
  }
  return false;
}

bool isLineBreak(char32_t scalar) noexcept {
  return scalar == U'\n' || scalar == U'\r' || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

// A control character other than the tab, in either control block.
bool isControl(char32_t scalar) noexcept {
  return (scalar < 0x20 && scalar != U'\t') || (scalar >= 0x7F && scalar <= 0x9F);
}

}  // namespace

bool PreferencesClipboardConsent::consents() const { return preferences_->clipboardFallbackConsent(); }

std::optional<ClipboardIneligibility> clipboardPermissionRefusal(bool consent, bool accepted, bool pending,
                                                                 Pasteboard& pasteboard) {
  if (!consent) return ClipboardIneligibility::consentOff;
  if (!accepted) return ClipboardIneligibility::notAccepted;
  if (pending) return ClipboardIneligibility::pending;
  if (pasteboard.access() == PasteboardAccess::denied) return ClipboardIneligibility::accessDenied;
  return std::nullopt;
}

bool PasteOnlyContent::refuses(std::string_view text) noexcept {
  return anyScalar(text, [](char32_t scalar) { return isControl(scalar) || scalar == 0x2028 || scalar == 0x2029; });
}

bool EditorClipboard::refusesText(std::string_view text, VelunorCore::TargetRole role) noexcept {
  const bool area = role == VelunorCore::TargetRole::textArea;
  return anyScalar(text, [area](char32_t scalar) { return isLineBreak(scalar) ? !area : isControl(scalar); });
}

std::optional<ClipboardIneligibility> EditorClipboard::refusal(const VelunorCore::InsertionRequest& action,
                                                               VelunorCore::TargetRole role, bool consent,
                                                               bool accepted, bool pending, Pasteboard& pasteboard) {
  const auto* insert = std::get_if<VelunorCore::ActionEdit::insertText>(&action.edit.value);
  const auto* replace = std::get_if<VelunorCore::ActionEdit::replaceSelection>(&action.edit.value);
  if (insert == nullptr && replace == nullptr) return ClipboardIneligibility::notInsertText;
  if (refusesText(insert != nullptr ? insert->text : replace->text, role)) return ClipboardIneligibility::content;
  return clipboardPermissionRefusal(consent, accepted, pending, pasteboard);
}

}  // namespace VelunorAgent
