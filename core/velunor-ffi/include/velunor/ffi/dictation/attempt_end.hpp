#pragma once

#include <optional>

#include "velunor/protocol/generated/live_identifiers.hpp"
#include "velunor/session/reliability/attempt_end.hpp"

namespace velunor::ffi::dictation {

// The end of one attempt as the shell holds it: owns the session's record.
class AttemptEnd {
 public:
  explicit AttemptEnd(session::reliability::DictationAttemptEnd end) : end_(std::move(end)) {}

  session::DictationAttemptId attempt() const noexcept { return end_.attempt; }
  bool practice() const noexcept { return end_.practice; }
  std::optional<protocol::generated::SessionId> session_id() const { return end_.session_id; }

  const session::reliability::DictationAttemptEnd& end() const noexcept { return end_; }

 private:
  const session::reliability::DictationAttemptEnd end_;
};

}  // namespace velunor::ffi::dictation
