#include "VelunorAgent/Execution/Record/clipboard_outcome.hpp"

namespace VelunorAgent {

ClipboardReport ClipboardReport::from(const ClipboardOutcome& outcome) {
  const auto* ineligible = std::get_if<FallbackPath::ineligible>(&outcome.path.value);
  return {std::holds_alternative<FallbackPath::pasted>(outcome.path.value), outcome.notice,
          ineligible != nullptr && ineligible->why == ClipboardIneligibility::consentOff, outcome.pasteAccepted};
}

}  // namespace VelunorAgent
