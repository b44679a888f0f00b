#include "velunor/client/problem_reports/prepared_problem_report.hpp"

#include <utility>

#include "velunor/protocol/runtime/schema.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::client::problem_reports {

PreparedProblemReport PreparedProblemReport::make(protocol::generated::SubmitProblemReportRequest request) {
  std::string bytes = protocol::runtime::schema::canonical_bytes(request);
  return PreparedProblemReport(std::move(request), std::move(bytes));
}

std::string PreparedProblemReport::canonical_text() const {
  if (protocol::text::is_well_formed_utf8(bytes_)) return bytes_;
  return protocol::text::utf8_from_utf16(protocol::text::utf16_from_utf8(bytes_));
}

std::ostream& operator<<(std::ostream& out, const PreparedProblemReport& report) {
  // The bytes carry the user's description.
  return out << "PreparedProblemReport { request: " << report.request_ << ", canonical_bytes: [REDACTED] ("
             << report.bytes_.size() << " bytes) }";
}

}  // namespace velunor::client::problem_reports
