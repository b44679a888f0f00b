// The one unit that compiles the copies, moves, comparison and destruction
// of this library's case types. It is compiled alone: in a unit with other
// sources the members' definitions would be compiled again for every case
// list those sources use, which is what keeping them out of the headers saves.
#include "velunor/client/reliability/queue_command.hpp"
#include "velunor/protocol/one_of_members.hpp"

template struct velunor::protocol::OneOf<
    velunor::client::reliability::queue::ReliabilityQueueCommand::Enqueue,
    velunor::client::reliability::queue::ReliabilityQueueCommand::Marker,
    velunor::client::reliability::queue::ReliabilityQueueCommand::DropMarker,
    velunor::client::reliability::queue::ReliabilityQueueCommand::RecoverMarker,
    velunor::client::reliability::queue::ReliabilityQueueCommand::Clear,
    velunor::client::reliability::queue::ReliabilityQueueCommand::ReleasePractice,
    velunor::client::reliability::queue::ReliabilityQueueCommand::Scope,
    velunor::client::reliability::queue::ReliabilityQueueCommand::Busy,
    velunor::client::reliability::queue::ReliabilityQueueCommand::Connectivity,
    velunor::client::reliability::queue::ReliabilityQueueCommand::SwitchedOn>;
