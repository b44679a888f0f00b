#pragma once

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velunor/client/error/client_error.hpp"
#include "velunor/client/problem_reports/prepared_problem_report.hpp"
#include "velunor/features/generated/library_screens.hpp"
#include "velunor/features/ports/navigator.hpp"
#include "velunor/features/service/service_model.hpp"
#include "velunor/protocol/generated/problem_reports.hpp"
#include "velunor/protocol/one_of.hpp"

namespace velunor::features::problem_report {

using client::problem_reports::PreparedProblemReport;
using generated::ProblemReportIntent;
using protocol::generated::ProblemReportDescription;
using protocol::generated::ProblemReportReceipt;
using service::ServiceInput;

// Why the typed description was not prepared.
enum class ProblemReportRefusal : std::uint8_t { tooLong, cannotSend };

enum class ProblemReportFailure : std::uint8_t {
  unreachable,
  rateLimited,
  mayHaveArrived,
  signInChanged,
  signedOut,
  updateRequired,
  keyLocked,
  notSent,
};

// One prepared report and whether the user let the description go with it.
struct ProblemReportReview {
  PreparedProblemReport prepared;
  // The validated description; none when nothing (or only blanks) was typed.
  std::optional<ProblemReportDescription> description;
  bool description_included = false;

  friend bool operator==(const ProblemReportReview&, const ProblemReportReview&) = default;
};

// The report's bytes and the description print as "[REDACTED]".
std::ostream& operator<<(std::ostream& out, const ProblemReportReview& review);

struct ProblemReportPhase {
  struct Compose {
    bool preparing = false;
    std::optional<ProblemReportRefusal> refusal;
    friend bool operator==(const Compose&, const Compose&) = default;
  };
  struct Review {
    ProblemReportReview review;
    friend bool operator==(const Review&, const Review&) = default;
  };
  struct Sending {
    ProblemReportReview review;
    friend bool operator==(const Sending&, const Sending&) = default;
  };
  struct Sent {
    ProblemReportReceipt receipt;
    friend bool operator==(const Sent&, const Sent&) = default;
  };
  struct Failed {
    std::optional<ProblemReportReview> review;
    ProblemReportFailure kind = ProblemReportFailure::notSent;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  // Signed out, or a build without a server client.
  struct Unavailable {
    bool signed_out = false;
    friend bool operator==(const Unavailable&, const Unavailable&) = default;
  };

  std::variant<Compose, Review, Sending, Sent, Failed, Unavailable> value;
  friend bool operator==(const ProblemReportPhase&, const ProblemReportPhase&) = default;
};

std::ostream& operator<<(std::ostream& out, const ProblemReportPhase& phase);

// The preview or submission in progress.
struct ProblemReportTask {
  struct Idle {};
  struct Preparing {
    std::optional<ProblemReportDescription> description;
    bool include_description = false;
  };
  struct Sending {
    ProblemReportReview review;
  };
  std::variant<Idle, Preparing, Sending> value;

  bool idle() const noexcept { return std::holds_alternative<Idle>(value); }
};

struct ProblemReportInput {
  struct Intent {
    ProblemReportIntent intent;
  };
  struct SignedOut {};
  struct IdentityChecked {
    std::uint64_t generation = 0;
    bool signed_in = false;
  };
  struct Prepared {
    std::expected<PreparedProblemReport, client::error::ClientError> result;
    std::uint64_t generation = 0;
  };
  struct Submitted {
    std::expected<ProblemReportReceipt, client::error::ClientError> result;
    std::uint64_t generation = 0;
  };

  std::variant<Intent, SignedOut, IdentityChecked, Prepared, Submitted> value;
};

// Typed text and reports print as "[REDACTED]".
std::ostream& operator<<(std::ostream& out, const ProblemReportInput& input);

struct ProblemReportEffect {
  struct CheckIdentity {
    std::uint64_t generation = 0;
    friend bool operator==(const CheckIdentity&, const CheckIdentity&) = default;
  };
  struct Prepare {
    std::uint64_t generation = 0;
    bool include_diagnostics = false;
    friend bool operator==(const Prepare&, const Prepare&) = default;
  };
  struct Submit {
    PreparedProblemReport prepared;
    std::uint64_t generation = 0;
    friend bool operator==(const Submit&, const Submit&) = default;
  };
  struct CancelTask {
    friend bool operator==(const CancelTask&, const CancelTask&) = default;
  };
  struct Navigate {
    ports::ShellDestination destination = ports::ShellDestination::closeProblemReport;
    friend bool operator==(const Navigate&, const Navigate&) = default;
  };
  struct ClearDiagnostics {
    friend bool operator==(const ClearDiagnostics&, const ClearDiagnostics&) = default;
  };
  struct Notify {
    ServiceInput input;
    friend bool operator==(const Notify&, const Notify&) = default;
  };

  velunor::protocol::OneOf<CheckIdentity, Prepare, Submit, CancelTask, Navigate, ClearDiagnostics, Notify> value;
  friend bool operator==(const ProblemReportEffect&, const ProblemReportEffect&) = default;
};

// Reports print as "[REDACTED]".
std::ostream& operator<<(std::ostream& out, const ProblemReportEffect& effect);

// One control the model offers now.
struct ProblemReportOffer {
  ProblemReportIntent intent;
  std::string id;
  std::string title;
  bool enabled = false;
  bool busy = false;
  generated::ControlRole role;
  friend bool operator==(const ProblemReportOffer&, const ProblemReportOffer&) = default;
};

// The problem report's model: nothing leaves the device before `send`, the
// description only with the user's consent on the review, and every result
// counts only for the generation and the task it was started for.
class ProblemReportModel {
 public:
  // `available`: the core has a server client and build facts.
  explicit ProblemReportModel(bool available);

  std::vector<ProblemReportEffect> reduce(ProblemReportInput input);

  std::vector<ProblemReportEffect> preview(bool include_description);
  std::vector<ProblemReportEffect> send(ProblemReportReview review);
  void set_description_consent(bool on);
  std::vector<ProblemReportEffect> reset(ProblemReportPhase phase);
  std::vector<ProblemReportEffect> signed_out();
  std::vector<ProblemReportEffect> failed(client::error::ClientError error, std::optional<ProblemReportReview> review);
  std::vector<ProblemReportOffer> offers() const;

  const ProblemReportPhase& phase() const noexcept { return phase_; }
  const std::string& description() const noexcept { return description_; }
  bool include_diagnostics() const noexcept { return include_diagnostics_; }
  bool show_exact_data() const noexcept { return show_exact_data_; }
  const ProblemReportTask& task() const noexcept { return task_; }
  std::uint64_t generation() const noexcept { return generation_; }
  bool available() const noexcept { return available_; }

  // The phase and counters; the description prints as "[REDACTED]".
  friend std::ostream& operator<<(std::ostream& out, const ProblemReportModel& model);

 private:
  std::vector<ProblemReportEffect> intent(ProblemReportIntent intent);
  std::vector<ProblemReportEffect> offered(const ProblemReportIntent& intent);
  std::vector<ProblemReportEffect> prepared(ProblemReportInput::Prepared input);
  std::vector<ProblemReportEffect> submitted(ProblemReportInput::Submitted input);
  ProblemReportPhase fresh() const;

  ProblemReportPhase phase_;
  std::string description_;
  bool include_diagnostics_ = true;
  bool show_exact_data_ = false;
  ProblemReportTask task_;
  std::uint64_t generation_ = 0;
  bool available_;
};

}  // namespace velunor::features::problem_report
