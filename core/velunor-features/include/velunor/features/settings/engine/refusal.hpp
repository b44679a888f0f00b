#pragma once

#include <optional>

#include "velunor/client/error/client_error.hpp"
#include "velunor/client/preferences/app_override_input.hpp"

namespace velunor::features::settings::engine {

// Whether a failed application-setting change was refused for the
// application itself: a local invalid-input failure is, a server refusal
// as the client reads it, anything else is not.
std::optional<client::preferences::AppOverrideRefusal> refusal(const client::error::ClientError& failure);

}  // namespace velunor::features::settings::engine
