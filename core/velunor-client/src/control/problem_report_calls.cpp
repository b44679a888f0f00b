#include <utility>

#include "velunor/client/control/control_client.hpp"
#include "velunor/client/request_body/validated.hpp"
#include "velunor/client/problem_reports/prepared_problem_report.hpp"

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::client::control {

namespace asio = boost::asio;
namespace generated = protocol::generated;
using error::ClientError;
using operations::ControlOperation;
using request_body::validated;

asio::awaitable<ControlClient::Result<generated::ProblemReportReceipt>> ControlClient::submit_problem_report(
    problem_reports::PreparedProblemReport report) const {
  // The user was shown the prepared bytes: send those or nothing.
  auto body = validated(report.request());
  if (!body) co_return std::unexpected(std::move(body.error()));
  if (*body != report.canonical_bytes()) {
    co_return std::unexpected(ClientError::local(error::LocalFailure::invalidInput));
  }
  auto report_target = target(ControlOperation::submitProblemReport);
  if (!report_target) co_return std::unexpected(std::move(report_target.error()));
  auto submitting = typed<generated::ProblemReportReceipt>(ControlOperation::submitProblemReport, *report_target,
                                                           report.canonical_bytes());
  co_return co_await std::move(submitting);
}

}  // namespace velunor::client::control
