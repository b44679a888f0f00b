#pragma once

#include <cstdint>

namespace VelunorAgent {

// The session's counters of key and mouse-button presses: two readings that
// differ mean the user pressed something in between.
struct InputActivityRevision {
  std::uint32_t keyDown = 0;
  std::uint32_t leftMouseDown = 0;
  std::uint32_t rightMouseDown = 0;
  std::uint32_t otherMouseDown = 0;
  friend bool operator==(const InputActivityRevision&, const InputActivityRevision&) = default;
};

}  // namespace VelunorAgent
