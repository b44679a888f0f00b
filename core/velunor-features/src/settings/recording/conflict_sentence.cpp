#include "velunor/features/settings/recording/conflict_sentence.hpp"

namespace velunor::features::settings::recording {

std::string conflict_sentence(context::HoldKey /*key*/, generated::KeyConflict conflict) {
  using generated::KeyConflict;
  switch (conflict) {
    case KeyConflict::globeChangesInputSource:
      return "macOS uses this one to change input source";
    case KeyConflict::globeShowsEmoji:
      return "macOS uses this one to show emoji";
    case KeyConflict::globeStartsDictation:
      return "macOS uses this one to start dictation";
    case KeyConflict::globeUnknown:
      return "macOS may use fn for something else";
    case KeyConflict::systemShortcut:
      return "macOS uses this one for a keyboard shortcut";
  }
  return "macOS uses this one for a keyboard shortcut";
}

}  // namespace velunor::features::settings::recording
