#include "velunor/ffi/screens/content/problem_report_screen.hpp"

namespace velunor::ffi::screens::content {

std::shared_ptr<ProblemReportScreen> ProblemReportScreen::spawn(
    const async::RuntimeHandle& runtime, const std::optional<core::ClientParts>& client, const ScreenParts& parts,
    features::service::ServiceLink service, std::shared_ptr<client::diagnostics::RecentDiagnostics> diagnostics) {
  namespace report = features::problem_report;
  std::optional<report::ProblemReportClientParts> sources;
  if (client) sources = report::ProblemReportClientParts{{client->control, client->credentials}, client->identity};
  auto host = std::make_shared<const report::ProblemReportHost>(report::ProblemReportHost::spawn(
      runtime, std::move(sources), diagnostics, std::move(service), parts.ports(), *parts.context));
  return std::shared_ptr<ProblemReportScreen>(new ProblemReportScreen(std::move(host), std::move(diagnostics)));
}

}  // namespace velunor::ffi::screens::content
