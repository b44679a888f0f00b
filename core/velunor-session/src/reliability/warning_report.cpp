#include "velunor/session/reliability/warning_report.hpp"

namespace velunor::session::reliability {

std::ostream& operator<<(std::ostream& out, const ReliabilityWarningReport& report) {
  return out << "ReliabilityWarningReport { warning: " << report.warning << ", detail: " << report.detail << " }";
}

}  // namespace velunor::session::reliability
