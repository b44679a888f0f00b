#include "velunor/protocol/live/failure_code.hpp"

#include <variant>

namespace velunor::protocol::live {

using generated::SessionFailure;
using generated::SessionFailureCode;

// The union's members and the codes are declared in the same order.
static_assert(std::variant_size_v<SessionFailure::Value> == SessionFailureCode::OutcomeUnknown + 1);

SessionFailureCode failure_code(const SessionFailure& failure) noexcept {
  return SessionFailureCode(static_cast<SessionFailureCode::Case>(failure.value().index()));
}

}  // namespace velunor::protocol::live
