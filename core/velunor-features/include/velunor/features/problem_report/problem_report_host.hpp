#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "velunor/async/runtime_handle.hpp"
#include "velunor/async/task.hpp"
#include "velunor/client/control/control_client.hpp"
#include "velunor/client/credentials/device_credentials.hpp"
#include "velunor/client/diagnostics/recent_diagnostics.hpp"
#include "velunor/client/problem_reports/problem_report_facts.hpp"
#include "velunor/client/signer/identity_provider.hpp"
#include "velunor/features/context/app_context.hpp"
#include "velunor/features/generated/library_screens.hpp"
#include "velunor/features/ports/navigator.hpp"
#include "velunor/features/ports/screen_ports.hpp"
#include "velunor/features/problem_report/model.hpp"
#include "velunor/features/screen/inbox.hpp"
#include "velunor/features/screen/screen_host.hpp"
#include "velunor/features/service/service_host.hpp"

namespace velunor::features::problem_report {

// How reports reach support: the control client, and the device
// credentials whose recorded id a report may carry.
struct ProblemReportClient {
  client::control::ControlClient control;
  std::optional<client::credentials::DeviceCredentials> credentials;
};

// What a core with a server client gives the screen.
struct ProblemReportClientParts {
  ProblemReportClient client;
  std::shared_ptr<client::signer::IdentityProvider> identity;
};

// The problem report screen: the preview or the submission is the one task
// it can abort; the identity check is not tracked (its generation decides).
class ProblemReportScreen {
 public:
  using Input = ProblemReportInput;
  using State = generated::ProblemReportState;

  ProblemReportScreen(const async::RuntimeHandle& runtime, std::optional<ProblemReportClientParts> parts,
                      std::optional<client::problem_reports::ProblemReportFacts> facts,
                      std::shared_ptr<client::diagnostics::RecentDiagnostics> diagnostics, service::ServiceLink service,
                      std::shared_ptr<ports::Navigator> navigator, bool phone);

  void input(Input input, const context::ContextFacts& facts, const screen::Inbox<Input>& inbox);
  State state(const context::ContextFacts& facts) const;

 private:
  void run(ProblemReportEffect effect, const screen::Inbox<Input>& inbox);

  ProblemReportModel model_;
  std::shared_ptr<const async::RuntimeHandle> runtime_;
  std::optional<ProblemReportClientParts> parts_;
  std::optional<client::problem_reports::ProblemReportFacts> facts_;
  std::shared_ptr<client::diagnostics::RecentDiagnostics> diagnostics_;
  service::ServiceLink service_;
  std::shared_ptr<ports::Navigator> navigator_;
  std::optional<async::JoinHandle<void>> task_;
  bool phone_;
};

class ProblemReportHost {
 public:
  // Available when the client parts are given and the context's build
  // facts make a report; starts no task of its own.
  static ProblemReportHost spawn(const async::RuntimeHandle& runtime, std::optional<ProblemReportClientParts> parts,
                                 std::shared_ptr<client::diagnostics::RecentDiagnostics> diagnostics,
                                 service::ServiceLink service, const ports::ScreenPorts& ports,
                                 const context::AppContext& context);

  void send(ProblemReportIntent intent) const {
    host_.send(ProblemReportInput{ProblemReportInput::Intent{std::move(intent)}});
  }
  void signed_out() const { host_.send(ProblemReportInput{ProblemReportInput::SignedOut{}}); }
  generated::ProblemReportState state() const { return host_.state(); }
  std::uint64_t revision() const { return host_.revision(); }
  void observe(std::shared_ptr<screen::StateObserver> observer) const { host_.observe(std::move(observer)); }

 private:
  explicit ProblemReportHost(screen::ScreenHost<ProblemReportScreen> host) : host_(std::move(host)) {}
  screen::ScreenHost<ProblemReportScreen> host_;
};

}  // namespace velunor::features::problem_report
