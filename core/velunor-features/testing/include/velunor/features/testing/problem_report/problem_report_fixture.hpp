#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velunor/client/diagnostics/recent_diagnostics.hpp"
#include "velunor/client/problem_reports/problem_report_facts.hpp"
#include "velunor/features/generated/library_screens.hpp"
#include "velunor/features/problem_report/model.hpp"
#include "velunor/features/testing/fixture/document.hpp"
#include "velunor/protocol/generated/api_error.hpp"
#include "velunor/protocol/generated/problem_reports.hpp"

namespace velunor::features::problem_report {

// Example states of the problem report window: the real model and the real
// report composer over a fresh record of recent diagnostics per case, with
// identity checks and submissions answered from the case's script.
struct ProblemReportFixture {
  // One user action and the intent it feeds the model.
  struct ProblemReportStep {
    struct Open {
      friend bool operator==(const Open&, const Open&) = default;
    };
    struct Typed {
      std::string text;
      friend bool operator==(const Typed&, const Typed&) = default;
    };
    struct DiagnosticsOff {
      friend bool operator==(const DiagnosticsOff&, const DiagnosticsOff&) = default;
    };
    struct Consent {
      friend bool operator==(const Consent&, const Consent&) = default;
    };
    struct Preview {
      friend bool operator==(const Preview&, const Preview&) = default;
    };
    struct ExactData {
      friend bool operator==(const ExactData&, const ExactData&) = default;
    };
    struct Send {
      friend bool operator==(const Send&, const Send&) = default;
    };

    std::variant<Open, Typed, DiagnosticsOff, Consent, Preview, ExactData, Send> value;
    friend bool operator==(const ProblemReportStep&, const ProblemReportStep&) = default;
  };

  // What a submission is answered with.
  struct SendToken {
    struct Hold {
      friend bool operator==(const Hold&, const Hold&) = default;
    };
    struct Receipt {
      friend bool operator==(const Receipt&, const Receipt&) = default;
    };
    struct TransportUnavailable {
      friend bool operator==(const TransportUnavailable&, const TransportUnavailable&) = default;
    };
    // The named server refusal: its status is checked but not carried
    // further, since the client error holds the body only.
    struct Failure {
      std::uint16_t status = 0;
      protocol::generated::ApiError body;
      friend bool operator==(const Failure&, const Failure&) = default;
    };

    std::variant<Hold, Receipt, TransportUnavailable, Failure> value;
    friend bool operator==(const SendToken&, const SendToken&) = default;
  };

  using FailedResponse = fixture::FailedResponse;

  struct ProblemReportCase {
    std::string id;
    bool available = false;
    bool signed_in = false;
    std::vector<ProblemReportStep> steps;
    std::vector<SendToken> send;
  };

  // The longest text a repeated member may build, in UTF-8 bytes: far above
  // what the model accepts as a description, far below what a hostile count
  // could make the parser allocate.
  static constexpr std::size_t kTextBound = 1'048'576;

  client::problem_reports::ProblemReportFacts facts;
  std::string short_version;
  std::string build;
  std::string os_version;
  protocol::generated::DeviceId device_id;
  std::vector<protocol::generated::SessionId> session_ids;
  std::vector<protocol::generated::SessionFailureCode> failure_codes;
  std::optional<protocol::generated::DiagnosticManifestTimings> timings;
  std::vector<fixture::Named<std::string>> texts;
  std::uint16_t receipt_status = 0;
  protocol::generated::ProblemReportReceipt receipt;
  std::vector<fixture::Named<FailedResponse>> failures;
  std::vector<ProblemReportCase> cases;

  static fixture::Read<ProblemReportFixture> parse(std::string_view text);

  // Writes the document's recent diagnostics into `diagnostics`: sessions,
  // then failures, then the timings when there are any.
  void record(client::diagnostics::RecentDiagnostics& diagnostics) const;

  // The model after the case's steps.
  ProblemReportModel drive(const ProblemReportCase& report_case) const;

  // (id, state) for every case in document order.
  std::vector<std::pair<std::string, generated::ProblemReportState>> catalogue_on(bool phone) const;
};

}  // namespace velunor::features::problem_report
