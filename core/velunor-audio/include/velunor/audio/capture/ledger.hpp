#pragma once

#include <cstdint>

namespace velunor::audio::capture {

// The byte totals of an unsent-audio queue; what is unsent is what was
// admitted and neither handed over nor discarded.
struct ByteLedger {
  std::uint64_t admitted_bytes = 0;
  std::uint64_t handed_over_bytes = 0;
  std::uint64_t discarded_bytes = 0;

  std::uint64_t unsent() const noexcept { return admitted_bytes - handed_over_bytes - discarded_bytes; }
  // Everything not handed over counts as discarded: nothing stays unsent.
  void discard_rest() noexcept { discarded_bytes = admitted_bytes - handed_over_bytes; }
};

}  // namespace velunor::audio::capture
