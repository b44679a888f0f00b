#pragma once

#include "velunor/client/error/client_error.hpp"

// Client errors that several tests expect or script, made once.
namespace velunor::client::testing::client_errors {

inline const error::ClientError kViolation = error::ClientError::protocol_violation();
inline const error::ClientError kCancelled = error::ClientError::cancelled();
inline const error::ClientError kInvalid = error::ClientError::local(error::LocalFailure::invalidInput);
inline const error::ClientError kSignedOut = error::ClientError::identity(error::IdentityFailure::signedOut);

}  // namespace velunor::client::testing::client_errors
