#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "VelunorAgent/Keys/hold_to_talk_key.hpp"
#include "VelunorAgent/Keys/key_chord.hpp"
#include "VelunorAgent/Keys/key_event_snapshot.hpp"
#include "VelunorAgent/Keys/key_modifiers.hpp"
#include "VelunorAgent/Matching/hold_to_talk_matcher.hpp"

namespace VelunorAgent {

// Turns the keys typed while the user chooses a new push-to-talk key into
// what the recording screen needs: a supported key went down or up, an
// unusable combination (with the chord to show), Escape or Return. A plain
// value, owned on the main thread.
struct KeyRecorder {
  // One of its cases, each with its fields.
  struct Outcome {
    struct pressed {
      HoldToTalkKey key;
      friend bool operator==(const pressed&, const pressed&) = default;
    };
    struct released {
      HoldToTalkKey key;
      friend bool operator==(const released&, const released&) = default;
    };
    struct unsupported {
      KeyChord chord;
      friend bool operator==(const unsupported&, const unsupported&) = default;
    };
    struct escape {
      friend bool operator==(const escape&, const escape&) = default;
    };
    struct confirm {
      friend bool operator==(const confirm&, const confirm&) = default;
    };
    std::variant<pressed, released, unsupported, escape, confirm> value;
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  // A recording that starts while these modifiers are held.
  explicit KeyRecorder(KeyModifiers initialModifiers);

  std::optional<Outcome> handle(const KeyEventSnapshot& event);

  // One dictate matcher per push-to-talk key, in case order.
  std::vector<HoldToTalkMatcher> matchers;
  // The supported key reported pressed and not yet released.
  std::optional<HoldToTalkKey> current;
  // The modifiers of flag changes that started no press, since all
  // modifiers were last up.
  KeyModifiers lone;
  // Whether a key was pressed (supported or not) since all modifiers were
  // last up.
  bool pressedSince = false;
};

}  // namespace VelunorAgent
