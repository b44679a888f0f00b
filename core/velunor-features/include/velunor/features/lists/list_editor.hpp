#pragma once

#include <cstdint>
#include <optional>

#include "velunor/features/service/service_status.hpp"

// The phases of a listing pane's editor and the classes of a failed write
// that every such pane has in the same form; each pane names them as members
// of its own phase and failure types, beside the ones that are its own.
namespace velunor::features::lists {

// Typing, with the refusal of the last save, if any.
template <class Refusal>
struct EditingPhase {
  std::optional<Refusal> refusal;
  friend bool operator==(const EditingPhase&, const EditingPhase&) = default;
};
// The save waits for the server's answer; nothing can be typed meanwhile.
struct SavingPhase {
  friend bool operator==(const SavingPhase&, const SavingPhase&) = default;
};
// The server holds as many items as it allows.
struct FullPhase {
  std::int64_t limit = 0;
  friend bool operator==(const FullPhase&, const FullPhase&) = default;
};
// The item being edited is no longer on the server.
struct RemovedPhase {
  friend bool operator==(const RemovedPhase&, const RemovedPhase&) = default;
};
// The write failed for a reason the user cannot mend in the editor.
struct FailedPhase {
  service::ServiceStatus status = service::ServiceStatus::failed;
  friend bool operator==(const FailedPhase&, const FailedPhase&) = default;
};

// The class of a failed write: `K` names the pane's classes, among them
// Refused, Full, Missing, Unknown and Other.
template <class K, class Refusal>
struct WriteFailure {
  using Kind = K;
  Kind kind = Kind::Other;
  // Set for Refused.
  std::optional<Refusal> refusal;
  // Set for Full.
  std::int64_t limit = 0;
  // Set for Other.
  service::ServiceStatus status = service::ServiceStatus::failed;

  friend bool operator==(const WriteFailure&, const WriteFailure&) = default;
};

}  // namespace velunor::features::lists
