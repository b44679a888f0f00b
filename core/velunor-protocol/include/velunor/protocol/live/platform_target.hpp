#pragma once

#include <expected>

#include "velunor/protocol/generated/client_requests.hpp"
#include "velunor/protocol/live/session_target.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"

namespace velunor::protocol::live {

// The target of a platform session start: the application in its platform
// form (a macOS one rebuilt from its bundle identifier, whose check failure
// is returned), every other member copied as it is.
std::expected<generated::PlatformTarget, runtime::DecodeError> platform_target_from(const SessionTarget& target);

}  // namespace velunor::protocol::live
