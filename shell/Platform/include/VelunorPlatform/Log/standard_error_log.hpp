#pragma once

#include <string>
#include <utility>

#include "VelunorPlatform/Log/journal.hpp"

namespace VelunorPlatform {

// The log of this machine: each message one line on standard error,
// "<program> [<category>] <level>: <text>", written at once, as a terminal's
// or the journal's reader expects a program's lines to start: with its own
// name, not the logging subsystem's reverse-domain name. Line breaks and
// other control characters of the text are written escaped, so that a
// message never reads as two.
class StandardErrorLog final : public Journal {
 public:
  explicit StandardErrorLog(std::string program = "velunor") : program_(std::move(program)) {}
  void write(const LogLine& line) override;

 private:
  std::string program_;
};

}  // namespace VelunorPlatform
