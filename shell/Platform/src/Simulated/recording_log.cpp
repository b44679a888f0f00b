#include "VelunorPlatform/Simulated/recording_log.hpp"

namespace VelunorPlatform::Simulated {

void RecordingLog::write(const LogLine& line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(line);
}

std::vector<LogLine> RecordingLog::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

}  // namespace VelunorPlatform::Simulated
