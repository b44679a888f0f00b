#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "VelunorAgent/Execution/Record/clipboard_outcome.hpp"
#include "VelunorAgent/Execution/Paste/system_pasteboard.hpp"
#include "VelunorCore/generated/values.hpp"

namespace VelunorAgent {

class LocalPreferences;

// Whether the user lets dictated text travel through the pasteboard.
class ClipboardFallbackConsent {
 public:
  virtual ~ClipboardFallbackConsent() = default;
  virtual bool consents() const = 0;
};

// The consent as the user set it in this device's preferences, read anew
// at every call.
class PreferencesClipboardConsent final : public ClipboardFallbackConsent {
 public:
  explicit PreferencesClipboardConsent(std::shared_ptr<LocalPreferences> preferences)
      : preferences_(std::move(preferences)) {}
  bool consents() const override;

 private:
  std::shared_ptr<LocalPreferences> preferences_;
};

// What every paste needs beyond its text: consent, the lease's leave to
// use the clipboard, no other paste in progress and a pasteboard the
// system does not deny us. The first one missing, none when the paste may
// go ahead; the pasteboard's access is asked last, only when everything
// before passed.
std::optional<ClipboardIneligibility> clipboardPermissionRefusal(bool consent, bool accepted, bool pending,
                                                                 Pasteboard& pasteboard);

// Fields that take text only by paste take a single line: a paste of a
// line break or a control character would run as input there.
namespace PasteOnlyContent {
bool refuses(std::string_view text) noexcept;
}  // namespace PasteOnlyContent

// The rules of a paste into a field whose own editor reads the pasteboard.
namespace EditorClipboard {
// Line breaks go only into text areas; other control characters nowhere.
bool refusesText(std::string_view text, VelunorCore::TargetRole role) noexcept;
std::optional<ClipboardIneligibility> refusal(const VelunorCore::InsertionRequest& action, VelunorCore::TargetRole role,
                                              bool consent, bool accepted, bool pending, Pasteboard& pasteboard);
}  // namespace EditorClipboard

}  // namespace VelunorAgent
