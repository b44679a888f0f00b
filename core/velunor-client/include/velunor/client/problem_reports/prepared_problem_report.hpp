#pragma once

#include <ostream>
#include <string>

#include "velunor/protocol/generated/problem_reports.hpp"

namespace velunor::client::problem_reports {

// A problem report ready to send, with the canonical bytes it travels as,
// computed once. Those bytes are exactly what the user is shown as the
// report's data and exactly the body that is sent.
class PreparedProblemReport {
 public:
  static PreparedProblemReport make(protocol::generated::SubmitProblemReportRequest request);

  const protocol::generated::SubmitProblemReportRequest& request() const noexcept { return request_; }
  const std::string& canonical_bytes() const noexcept { return bytes_; }
  // The bytes as UTF-8 text; an invalid sequence would become U+FFFD.
  std::string canonical_text() const;

  friend bool operator==(const PreparedProblemReport&, const PreparedProblemReport&) = default;
  // PreparedProblemReport { request: ..., canonical_bytes: [REDACTED] (n bytes) }
  friend std::ostream& operator<<(std::ostream& out, const PreparedProblemReport& report);

 private:
  PreparedProblemReport(protocol::generated::SubmitProblemReportRequest request, std::string bytes)
      : request_(std::move(request)), bytes_(std::move(bytes)) {}
  protocol::generated::SubmitProblemReportRequest request_;
  std::string bytes_;
};

}  // namespace velunor::client::problem_reports
