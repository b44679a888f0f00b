// The members of this library's case types that its programs use, compiled
// here once; a unit of its own (see velunor/protocol/one_of_members.hpp).
#include "velunor/client/error/client_error.hpp"
#include "velunor/protocol/one_of_members.hpp"

#define VELUNOR_CASES                                                                                         \
  velunor::client::error::ClientError::Api, velunor::client::error::ClientError::UpgradeRefused,              \
      velunor::client::error::ClientError::Incompatible, velunor::client::error::ClientError::Session,        \
      velunor::client::error::ClientError::Disconnected, velunor::client::error::ClientError::OutcomeUnknown, \
      velunor::client::error::ClientError::Indeterminate, velunor::client::error::ClientError::Transport,     \
      velunor::client::error::ClientError::Cancelled, velunor::client::error::ClientError::ProtocolViolation, \
      velunor::client::error::ClientError::Local, velunor::client::error::ClientError::Identity
template struct velunor::protocol::OneOf<VELUNOR_CASES>;
#undef VELUNOR_CASES
