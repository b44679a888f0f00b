#pragma once

#include <ostream>
#include <string>
#include <variant>

#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/json/violation.hpp"
#include "velunor/protocol/runtime/rules.hpp"

namespace velunor::protocol::runtime {

// The failure of every decode: a schema violation at a data path, a rule that
// cannot be evaluated, or bytes the strict scanner refused.
class DecodeError {
 public:
  using Payload = std::variant<json::SchemaViolation, RuleRuntimeError, json::JsonScanError>;

  DecodeError(json::SchemaViolation violation) : payload_(std::move(violation)) {}
  DecodeError(RuleRuntimeError error) : payload_(std::move(error)) {}
  DecodeError(json::JsonScanError error) : payload_(std::move(error)) {}

  const json::SchemaViolation* violation() const noexcept { return std::get_if<0>(&payload_); }
  const RuleRuntimeError* rule() const noexcept { return std::get_if<1>(&payload_); }
  const json::JsonScanError* scan() const noexcept { return std::get_if<2>(&payload_); }
  const Payload& payload() const noexcept { return payload_; }

  // The violation's display form; the rule error's text unchanged; the scan
  // reason, " at byte " and the offset.
  std::string display() const;
  // Violation(...), Rule("..."), Scan { reason: "...", offset: N }
  std::string debug() const;

  friend bool operator==(const DecodeError& a, const DecodeError& b) noexcept;

 private:
  Payload payload_;
};

std::ostream& operator<<(std::ostream& out, const DecodeError& error);

}  // namespace velunor::protocol::runtime
