#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string_view>

#include "velunor/client/diagnostics/recent_diagnostics.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/problem_reports/prepared_problem_report.hpp"
#include "velunor/client/problem_reports/problem_report_facts.hpp"
#include "velunor/protocol/generated/diagnostic_manifest.hpp"
#include "velunor/protocol/generated/problem_reports.hpp"

namespace velunor::client::problem_reports {

// The verdict on a description the user wrote.
struct ProblemDescriptionClass {
  enum class Kind : std::uint8_t {
    // Nothing but white space: no description is sent.
    Blank,
    // Usable: `description` holds it.
    Valid,
    // Over the size limit: the user must shorten it.
    TooLong,
    // Cannot be used for any other reason.
    Invalid,
  };
  Kind kind = Kind::Invalid;
  std::optional<protocol::generated::ProblemReportDescription> description;

  friend bool operator==(const ProblemDescriptionClass&, const ProblemDescriptionClass&) = default;
  friend std::ostream& operator<<(std::ostream& out, const ProblemDescriptionClass& verdict);
};

// Builds problem reports from the build facts, what recent diagnostics hold
// (when the user agrees to send them) and the user's description. Pure.
struct ProblemReportComposer {
  // The diagnostic manifest. Without a snapshot it holds the five build
  // members only, whatever device id is given; with one, the device id and
  // each non-empty list, and the timings unless absent or empty. A snapshot
  // whose timings were rejected, or values the manifest refuses, are
  // Local(invalidInput).
  static std::expected<protocol::generated::DiagnosticManifest, error::ClientError> manifest(
      const ProblemReportFacts& facts, const std::optional<diagnostics::RecentDiagnosticsSnapshot>& snapshot,
      std::optional<std::string_view> device_id);

  // The request: the manifest as "diagnostics", the description when given.
  static std::expected<protocol::generated::SubmitProblemReportRequest, error::ClientError> compose(
      const ProblemReportFacts& facts, const std::optional<diagnostics::RecentDiagnosticsSnapshot>& snapshot,
      std::optional<std::string_view> device_id,
      std::optional<protocol::generated::ProblemReportDescription> description);

  // The verdict on a description text (UTF-8), by the description's own rules.
  static ProblemDescriptionClass classify(std::string_view text);

  // The same diagnostics with the description replaced (or removed), prepared
  // anew; whether diagnostics are sent at all needs a new compose.
  static PreparedProblemReport recompose(const PreparedProblemReport& report,
                                         std::optional<protocol::generated::ProblemReportDescription> description);
};

}  // namespace velunor::client::problem_reports
