#pragma once

#include <cstdint>
#include <optional>

#include "velunor/session/keyboard/values.hpp"

// What the keyboard dictation asks of the extension's shell. Each is called
// only from the dictation's own task, synchronously.
namespace velunor::session::keyboard {

// Told what happens to an attempt, once per event, in order.
class KeyboardDictationObserver {
 public:
  virtual ~KeyboardDictationObserver() = default;
  virtual void event(KeyboardDictationEvent event) = 0;
};

// The extension's current memory footprint in megabytes, when it can tell.
class KeyboardFootprint {
 public:
  virtual ~KeyboardFootprint() = default;
  virtual std::optional<std::uint32_t> current_mb() = 0;
};

// Whether diagnostics are switched on.
class KeyboardDiagnosticsSource {
 public:
  virtual ~KeyboardDiagnosticsSource() = default;
  virtual bool enabled() = 0;
};

}  // namespace velunor::session::keyboard
