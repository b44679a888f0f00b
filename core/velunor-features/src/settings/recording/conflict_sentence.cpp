#include "velunor/features/settings/recording/conflict_sentence.hpp"

#include "velunor/protocol/copy/vocabulary.hpp"

namespace velunor::features::settings::recording {

std::string conflict_sentence(context::HoldKey /*key*/, generated::KeyConflict conflict) {
  using generated::KeyConflict;
  const bool globe = conflict != KeyConflict::systemShortcut && conflict != KeyConflict::typesCharacters &&
                     conflict != KeyConflict::onlyWithAnotherKey;
  // Where the system never hears fn, a globe reading means only that.
  if (globe && protocol::copy::words().fn.empty())
    return protocol::copy::worded("{System} doesn't pass this key on to apps");
  switch (conflict) {
    case KeyConflict::globeChangesInputSource:
      return protocol::copy::worded("{System} uses this one to change input source");
    case KeyConflict::globeShowsEmoji:
      return protocol::copy::worded("{System} uses this one to show emoji");
    case KeyConflict::globeStartsDictation:
      return protocol::copy::worded("{System} uses this one to start dictation");
    case KeyConflict::globeUnknown:
      return protocol::copy::worded("{System} may use {fn} for something else");
    case KeyConflict::systemShortcut:
      break;
    case KeyConflict::onlyWithAnotherKey:
      return "This desktop passes a key held alone like this one on to no app: choose an F-key or one held with "
             "the space bar";
    case KeyConflict::typesCharacters:
      return "Your keyboard layout types characters with this key (AltGr, for @, \u20ac and the like), so holding it "
             "to talk would take them away.";
  }
  return protocol::copy::worded("{System} uses this one for a keyboard shortcut");
}

std::optional<std::string> unrecorded_sentence() {
  const auto& words = protocol::copy::words();
  if (words.records_keys) return std::nullopt;
  // Where no talk key is heard at all, that sentence says it for recording too.
  if (!words.no_global_keys.empty()) return std::string(words.no_global_keys);
  return std::string(words.no_recorded_keys);
}

}  // namespace velunor::features::settings::recording
