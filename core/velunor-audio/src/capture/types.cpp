#include "velunor/audio/capture/types.hpp"

#include <fmt/format.h>

namespace velunor::audio::capture {

std::string debug_form(CaptureEndedBy ended_by) {
  return ended_by == CaptureEndedBy::Release ? "Release" : "DurationLimit";
}

std::string debug_form(const CaptureConfiguration& configuration) {
  return fmt::format("CaptureConfiguration {{ start_budget: {}.{:09}s, limits: {} }}",
                     configuration.start_budget.seconds, configuration.start_budget.nanoseconds,
                     configuration.limits.debug());
}

}  // namespace velunor::audio::capture
