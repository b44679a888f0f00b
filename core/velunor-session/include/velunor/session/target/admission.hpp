#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "velunor/protocol/generated/reliability_write_vocab.hpp"
#include "velunor/session/target/cleared_target.hpp"
#include "velunor/session/target/reliability_codes.hpp"
#include "velunor/session/target/secure_verdict.hpp"

namespace velunor::session::ports {
class FocusedTarget;
}

namespace velunor::session::target {

// Why a hold may not write into the focused field. Two refusals are equal
// when their causes (with payload) and application names are; the other
// members do not take part.
struct TargetRefusal {
  TargetRefusalCause cause;
  // Display name of the owning application, for the refusal notice.
  std::optional<std::string> application_name;
  // The refused field's codes for reliability diagnostics.
  target::ReliabilityTargetCodes reliability_target;
  // At which capture step an unreadable element was met, if one was.
  std::optional<protocol::generated::ReliabilityTargetFailureBoundary> boundary;

  friend bool operator==(const TargetRefusal& a, const TargetRefusal& b) {
    return a.cause == b.cause && a.application_name == b.application_name;
  }
};

// TargetRefusal { cause: ..., named: true, reliability_target: ... }: never
// the name itself.
std::ostream& operator<<(std::ostream& out, const TargetRefusal& refusal);

// Admission of the focused field into a cleared target.
class SecureTargetDetection {
 public:
  explicit SecureTargetDetection(std::shared_ptr<ports::FocusedTarget> port) noexcept : port_(std::move(port)) {}

  // Captures the focused field and admits it, or refuses it: a capture
  // failure, a password field (by subrole or secure hint) and an element of
  // unclassified role off a paste-only route are refused. Blocking: every
  // port call waits for the shell, so it runs on the blocking pool.
  std::expected<ClearedTarget, TargetRefusal> admit() const;

 private:
  std::shared_ptr<ports::FocusedTarget> port_;
};

}  // namespace velunor::session::target
