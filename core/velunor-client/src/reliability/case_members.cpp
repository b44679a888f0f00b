// The members of this library's case types that its programs use, compiled
// here once; a unit of its own (see velunor/protocol/one_of_members.hpp).
#include "velunor/client/reliability/queue_command.hpp"
#include "velunor/protocol/one_of_members.hpp"

#define VELUNOR_CASES                                                                \
  velunor::client::reliability::queue::ReliabilityQueueCommand::Enqueue,             \
      velunor::client::reliability::queue::ReliabilityQueueCommand::Marker,          \
      velunor::client::reliability::queue::ReliabilityQueueCommand::DropMarker,      \
      velunor::client::reliability::queue::ReliabilityQueueCommand::RecoverMarker,   \
      velunor::client::reliability::queue::ReliabilityQueueCommand::Clear,           \
      velunor::client::reliability::queue::ReliabilityQueueCommand::ReleasePractice, \
      velunor::client::reliability::queue::ReliabilityQueueCommand::Scope,           \
      velunor::client::reliability::queue::ReliabilityQueueCommand::Busy,            \
      velunor::client::reliability::queue::ReliabilityQueueCommand::Connectivity,    \
      velunor::client::reliability::queue::ReliabilityQueueCommand::SwitchedOn
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
#undef VELUNOR_CASES
