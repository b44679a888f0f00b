// The members of this library's case types that its programs use, compiled
// here once; a unit of its own (see velunor/protocol/one_of_members.hpp).
#include "velunor/client/reliability/queue_command.hpp"
#include "velunor/protocol/one_of_members.hpp"

namespace reliability = velunor::client::reliability;

VELUNOR_ONE_OF_MOVABLE(
    reliability::queue::ReliabilityQueueCommand::Enqueue, reliability::queue::ReliabilityQueueCommand::Marker,
    reliability::queue::ReliabilityQueueCommand::DropMarker, reliability::queue::ReliabilityQueueCommand::RecoverMarker,
    reliability::queue::ReliabilityQueueCommand::Clear, reliability::queue::ReliabilityQueueCommand::ReleasePractice,
    reliability::queue::ReliabilityQueueCommand::Scope, reliability::queue::ReliabilityQueueCommand::Busy,
    reliability::queue::ReliabilityQueueCommand::Connectivity, reliability::queue::ReliabilityQueueCommand::SwitchedOn);
