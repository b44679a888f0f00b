#include "VelunorPorts/mac_bar_choices.hpp"

#include <type_traits>
#include <variant>

#include "VelunorPorts/key_registration.hpp"
#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

using VelunorAgent::ReplacementShortcutStatus;
using VelunorCore::ReplacementShortcut;

namespace {

// A shortcut on a key the core does not know cannot be offered.
ReplacementShortcut barReplacement(const ReplacementShortcutStatus& status) {
  return std::visit(
      [](const auto& known) -> ReplacementShortcut {
        using Case = std::decay_t<decltype(known)>;
        if constexpr (std::is_same_v<Case, ReplacementShortcutStatus::unavailable>) {
          return {ReplacementShortcut::unavailable{}};
        } else {
          const auto key = coreKey(known.shortcut.key);
          if (!key) return {ReplacementShortcut::unavailable{}};
          if constexpr (std::is_same_v<Case, ReplacementShortcutStatus::rejected>) {
            return {ReplacementShortcut::rejected{*key, known.conflict}};
          } else {
            return {ReplacementShortcut::registered{*key}};
          }
        }
      },
      status.value);
}

}  // namespace

VelunorCore::BarLocalValues MacBarChoices::read() {
  return onMain(*queue_, [&] {
    const auto key = preferences_->holdToTalkKey();
    return VelunorCore::BarLocalValues{
        key ? coreKey(*key) : std::nullopt,
        barReplacement(replacement_()),
        preferences_->dictationSounds(),
        preferences_->barPosition() == VelunorAgent::BarPosition::top ? VelunorCore::BarEdge::top
                                                                      : VelunorCore::BarEdge::bottom,
        preferences_->barShowsWords(),
        preferences_->barHidesWhenIdle(),
        preferences_->clipboardFallbackConsent(),
        true,
    };
  });
}

VelunorCore::BarClipboardReport barClipboardReport(const VelunorAgent::ClipboardReport& report) {
  return {report.usedClipboard, report.notice == VelunorAgent::ClipboardNotice::restoreFailed,
          report.consentWouldHelp, report.pasteAccepted};
}

}  // namespace VelunorPorts
