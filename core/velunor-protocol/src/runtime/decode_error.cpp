#include "velunor/protocol/runtime/decode_error.hpp"

#include "json/debug_form.hpp"

namespace velunor::protocol::runtime {

std::string DecodeError::display() const {
  if (const auto* v = violation()) return v->display();
  if (const auto* r = rule()) return r->description;
  const auto* s = scan();
  return s->reason + " at byte " + std::to_string(s->offset);
}

std::string DecodeError::debug() const {
  if (const auto* v = violation()) return "Violation(" + v->debug() + ")";
  std::string out;
  if (const auto* r = rule()) {
    out = "Rule(";
    json::debug_form::append_quoted(out, r->description);
    return out + ")";
  }
  const auto* s = scan();
  out = "Scan(JsonScanError { reason: ";
  json::debug_form::append_quoted(out, s->reason);
  return out + ", offset: " + std::to_string(s->offset) + " })";
}

bool operator==(const DecodeError& a, const DecodeError& b) noexcept { return a.payload_ == b.payload_; }

std::ostream& operator<<(std::ostream& out, const DecodeError& error) { return out << error.display(); }

}  // namespace velunor::protocol::runtime
