#include "velunor/ffi/testing/screens/visible/microphone.hpp"

#include <utility>

#include "velunor/ffi/testing/screens/visible/line_forms.hpp"

namespace velunor::ffi::testing::screens::visible {

ScreenVisibleEntry microphone(std::string id, const features::generated::MicrophoneInputsState& state) {
  const features::generated::MicrophonePickerOption* chosen = nullptr;
  for (const auto& option : state.options) {
    if (option.selection == state.selection) {
      chosen = &option;
      break;
    }
  }
  ScreenVisibleEntry entry;
  entry.id = std::move(id);
  entry.snapshot_lines.push_back("row " + state.use_label + " | " + (chosen ? chosen->title : std::string()));
  entry.snapshot_lines.push_back("row " + state.level_label + std::string(dash) + state.level_hint);
  entry.strings.push_back(state.use_label);
  if (chosen) entry.strings.push_back(chosen->title);
  entry.strings.push_back(state.level_label);
  entry.strings.push_back(state.level_hint);
  if (state.notice) {
    entry.snapshot_lines.push_back("notice " + state.notice->message);
    entry.strings.push_back(state.notice->message);
    if (const auto& control = state.notice->control) {
      entry.snapshot_lines.push_back(control_line(*control));
      entry.strings.push_back(control->title);
    }
  }
  remove_empty(entry.strings);
  entry.shell_owned.push_back("MicrophoneInputCopy level coarse value (cycle f)");
  return entry;
}

}  // namespace velunor::ffi::testing::screens::visible
