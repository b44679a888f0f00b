#pragma once

#include <ostream>
#include <string>
#include <variant>

#include "velunor/protocol/json/violation.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"

namespace velunor::client::cache {

// Why a value the client kept on disk could not be read back: the bytes were
// not JSON at all, or a member broke a rule of the stored form.
class LocalDecodeError {
 public:
  struct Malformed {
    friend bool operator==(const Malformed&, const Malformed&) = default;
  };

  LocalDecodeError(Malformed value) noexcept : value_(value) {}
  LocalDecodeError(protocol::json::SchemaViolation violation) : value_(std::move(violation)) {}

  static LocalDecodeError malformed() noexcept { return Malformed{}; }
  static LocalDecodeError at(protocol::json::DataPath path, protocol::json::Issue issue) {
    return protocol::json::SchemaViolation::at(std::move(path), issue);
  }

  bool is_malformed() const noexcept { return std::holds_alternative<Malformed>(value_); }
  const protocol::json::SchemaViolation* violation() const noexcept {
    return std::get_if<protocol::json::SchemaViolation>(&value_);
  }

  // "Malformed", or the violation's display ("Filter at entries/usage").
  std::string display() const;

  friend bool operator==(const LocalDecodeError&, const LocalDecodeError&) = default;
  friend std::ostream& operator<<(std::ostream& out, const LocalDecodeError& error) { return out << error.display(); }

 private:
  std::variant<Malformed, protocol::json::SchemaViolation> value_;
};

// A wire type's failure inside a stored value: a schema violation passes
// unchanged; a rule or scan failure becomes Filter at `path`.
LocalDecodeError violation(const protocol::runtime::DecodeError& error, const protocol::json::DataPath& path);

// The same, except that a scan failure means the bytes were not JSON.
LocalDecodeError local(const protocol::runtime::DecodeError& error, const protocol::json::DataPath& path);

}  // namespace velunor::client::cache
