#include "velunor/features/problem_report/model.hpp"

#include <ostream>
#include <type_traits>
#include <utility>

#include "velunor/client/problem_reports/problem_report_composer.hpp"
#include "velunor/features/service/screen_notices.hpp"
#include "velunor/features/service/service_status.hpp"

namespace velunor::features::problem_report {

namespace {

namespace wire = protocol::generated;
namespace notices = service::notices;
using client::error::ClientError;
using client::error::LocalFailure;
using client::problem_reports::ProblemDescriptionClass;
using client::problem_reports::ProblemReportComposer;
using generated::ControlRole;
using ports::ShellDestination;
using service::ServiceStatus;
using Intent = ProblemReportIntent;
using Effects = std::vector<ProblemReportEffect>;

void append(Effects& to, Effects more) {
  for (auto& effect : more) to.push_back(std::move(effect));
}

ProblemReportEffect navigate(ShellDestination destination) { return {ProblemReportEffect::Navigate{destination}}; }

ProblemReportOffer offer(Intent intent, std::string id, std::string title, ControlRole role, bool enabled,
                         bool busy = false) {
  return ProblemReportOffer{std::move(intent), std::move(id), std::move(title), enabled, busy, std::move(role)};
}

bool description_too_large(const ClientError& error) {
  const auto* api = error.as<ClientError::Api>();
  if (api == nullptr) return false;
  const auto* too_large = std::get_if<wire::RequestTooLarge>(&api->body.value());
  return too_large != nullptr && too_large->limit().value() == wire::RequestTooLargeLimit::description;
}

bool rate_limited(const ClientError& error) {
  const auto* api = error.as<ClientError::Api>();
  return api != nullptr && std::holds_alternative<wire::RateLimited>(api->body.value());
}

bool invalid_state(const ClientError& error) {
  const auto* local = error.as<ClientError::Local>();
  return local != nullptr && local->failure == LocalFailure::invalidState;
}

std::optional<ProblemReportFailure> failure_of(ServiceStatus status) {
  switch (status.value()) {
    case ServiceStatus::unreachable:
      return ProblemReportFailure::unreachable;
    case ServiceStatus::updateRequired:
      return ProblemReportFailure::updateRequired;
    case ServiceStatus::deviceKeyLocked:
      return ProblemReportFailure::keyLocked;
    case ServiceStatus::signInRequired:
      return std::nullopt;
    default:
      return ProblemReportFailure::notSent;
  }
}

const char* phase_name(const ProblemReportPhase& phase) {
  static constexpr const char* names[] = {"Compose", "Review", "Sending", "Sent", "Failed", "Unavailable"};
  return names[phase.value.index()];
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ProblemReportReview& review) {
  return out << "ProblemReportReview { prepared: " << review.prepared
             << ", description: " << (review.description ? "[REDACTED]" : "none")
             << ", description_included: " << review.description_included << " }";
}

std::ostream& operator<<(std::ostream& out, const ProblemReportPhase& phase) {
  out << phase_name(phase);
  if (const auto* compose = std::get_if<ProblemReportPhase::Compose>(&phase.value)) {
    out << "(preparing: " << compose->preparing
        << ", refusal: " << (compose->refusal ? static_cast<int>(*compose->refusal) : -1) << ")";
  } else if (const auto* failed = std::get_if<ProblemReportPhase::Failed>(&phase.value)) {
    out << "(kind: " << static_cast<int>(failed->kind) << ", review: " << failed->review.has_value() << ")";
  } else if (const auto* unavailable = std::get_if<ProblemReportPhase::Unavailable>(&phase.value)) {
    out << "(signed_out: " << unavailable->signed_out << ")";
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, const ProblemReportInput& input) {
  std::visit(
      [&out](const auto& in) {
        using In = std::decay_t<decltype(in)>;
        if constexpr (std::is_same_v<In, ProblemReportInput::Intent>) {
          out << "Intent(" << in.intent.value.index() + 1 << ")";
        } else if constexpr (std::is_same_v<In, ProblemReportInput::SignedOut>) {
          out << "SignedOut";
        } else if constexpr (std::is_same_v<In, ProblemReportInput::IdentityChecked>) {
          out << "IdentityChecked(" << in.generation << ", " << in.signed_in << ")";
        } else if constexpr (std::is_same_v<In, ProblemReportInput::Prepared>) {
          out << "Prepared(" << (in.result ? "[REDACTED]" : in.result.error().display()) << ", " << in.generation
              << ")";
        } else {
          out << "Submitted(" << (in.result ? "receipt" : in.result.error().display()) << ", " << in.generation << ")";
        }
      },
      input.value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const ProblemReportEffect& effect) {
  std::visit(
      [&out](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ProblemReportEffect::CheckIdentity>) {
          out << "CheckIdentity(" << e.generation << ")";
        } else if constexpr (std::is_same_v<E, ProblemReportEffect::Prepare>) {
          out << "Prepare(" << e.generation << ", diagnostics: " << e.include_diagnostics << ")";
        } else if constexpr (std::is_same_v<E, ProblemReportEffect::Submit>) {
          out << "Submit(" << e.prepared << ", " << e.generation << ")";
        } else if constexpr (std::is_same_v<E, ProblemReportEffect::CancelTask>) {
          out << "CancelTask";
        } else if constexpr (std::is_same_v<E, ProblemReportEffect::Navigate>) {
          out << "Navigate(" << static_cast<int>(e.destination) << ")";
        } else if constexpr (std::is_same_v<E, ProblemReportEffect::ClearDiagnostics>) {
          out << "ClearDiagnostics";
        } else {
          out << "Notify(" << e.input << ")";
        }
      },
      effect.value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const ProblemReportModel& model) {
  return out << "ProblemReportModel { phase: " << model.phase_ << ", description: [REDACTED]"
             << ", include_diagnostics: " << model.include_diagnostics_
             << ", show_exact_data: " << model.show_exact_data_ << ", task: " << model.task_.value.index()
             << ", generation: " << model.generation_ << ", available: " << model.available_ << " }";
}

ProblemReportModel::ProblemReportModel(bool available)
    : phase_(available ? ProblemReportPhase{ProblemReportPhase::Compose{}}
                       : ProblemReportPhase{ProblemReportPhase::Unavailable{false}}),
      available_(available) {}

ProblemReportPhase ProblemReportModel::fresh() const {
  if (available_) return {ProblemReportPhase::Compose{}};
  return {ProblemReportPhase::Unavailable{false}};
}

Effects ProblemReportModel::reduce(ProblemReportInput input) {
  return std::visit(
      [this](auto&& in) -> Effects {
        using In = std::decay_t<decltype(in)>;
        if constexpr (std::is_same_v<In, ProblemReportInput::Intent>) {
          return intent(std::move(in.intent));
        } else if constexpr (std::is_same_v<In, ProblemReportInput::SignedOut>) {
          return signed_out();
        } else if constexpr (std::is_same_v<In, ProblemReportInput::IdentityChecked>) {
          if (in.generation != generation_ || in.signed_in) return {};
          auto effects = signed_out();
          effects.push_back({ProblemReportEffect::Notify{notices::status(ServiceStatus::signInRequired)}});
          return effects;
        } else if constexpr (std::is_same_v<In, ProblemReportInput::Prepared>) {
          return prepared(std::move(in));
        } else {
          return submitted(std::move(in));
        }
      },
      std::move(input.value));
}

Effects ProblemReportModel::intent(Intent intent) {
  auto* compose = std::get_if<ProblemReportPhase::Compose>(&phase_.value);
  const bool composing = compose != nullptr && !compose->preparing;
  auto* review = std::get_if<ProblemReportPhase::Review>(&phase_.value);
  return std::visit(
      [&](auto&& i) -> Effects {
        using I = std::decay_t<decltype(i)>;
        if constexpr (std::is_same_v<I, Intent::opened>) {
          if (!available_) {
            phase_ = {ProblemReportPhase::Unavailable{false}};
            return {};
          }
          Effects effects;
          if (std::holds_alternative<ProblemReportPhase::Sent>(phase_.value) ||
              std::holds_alternative<ProblemReportPhase::Unavailable>(phase_.value)) {
            effects = reset({ProblemReportPhase::Compose{}});
          }
          effects.push_back({ProblemReportEffect::CheckIdentity{generation_}});
          return effects;
        } else if constexpr (std::is_same_v<I, Intent::closed>) {
          return reset(fresh());
        } else if constexpr (std::is_same_v<I, Intent::typed>) {
          if (!composing) return {};
          description_ = std::move(i.text);
          phase_ = {ProblemReportPhase::Compose{}};
          return {};
        } else if constexpr (std::is_same_v<I, Intent::includeDiagnostics>) {
          if (composing) include_diagnostics_ = i.on;
          return {};
        } else if constexpr (std::is_same_v<I, Intent::includeDescription>) {
          if (review != nullptr && task_.idle() && review->review.description) set_description_consent(i.on);
          return {};
        } else if constexpr (std::is_same_v<I, Intent::showExactData>) {
          if (review != nullptr || std::holds_alternative<ProblemReportPhase::Sending>(phase_.value)) {
            show_exact_data_ = i.on;
          }
          return {};
        } else {
          return offered(Intent{std::move(i)});
        }
      },
      std::move(intent.value));
}

Effects ProblemReportModel::offered(const Intent& intent) {
  bool offered_now = false;
  for (const auto& offer : offers()) offered_now = offered_now || (offer.enabled && offer.intent == intent);
  if (!offered_now) return {};
  return std::visit(
      [&](const auto& i) -> Effects {
        using I = std::decay_t<decltype(i)>;
        if constexpr (std::is_same_v<I, Intent::cancel> || std::is_same_v<I, Intent::done>) {
          return {navigate(ShellDestination::closeProblemReport)};
        } else if constexpr (std::is_same_v<I, Intent::preview>) {
          return preview(false);
        } else if constexpr (std::is_same_v<I, Intent::back>) {
          show_exact_data_ = false;
          phase_ = {ProblemReportPhase::Compose{}};
          return {};
        } else if constexpr (std::is_same_v<I, Intent::send>) {
          if (const auto* review = std::get_if<ProblemReportPhase::Review>(&phase_.value)) return send(review->review);
          return {};
        } else if constexpr (std::is_same_v<I, Intent::sendAgain>) {
          const auto* failed = std::get_if<ProblemReportPhase::Failed>(&phase_.value);
          if (failed && failed->review && failed->kind == ProblemReportFailure::mayHaveArrived) {
            return send(*failed->review);
          }
          return {};
        } else if constexpr (std::is_same_v<I, Intent::tryAgain>) {
          const auto* failed = std::get_if<ProblemReportPhase::Failed>(&phase_.value);
          return preview(failed && failed->review && failed->review->description_included);
        } else if constexpr (std::is_same_v<I, Intent::signIn>) {
          return {navigate(ShellDestination::setup)};
        } else if constexpr (std::is_same_v<I, Intent::update>) {
          return {navigate(ShellDestination::update)};
        } else {
          return {};
        }
      },
      intent.value);
}

Effects ProblemReportModel::preview(bool include_description) {
  if (!available_ || !task_.idle()) return {};
  const auto verdict = ProblemReportComposer::classify(description_);
  std::optional<ProblemReportDescription> description;
  switch (verdict.kind) {
    case ProblemDescriptionClass::Kind::Blank:
      break;
    case ProblemDescriptionClass::Kind::Valid:
      if (!verdict.description) {
        phase_ = {ProblemReportPhase::Compose{false, ProblemReportRefusal::cannotSend}};
        return {};
      }
      description = verdict.description;
      break;
    case ProblemDescriptionClass::Kind::TooLong:
      phase_ = {ProblemReportPhase::Compose{false, ProblemReportRefusal::tooLong}};
      return {};
    case ProblemDescriptionClass::Kind::Invalid:
      phase_ = {ProblemReportPhase::Compose{false, ProblemReportRefusal::cannotSend}};
      return {};
  }
  // A failure stays on screen while the new preview runs.
  if (!std::holds_alternative<ProblemReportPhase::Failed>(phase_.value)) {
    phase_ = {ProblemReportPhase::Compose{true, std::nullopt}};
  }
  task_ = {ProblemReportTask::Preparing{std::move(description), include_description}};
  return {{ProblemReportEffect::Prepare{generation_, include_diagnostics_}}};
}

Effects ProblemReportModel::send(ProblemReportReview review) {
  if (!available_ || !task_.idle()) return {};
  auto prepared = review.prepared;
  phase_ = {ProblemReportPhase::Sending{review}};
  task_ = {ProblemReportTask::Sending{std::move(review)}};
  return {{ProblemReportEffect::Submit{std::move(prepared), generation_}}};
}

void ProblemReportModel::set_description_consent(bool on) {
  auto* review = std::get_if<ProblemReportPhase::Review>(&phase_.value);
  if (review == nullptr || !review->review.description) return;
  review->review.prepared = ProblemReportComposer::recompose(
      review->review.prepared, on ? review->review.description : std::optional<ProblemReportDescription>());
  review->review.description_included = on;
}

Effects ProblemReportModel::reset(ProblemReportPhase phase) {
  Effects effects;
  ++generation_;
  if (!task_.idle()) {
    task_ = {ProblemReportTask::Idle{}};
    effects.push_back({ProblemReportEffect::CancelTask{}});
  }
  description_.clear();
  include_diagnostics_ = true;
  show_exact_data_ = false;
  phase_ = std::move(phase);
  return effects;
}

Effects ProblemReportModel::signed_out() {
  if (!available_) return reset({ProblemReportPhase::Unavailable{false}});
  Effects effects{{ProblemReportEffect::ClearDiagnostics{}}};
  append(effects, reset({ProblemReportPhase::Unavailable{true}}));
  return effects;
}

Effects ProblemReportModel::failed(ClientError error, std::optional<ProblemReportReview> review) {
  Effects effects;
  const auto status = ServiceStatus::of(error);
  if (description_too_large(error)) {
    phase_ = {ProblemReportPhase::Compose{false, ProblemReportRefusal::tooLong}};
  } else if (rate_limited(error)) {
    phase_ = {ProblemReportPhase::Failed{std::move(review), ProblemReportFailure::rateLimited}};
  } else if (error.is<ClientError::Indeterminate>()) {
    phase_ = {ProblemReportPhase::Failed{std::move(review), ProblemReportFailure::mayHaveArrived}};
  } else if (invalid_state(error)) {
    phase_ = {ProblemReportPhase::Failed{std::move(review), ProblemReportFailure::signInChanged}};
  } else if (const auto kind = failure_of(status)) {
    phase_ = {ProblemReportPhase::Failed{std::move(review), *kind}};
  } else {
    effects.push_back({ProblemReportEffect::ClearDiagnostics{}});
    append(effects, reset({ProblemReportPhase::Failed{std::nullopt, ProblemReportFailure::signedOut}}));
  }
  effects.push_back({ProblemReportEffect::Notify{notices::status(status)}});
  effects.push_back({ProblemReportEffect::Notify{notices::failed(std::move(error))}});
  return effects;
}

Effects ProblemReportModel::prepared(ProblemReportInput::Prepared input) {
  auto* preparing = std::get_if<ProblemReportTask::Preparing>(&task_.value);
  if (input.generation != generation_ || preparing == nullptr) return {};
  auto task = std::move(*preparing);
  task_ = {ProblemReportTask::Idle{}};
  if (!input.result) {
    if (input.result.error().is<ClientError::Cancelled>()) {
      phase_ = {ProblemReportPhase::Compose{}};
      return {};
    }
    return failed(std::move(input.result.error()), std::nullopt);
  }
  show_exact_data_ = false;
  const bool consent = task.description.has_value() && task.include_description;
  phase_ = {
      ProblemReportPhase::Review{ProblemReportReview{std::move(*input.result), std::move(task.description), false}}};
  if (consent) set_description_consent(true);
  return {};
}

Effects ProblemReportModel::submitted(ProblemReportInput::Submitted input) {
  auto* sending = std::get_if<ProblemReportTask::Sending>(&task_.value);
  if (input.generation != generation_ || sending == nullptr) return {};
  auto review = std::move(sending->review);
  task_ = {ProblemReportTask::Idle{}};
  if (input.result) {
    description_.clear();
    include_diagnostics_ = true;
    show_exact_data_ = false;
    phase_ = {ProblemReportPhase::Sent{std::move(*input.result)}};
    return {};
  }
  if (input.result.error().is<ClientError::Cancelled>()) {
    phase_ = {ProblemReportPhase::Review{std::move(review)}};
    return {};
  }
  return failed(std::move(input.result.error()), std::move(review));
}

std::vector<ProblemReportOffer> ProblemReportModel::offers() const {
  const bool idle = task_.idle();
  const ControlRole primary{ControlRole::primary{}};
  const ControlRole quiet{ControlRole::quiet{}};
  return std::visit(
      [&](const auto& phase) -> std::vector<ProblemReportOffer> {
        using P = std::decay_t<decltype(phase)>;
        if constexpr (std::is_same_v<P, ProblemReportPhase::Compose>) {
          return {offer({Intent::cancel{}}, "report.cancel", "Cancel", quiet, true),
                  offer({Intent::preview{}}, "report.preview", "Preview report", primary, idle, phase.preparing)};
        } else if constexpr (std::is_same_v<P, ProblemReportPhase::Review>) {
          return {offer({Intent::back{}}, "report.back", "Back", quiet, idle),
                  offer({Intent::send{}}, "report.send", "Send report", primary, idle)};
        } else if constexpr (std::is_same_v<P, ProblemReportPhase::Sending>) {
          return {offer({Intent::back{}}, "report.back", "Back", quiet, false),
                  offer({Intent::send{}}, "report.send", "Send report", primary, false, true)};
        } else if constexpr (std::is_same_v<P, ProblemReportPhase::Sent>) {
          return {offer({Intent::done{}}, "report.done", "Done", primary, true)};
        } else if constexpr (std::is_same_v<P, ProblemReportPhase::Failed>) {
          const auto [intent, title] = [&]() -> std::pair<Intent, const char*> {
            switch (phase.kind) {
              case ProblemReportFailure::mayHaveArrived:
                return {{Intent::sendAgain{}}, "Send again"};
              case ProblemReportFailure::signInChanged:
                return {{Intent::tryAgain{}}, "Preview again"};
              case ProblemReportFailure::signedOut:
                return {{Intent::signIn{}}, "Sign in"};
              case ProblemReportFailure::updateRequired:
                return {{Intent::update{}}, "How to update"};
              default:
                return {{Intent::tryAgain{}}, "Try again"};
            }
          }();
          return {offer({Intent::cancel{}}, "report.cancel", "Cancel", quiet, true),
                  offer(intent, "report.retry", title, primary, idle)};
        } else {
          if (!phase.signed_out) return {};
          return {offer({Intent::signIn{}}, "report.signIn", "Sign in", primary, true)};
        }
      },
      phase_.value);
}

}  // namespace velunor::features::problem_report
