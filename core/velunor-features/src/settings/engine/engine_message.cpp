#include "velunor/features/settings/engine/engine_message.hpp"

#include "velunor/protocol/copy/catalogue.hpp"
#include "velunor/protocol/cases.hpp"

namespace velunor::features::settings::engine {

namespace {

using velunor::protocol::Cases;

}  // namespace

bool changed_elsewhere(const client::error::ClientError& failure) noexcept {
  const auto* api = failure.as<client::error::ClientError::Api>();
  return api != nullptr && std::holds_alternative<protocol::generated::Conflict>(api->body.value());
}

std::string status_message(service::ServiceStatus status, bool phone) {
  using service::ServiceStatus;
  switch (status.value()) {
    case ServiceStatus::signInRequired:
      return "Sign in again to change your account's settings.";
    case ServiceStatus::updateRequired:
      return "Update Velunor to keep dictating";
    case ServiceStatus::unsupportedBuild:
      return "This build of Velunor can't dictate";
    case ServiceStatus::deviceKeyLocked:
      return phone ? protocol::copy::sign_in_phone_device_key_locked() : protocol::copy::device_key_locked();
    case ServiceStatus::deviceKeyUnavailable:
      return phone ? protocol::copy::sign_in_phone_device_key_unavailable() : protocol::copy::device_key_unavailable();
    case ServiceStatus::accountDeletionPending:
      return "Your account is being deleted.";
    default:
      return "Velunor can't reach your account settings right now.";
  }
}

std::string EngineMessage::sentence(bool phone) const {
  return std::visit(Cases{
                        [&](const Status& s) { return status_message(s.status, phone); },
                        [](const ChangedElsewhere&) {
                          return std::string("This setting changed elsewhere. This is its current value.");
                        },
                        [](const AppLimit&) {
                          return std::string("Velunor can keep settings for 200 apps. Remove one to add another.");
                        },
                        [](const AppRefused&) { return std::string("Velunor can't keep a setting for this app."); },
                    },
                    value);
}

std::ostream& operator<<(std::ostream& out, const EngineMessage& message) {
  std::visit(Cases{
                 [&](const EngineMessage::Status& s) { out << "Status(" << s.status << ")"; },
                 [&](const EngineMessage::ChangedElsewhere&) { out << "ChangedElsewhere"; },
                 [&](const EngineMessage::AppLimit&) { out << "AppLimit"; },
                 [&](const EngineMessage::AppRefused&) { out << "AppRefused"; },
             },
             message.value);
  return out;
}

}  // namespace velunor::features::settings::engine
