#pragma once

#include <cstdint>

namespace velunor::session {

// What the loop holds right now.
struct SessionCensus {
  bool attempt = false;
  bool uplink = false;
  bool connect = false;
  bool live = false;
  bool events = false;
  bool watch = false;
  std::uint32_t timers = 0;
  bool cleared = false;
  bool context = false;
  bool snapshot = false;
  // UTF-8 bytes of the partial, the final and the planned text.
  std::uint64_t held_text_bytes = 0;
  bool executing = false;
  bool application_name = false;
  bool replacing = false;
  bool previewing = false;

  friend bool operator==(const SessionCensus&, const SessionCensus&) = default;
};

}  // namespace velunor::session
