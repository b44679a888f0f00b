// The one unit that compiles the copies, moves, destruction and comparison
// of this library's case types (OneOf): in every other unit they are calls.
// It is compiled alone (a unit with other sources would compile them again
// for every case list those sources use), and it names only the members
// the programs use: a program that links against one it does not name
// fails with an undefined reference to `velunor::protocol::OneOf<...>::member`,
// which is added here.
#include "velunor/client/error/client_error.hpp"
#include "velunor/protocol/one_of_members.hpp"

#define VELUNOR_CASES \
    velunor::client::error::ClientError::Api,\
    velunor::client::error::ClientError::UpgradeRefused,\
    velunor::client::error::ClientError::Incompatible,\
    velunor::client::error::ClientError::Session,\
    velunor::client::error::ClientError::Disconnected,\
    velunor::client::error::ClientError::OutcomeUnknown,\
    velunor::client::error::ClientError::Indeterminate,\
    velunor::client::error::ClientError::Transport,\
    velunor::client::error::ClientError::Cancelled,\
    velunor::client::error::ClientError::ProtocolViolation,\
    velunor::client::error::ClientError::Local,\
    velunor::client::error::ClientError::Identity
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY_ASSIGNMENT(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE_ASSIGNMENT(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES
