// The one unit that compiles the copies, moves, destruction and comparison
// of this library's case types (OneOf): in every other unit they are calls.
// It is compiled alone (a unit with other sources would compile them again
// for every case list those sources use), and it names only the members
// the programs use: a program that links against one it does not name
// fails with an undefined reference to `velunor::protocol::OneOf<...>::member`,
// which is added here.
#include "velunor/client/reliability/queue_command.hpp"
#include "velunor/protocol/one_of_members.hpp"

#define VELUNOR_CASES \
    velunor::client::reliability::queue::ReliabilityQueueCommand::Enqueue,\
    velunor::client::reliability::queue::ReliabilityQueueCommand::Marker,\
    velunor::client::reliability::queue::ReliabilityQueueCommand::DropMarker,\
    velunor::client::reliability::queue::ReliabilityQueueCommand::RecoverMarker,\
    velunor::client::reliability::queue::ReliabilityQueueCommand::Clear,\
    velunor::client::reliability::queue::ReliabilityQueueCommand::ReleasePractice,\
    velunor::client::reliability::queue::ReliabilityQueueCommand::Scope,\
    velunor::client::reliability::queue::ReliabilityQueueCommand::Busy,\
    velunor::client::reliability::queue::ReliabilityQueueCommand::Connectivity,\
    velunor::client::reliability::queue::ReliabilityQueueCommand::SwitchedOn
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
#undef VELUNOR_CASES
