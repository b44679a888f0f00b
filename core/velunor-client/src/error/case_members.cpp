// The one unit that compiles the copies, moves, comparison and destruction
// of this library's case types. It is compiled alone: in a unit with other
// sources the members' definitions would be compiled again for every case
// list those sources use, which is what keeping them out of the headers saves.
#include "velunor/client/error/client_error.hpp"
#include "velunor/protocol/one_of_members.hpp"

template struct velunor::protocol::OneOf<
    velunor::client::error::ClientError::Api, velunor::client::error::ClientError::UpgradeRefused,
    velunor::client::error::ClientError::Incompatible, velunor::client::error::ClientError::Session,
    velunor::client::error::ClientError::Disconnected, velunor::client::error::ClientError::OutcomeUnknown,
    velunor::client::error::ClientError::Indeterminate, velunor::client::error::ClientError::Transport,
    velunor::client::error::ClientError::Cancelled, velunor::client::error::ClientError::ProtocolViolation,
    velunor::client::error::ClientError::Local, velunor::client::error::ClientError::Identity>;
