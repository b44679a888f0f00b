#pragma once

#include <memory>
#include <optional>

#include "velunor/async/runtime_handle.hpp"
#include "velunor/client/diagnostics/recent_diagnostics.hpp"
#include "velunor/features/problem_report/problem_report_host.hpp"
#include "velunor/features/service/service_host.hpp"
#include "velunor/ffi/core/client_parts.hpp"
#include "velunor/ffi/screens/parts/hosted_screen.hpp"
#include "velunor/ffi/screens/parts/screen_parts.hpp"

namespace velunor::ffi::screens::content {

using ProblemReportHosted =
    HostedScreen<features::problem_report::ProblemReportHost, features::generated::ProblemReportIntent,
                 features::generated::ProblemReportState>;

// The problem report pane as the shell holds it. It keeps the same recent
// diagnostics as its host, the core's, which every report attaches.
class ProblemReportScreen final : public ProblemReportHosted {
 public:
  // Without client parts nothing can be sent.
  static std::shared_ptr<ProblemReportScreen> spawn(
      const async::RuntimeHandle& runtime, const std::optional<core::ClientParts>& client, const ScreenParts& parts,
      features::service::ServiceLink service, std::shared_ptr<client::diagnostics::RecentDiagnostics> diagnostics);

 private:
  ProblemReportScreen(std::shared_ptr<const features::problem_report::ProblemReportHost> host,
                      std::shared_ptr<client::diagnostics::RecentDiagnostics> diagnostics)
      : ProblemReportHosted(std::move(host)), diagnostics_(std::move(diagnostics)) {}

  std::shared_ptr<client::diagnostics::RecentDiagnostics> diagnostics_;
};

}  // namespace velunor::ffi::screens::content
