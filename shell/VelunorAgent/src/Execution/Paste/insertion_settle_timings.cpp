#include "VelunorAgent/Execution/Paste/insertion_settle_timings.hpp"

#include "VelunorCore/generated/values_objects.hpp"

namespace VelunorAgent {

const std::vector<std::chrono::milliseconds>& InsertionSettleTimings::polls() {
  static const std::vector<std::chrono::milliseconds> polls = [] {
    std::vector<std::chrono::milliseconds> made;
    for (const auto ms : VelunorCore::insertionSettlePollsMs()) made.emplace_back(ms);
    return made;
  }();
  return polls;
}

}  // namespace VelunorAgent
