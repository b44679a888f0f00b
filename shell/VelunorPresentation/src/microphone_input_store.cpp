#include "VelunorPresentation/microphone_input_store.hpp"

#include <optional>
#include <utility>

namespace VelunorPresentation {

MicrophoneInputStore::MicrophoneInputStore(VelunorPlatform::MainQueue& main,
                                           std::shared_ptr<VelunorCore::MicrophoneInputsScreenProtocol> rows,
                                           std::shared_ptr<MicrophoneLevelStore> level,
                                           VelunorPlatform::AccessibilityAnnouncer& announcer)
    : screen(rowsStore(main, rows)), level(std::move(level)), rows(std::move(rows)) {
  // The notice is compared as a whole: a new control or wording under the
  // same message is a new notice, said again.
  screen->onChange = [&announcer,
                      shown = screen->state().notice](const VelunorCore::MicrophoneInputsState& state) mutable {
    if (state.notice == shown) return;
    shown = state.notice;
    if (shown) announcer.postAnnouncement(shown->message);
  };
}

}  // namespace VelunorPresentation
