#pragma once

#include "velunor/client/error/client_error.hpp"

// The failures the transport raises, in one place.
namespace velunor::client::http::failures {

using error::ClientError;
using error::LocalFailure;
using error::TransportFailure;

inline ClientError configuration() { return ClientError::local(LocalFailure::configuration); }
inline ClientError invalid_input() { return ClientError::local(LocalFailure::invalidInput); }
inline ClientError timeout() { return ClientError::transport(TransportFailure::timeout); }
inline ClientError unavailable() { return ClientError::transport(TransportFailure::unavailable); }
inline ClientError cancelled() { return ClientError::cancelled(); }
inline ClientError protocol_violation() { return ClientError::protocol_violation(); }

}  // namespace velunor::client::http::failures
