#pragma once

#include <cstdint>
#include <expected>

#include "VelunorAgent/Execution/accessibility_writer.hpp"
#include "VelunorAgent/Execution/mutation_gate.hpp"
#include "VelunorAgent/Execution/paste_vocabulary.hpp"
#include "VelunorAgent/Execution/revalidation.hpp"

namespace VelunorAgent {

// The synthesised paste keystroke. Main thread.
class KeyboardPaste {
 public:
  virtual ~KeyboardPaste() = default;
  virtual KeyboardPasteAvailability availability() = 0;
  // The anchor and permit are only held, as proof that the gate passed.
  virtual std::expected<void, ElementWriteFailure> send(std::int32_t to, const VerifiedAnchor& at,
                                                        MutationPermit permit) = 0;
};

}  // namespace VelunorAgent
