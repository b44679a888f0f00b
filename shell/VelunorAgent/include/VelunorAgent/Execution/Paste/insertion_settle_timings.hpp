#pragma once

#include <chrono>
#include <vector>

namespace VelunorAgent {

// The fixed waits between the polls of a settling field, the core's, for the
// life of the process.
namespace InsertionSettleTimings {
const std::vector<std::chrono::milliseconds>& polls();
}  // namespace InsertionSettleTimings

}  // namespace VelunorAgent
