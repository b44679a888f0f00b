#pragma once

#include <mutex>
#include <vector>

#include "VelunorPlatform/Log/journal.hpp"

namespace VelunorPlatform::Simulated {

// The log kept in memory: every line as written, in order.
class RecordingLog final : public Journal {
 public:
  void write(const LogLine& line) override;
  std::vector<LogLine> lines() const;

 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
};

}  // namespace VelunorPlatform::Simulated
