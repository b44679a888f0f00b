#include "VelunorPorts/desktop_bar_choices.hpp"

#include "VelunorPorts/key_registration.hpp"
#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

VelunorCore::BarLocalValues DesktopBarChoices::read() {
  return onMain(*queue_, [&] {
    const auto key = preferences_->holdToTalkKey();
    return VelunorCore::BarLocalValues{
        key ? coreKey(*key) : std::nullopt,
        replacementShortcut(replacement_()),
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
  return {report.usedClipboard, report.notice == VelunorAgent::ClipboardNotice::restoreFailed, report.consentWouldHelp,
          report.pasteAccepted};
}

}  // namespace VelunorPorts
