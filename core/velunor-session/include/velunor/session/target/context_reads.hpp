#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "velunor/session/target/context.hpp"
#include "velunor/session/target/secure_verdict.hpp"

namespace velunor::session::ports {

// The shell's reader of one field. Offsets and lengths are signed 64-bit
// counts of UTF-16 code units. Every call may wait for the shell's main
// thread, so the core calls it only from the blocking pool.
class ContextReads {
 public:
  virtual ~ContextReads() = default;

  // Whether the process may use accessibility now.
  virtual bool trusted() = 0;
  // The element re-read and compared with the admitted one.
  virtual target::SecureVerdict recheck() = 0;
  virtual std::optional<target::Utf16Range> selected_range() = 0;
  // The length of the whole text, when known.
  virtual std::optional<std::int64_t> document_length() = 0;
  // The code units from start up to, not including, end.
  virtual std::optional<std::u16string> text(std::int64_t start, std::int64_t end) = 0;
};

}  // namespace velunor::session::ports
