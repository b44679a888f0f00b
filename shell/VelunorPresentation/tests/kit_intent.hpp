#pragma once

#include <string>

namespace VelunorPresentation::Testing {

// A screen intent for the kit's tests: its name, and whether it cancels.
struct KitIntent {
  std::string name;
  bool cancel = false;
  friend bool operator==(const KitIntent&, const KitIntent&) = default;
};
inline bool isCancel(const KitIntent& intent) { return intent.cancel; }

}  // namespace VelunorPresentation::Testing
