#pragma once

#include "VelunorPlatform/Log/unified_log.hpp"

namespace VelunorPlatform {

// The log of this machine: each message one line on standard error,
// "<subsystem> [<category>] <level>: <text>", written at once. Line breaks
// and other control characters of the text are written escaped, so that a
// message never reads as two.
class StandardErrorLog final : public UnifiedLog {
 public:
  void write(const LogLine& line) override;
};

}  // namespace VelunorPlatform
