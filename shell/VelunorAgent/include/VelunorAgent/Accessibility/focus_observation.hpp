#pragma once

#include <cstdint>
#include <functional>

namespace VelunorAgent {

// What an observed process tells about the focused field.
enum class FocusSignal : std::uint8_t {
  focusedElementChanged,
  elementDestroyed,
  valueChanged,
  applicationDeactivated,
};

using FocusSignalHandler = std::function<void(FocusSignal)>;

// An observation that can be stopped; stopping twice does nothing.
class FocusObservation {
 public:
  virtual ~FocusObservation() = default;
  virtual void stop() = 0;
};

}  // namespace VelunorAgent
