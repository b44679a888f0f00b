// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "velunor/features/problem_report/problem_report_host.hpp"

#include <type_traits>
#include <utility>

#include "velunor/client/problem_reports/problem_report_composer.hpp"
#include "velunor/features/problem_report/state.hpp"
#include "velunor/features/screen/host_task.hpp"

namespace velunor::features::problem_report {

namespace {

namespace asio = boost::asio;
using client::diagnostics::RecentDiagnosticsSnapshot;
using client::error::ClientError;
using client::error::LocalFailure;
using client::problem_reports::ProblemReportComposer;
using client::problem_reports::ProblemReportFacts;
using Receipt = std::expected<ProblemReportReceipt, ClientError>;

asio::awaitable<void> check_identity(std::shared_ptr<client::signer::IdentityProvider> identity,
                                     screen::Inbox<ProblemReportInput> inbox, std::uint64_t generation) {
  const auto state = co_await identity->state();
  inbox.send(ProblemReportInput{
      ProblemReportInput::IdentityChecked{generation, state == client::signer::IdentityState::signedIn}});
}

asio::awaitable<std::expected<PreparedProblemReport, ClientError>> prepared(
    const ProblemReportClient& client, const ProblemReportFacts& facts,
    const std::optional<RecentDiagnosticsSnapshot>& snapshot) {
  std::optional<std::string> device_id;
  if (snapshot && client.credentials) {
    auto recorded = co_await client.credentials->recorded_device_id();
    if (!recorded) {
      (void)co_await client.credentials->observe(recorded.error());
      co_return std::unexpected(std::move(recorded.error()));
    }
    if (*recorded) device_id = (*recorded)->value().text();
  }
  auto request = ProblemReportComposer::compose(facts, snapshot, device_id, std::nullopt);
  if (!request) co_return std::unexpected(std::move(request.error()));
  co_return PreparedProblemReport::make(std::move(*request));
}

asio::awaitable<void> run_preview(ProblemReportClient client, ProblemReportFacts facts,
                                  std::optional<RecentDiagnosticsSnapshot> snapshot,
                                  screen::Inbox<ProblemReportInput> inbox, std::uint64_t generation) {
  auto result = co_await prepared(client, facts, snapshot);
  inbox.send(ProblemReportInput{ProblemReportInput::Prepared{std::move(result), generation}});
}

// A report prepared while the device was enrolled under one id is never sent
// under another.
asio::awaitable<Receipt> submitted(const ProblemReportClient& client, PreparedProblemReport report) {
  if (const auto& device = report.request().diagnostics().device_id()) {
    if (!client.credentials) co_return std::unexpected(ClientError::local(LocalFailure::invalidState));
    auto recorded = co_await client.credentials->recorded_device_id();
    if (!recorded) co_return std::unexpected(std::move(recorded.error()));
    if (!*recorded || (*recorded)->value() != device->value()) {
      co_return std::unexpected(ClientError::local(LocalFailure::invalidState));
    }
  }
  co_return co_await client.control.submit_problem_report(std::move(report));
}

asio::awaitable<void> run_submit(ProblemReportClient client, PreparedProblemReport report,
                                 screen::Inbox<ProblemReportInput> inbox, std::uint64_t generation) {
  auto result = co_await submitted(client, std::move(report));
  if (!result && client.credentials) (void)co_await client.credentials->observe(result.error());
  inbox.send(ProblemReportInput{ProblemReportInput::Submitted{std::move(result), generation}});
}

}  // namespace

ProblemReportScreen::ProblemReportScreen(const async::RuntimeHandle& runtime,
                                         std::optional<ProblemReportClientParts> parts,
                                         std::optional<ProblemReportFacts> facts,
                                         std::shared_ptr<client::diagnostics::RecentDiagnostics> diagnostics,
                                         service::ServiceLink service, std::shared_ptr<ports::Navigator> navigator,
                                         bool phone)
    : model_(parts.has_value() && facts.has_value()),
      runtime_(std::make_shared<const async::RuntimeHandle>(runtime)),
      parts_(std::move(parts)),
      facts_(std::move(facts)),
      diagnostics_(std::move(diagnostics)),
      service_(std::move(service)),
      navigator_(std::move(navigator)),
      phone_(phone) {}

void ProblemReportScreen::input(Input input, const context::ContextFacts&, const screen::Inbox<Input>& inbox) {
  for (auto& effect : model_.reduce(std::move(input))) run(std::move(effect), inbox);
}

void ProblemReportScreen::run(ProblemReportEffect effect, const screen::Inbox<Input>& inbox) {
  std::visit(
      [&](auto&& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ProblemReportEffect::CheckIdentity>) {
          if (parts_) (void)runtime_->spawn(check_identity(parts_->identity, inbox, e.generation));
        } else if constexpr (std::is_same_v<E, ProblemReportEffect::Prepare>) {
          if (!parts_ || !facts_) return;
          std::optional<RecentDiagnosticsSnapshot> snapshot;
          if (e.include_diagnostics) snapshot = diagnostics_->snapshot();
          // A task already there is let go, not aborted: its result no longer
          // matches the model's task and is dropped.
          task_.emplace(
              runtime_->spawn(run_preview(parts_->client, *facts_, std::move(snapshot), inbox, e.generation)));
        } else if constexpr (std::is_same_v<E, ProblemReportEffect::Submit>) {
          if (!parts_) return;
          task_.emplace(runtime_->spawn(run_submit(parts_->client, std::move(e.prepared), inbox, e.generation)));
        } else if constexpr (std::is_same_v<E, ProblemReportEffect::CancelTask>) {
          if (task_) task_->abort();
          task_.reset();
        } else if constexpr (std::is_same_v<E, ProblemReportEffect::Navigate>) {
          (void)runtime_->spawn_blocking(
              [navigator = navigator_, destination = e.destination] { navigator->open(destination); });
        } else if constexpr (std::is_same_v<E, ProblemReportEffect::ClearDiagnostics>) {
          diagnostics_->clear();
        } else {
          service_.send(std::move(e.input));
        }
      },
      std::move(effect.value));
}

ProblemReportScreen::State ProblemReportScreen::state(const context::ContextFacts&) const {
  return state::on(model_, phone_);
}

ProblemReportHost ProblemReportHost::spawn(const async::RuntimeHandle& runtime,
                                           std::optional<ProblemReportClientParts> parts,
                                           std::shared_ptr<client::diagnostics::RecentDiagnostics> diagnostics,
                                           service::ServiceLink service, const ports::ScreenPorts& ports,
                                           const context::AppContext& context) {
  std::optional<ProblemReportFacts> facts;
  if (const auto& build = context.build()) {
    facts = ProblemReportFacts::make(build->short_version, build->build, build->os_version);
  }
  const bool phone = context.platform() == protocol::generated::Platform::ios;
  return ProblemReportHost(screen::ScreenHost<ProblemReportScreen>::spawn(
      runtime,
      ProblemReportScreen(runtime, std::move(parts), std::move(facts), std::move(diagnostics), std::move(service),
                          ports.navigator, phone),
      context.subscribe()));
}

}  // namespace velunor::features::problem_report
