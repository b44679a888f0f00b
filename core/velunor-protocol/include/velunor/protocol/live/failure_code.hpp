#pragma once

#include "velunor/protocol/generated/session_failure.hpp"
#include "velunor/protocol/generated/session_failures.hpp"

namespace velunor::protocol::live {

// The code of a failure: the position of its body in the union, which is
// also the position of the code.
generated::SessionFailureCode failure_code(const generated::SessionFailure& failure) noexcept;

}  // namespace velunor::protocol::live
