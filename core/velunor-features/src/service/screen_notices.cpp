#include "velunor/features/service/screen_notices.hpp"

#include <utility>

namespace velunor::features::service::notices {

namespace {

namespace wire = protocol::generated;

// The update the readiness blocks on, or the service's condition as a
// banner level (0 none, 1 unavailable, 2 maintenance, 3 slow). The text is
// kept by the banner, not shown.
ServiceNotice notice_of(const wire::AccountReadiness& readiness) {
  if (readiness.state().value() == wire::ReadinessState::blocked) {
    return {ServiceNotice::UpdateRequired{readiness.debug()}};
  }
  return {
      ServiceNotice::Condition{static_cast<std::uint8_t>(readiness.service_condition().value()), readiness.debug()}};
}

}  // namespace

ServiceInput status_cleared() { return {ServiceInput::NoticeCleared{}}; }

ServiceInput readiness(const std::optional<wire::AccountReadiness>& readiness) {
  if (!readiness) return {ServiceInput::NoticeCleared{}};
  return {ServiceInput::Notice{notice_of(*readiness)}};
}

ServiceInput status(ServiceStatus status) { return {ServiceInput::Event{status.value()}}; }
ServiceInput failed(client::error::ClientError error) { return {ServiceInput::Failed{std::move(error)}}; }
ServiceInput retry_requested() { return {ServiceInput::EnrolmentCleared{}}; }
ServiceInput email(std::optional<std::string> email) { return {ServiceInput::Email{std::move(email)}}; }

}  // namespace velunor::features::service::notices
