#pragma once

#include <optional>
#include <string>

#include "velunor/client/error/client_error.hpp"
#include "velunor/features/service/service_model.hpp"
#include "velunor/features/service/service_status.hpp"
#include "velunor/protocol/generated/readiness.hpp"

// What the content screens tell the service banner, in the banner's terms:
// a status becomes the event of its byte (ready re-arms the banner's
// navigation, signed out asks for re-authentication, update required and
// deletion pending are its own), a request to try again re-arms the
// enrolment prompt, and clearing the status clears the notice.
namespace velunor::features::service::notices {

ServiceInput status_cleared();
// The readiness's notice, or the notice cleared when there is none.
ServiceInput readiness(const std::optional<protocol::generated::AccountReadiness>& readiness);
ServiceInput status(ServiceStatus status);
ServiceInput failed(client::error::ClientError error);
ServiceInput retry_requested();
ServiceInput email(std::optional<std::string> email);

}  // namespace velunor::features::service::notices
