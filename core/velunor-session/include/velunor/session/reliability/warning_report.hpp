#pragma once

#include <ostream>

#include "velunor/protocol/generated/reliability_vocab.hpp"

namespace velunor::session::reliability {

// The warning the dictation bar showed at an attempt's end: none and none
// when it showed none.
struct ReliabilityWarningReport {
  protocol::generated::ReliabilityWarning warning = protocol::generated::ReliabilityWarning::none;
  protocol::generated::ReliabilityWarningDetail detail = protocol::generated::ReliabilityWarningDetail::none;

  friend bool operator==(const ReliabilityWarningReport&, const ReliabilityWarningReport&) = default;
};

std::ostream& operator<<(std::ostream& out, const ReliabilityWarningReport& report);

}  // namespace velunor::session::reliability
