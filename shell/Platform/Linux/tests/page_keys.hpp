#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "dictation_road.hpp"

namespace VelunorPlatform::Linux::tests {

// Whether a window of the process is named with the title first, as a
// browser names its window after its page's title.
bool showsTitle(pid_t pid, std::string_view title);

// A page's field that answers a Shift, which types nothing, by naming the
// page so. `first`: what the page does to its field before it says so.
inline constexpr const char* kKeysArrived = "Keys reach the field";
std::string answeringShift(std::string_view first = "");

// A browser drops the keys a page it has just opened is sent, for a moment
// after the page has its field focused and its caret placed, and nothing on
// the accessibility bus tells when that moment ends: a Shift is pressed
// until the page (one with `answeringShift`) says one reached its field,
// each press after the browser has answered a read of the field, so that
// the presses go at its own pace. Keys typed after that arrive.
bool awaitKeysReachingTheField(DictationRoad& road, const VelunorAgent::AccessibilityTree::Element& field,
                               pid_t browser);

}  // namespace VelunorPlatform::Linux::tests
