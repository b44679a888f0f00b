#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "VelunorAgent/Accessibility/input_activity_revision.hpp"
#include "VelunorAgent/Admission/cleared_target.hpp"
#include "VelunorAgent/Execution/Checks/dictation_action_executor.hpp"
#include "VelunorCore/generated/values.hpp"

namespace VelunorAgent {

// The last paste into a field that takes text only by paste. Such a field
// cannot be read, so the next dictation into it is spaced after what was
// pasted, as long as the user neither typed nor clicked in between; into a
// spreadsheet's sheet, whose paste replaces what the current cell holds,
// the next one is pasted with the words pasted there before, so that the
// cell holds both as a person's typing would. Main thread.
class PasteOnlyContinuation {
 public:
  using Element = VelunorPlatform::AccessibilityElement;
  using Same = std::function<bool(const Element&, const Element&)>;
  using Activity = std::function<std::optional<InputActivityRevision>()>;

  // A later dictation is no continuation of a paste this old.
  static constexpr FallbackClock::Instant lasting = std::chrono::minutes(10);

  PasteOnlyContinuation(Same same, Activity activity) : same_(std::move(same)), activity_(std::move(activity)) {}

  // The request with its leading spacing fitted to the last paste, or as it
  // came. `keyPresses` counts the non-modifier keys of the dictation's own
  // hold gesture.
  VelunorCore::InsertionRequest fitted(const VelunorCore::InsertionRequest& action, const ClearedTarget& at,
                                       std::int64_t keyPresses, FallbackClock::Instant now);
  // Remembers a delivered paste; anything else forgets the last one.
  void pressed(const VelunorCore::InsertionRequest& action, const ClearedTarget& into, bool delivered,
               FallbackClock::Instant at);

 private:
  struct Press {
    Element element;
    bool joins;
    // What the paste put there.
    std::string text;
    InputActivityRevision activity;
    FallbackClock::Instant at;
  };

  Same same_;
  Activity activity_;
  std::optional<Press> last_;
};

}  // namespace VelunorAgent
