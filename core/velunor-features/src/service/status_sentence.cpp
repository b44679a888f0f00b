#include "velunor/features/service/status_sentence.hpp"

#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::service {

std::optional<std::string> status_sentence(ServiceStatus status, bool phone, StatusWords words) {
  namespace copy = protocol::copy;
  switch (status.value()) {
    case ServiceStatus::unreachable:
      return "Velunor's service didn't answer";
    case ServiceStatus::signInRequired:
      return "Sign in again to keep dictating";
    case ServiceStatus::updateRequired:
      return "Update Velunor to " + std::string(words.after_update);
    case ServiceStatus::failed:
      return "Velunor couldn't read " + std::string(words.unread);
    case ServiceStatus::unsupportedBuild:
      return "This build of Velunor can't dictate";
    case ServiceStatus::deviceKeyLocked:
      return phone ? copy::sign_in_phone_device_key_locked() : copy::device_key_locked();
    case ServiceStatus::deviceKeyUnavailable:
      return phone ? copy::sign_in_phone_device_key_unavailable() : copy::device_key_unavailable();
    case ServiceStatus::accountDeletionPending:
      return "Your account is being deleted.";
    default:
      return std::nullopt;
  }
}

}  // namespace velunor::features::service
