#pragma once

#include <optional>

#include "velunor/protocol/generated/reliability_diagnostics.hpp"
#include "velunor/protocol/generated/reliability_vocab.hpp"
#include "velunor/session/reliability/observation.hpp"

namespace velunor::session::reliability {

// The optional diagnostic detail of an attempt event: the shell's own
// diagnostic of the write, or a placeholder saying none is available, for
// the outcomes that call for a look into what went wrong.
struct ReliabilityAttemptDiagnosticBuilder {
  static std::optional<protocol::generated::ReliabilityAttemptDiagnosticV3> build(
      protocol::generated::ReliabilityOutcomeClass outcome_class, const ExecutionObservation* observation);
  // The diagnostic with its boundary replaced (removed when none is given),
  // or none when the result no longer validates.
  static std::optional<protocol::generated::ReliabilityAttemptDiagnosticV3> with_boundary(
      const protocol::generated::ReliabilityAttemptDiagnosticV3& diagnostic,
      const std::optional<protocol::generated::ReliabilityFailureBoundary>& boundary);
  static std::optional<protocol::generated::ReliabilityAttemptDetail> build_detail(
      protocol::generated::ReliabilityOutcomeClass outcome_class, const ExecutionObservation* observation,
      const std::optional<protocol::generated::ReliabilityFailureBoundary>& boundary);
};

}  // namespace velunor::session::reliability
