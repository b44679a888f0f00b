#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace VelunorCore {

// The binding's own error: failures of the boundary itself, raised by its
// readers and calls.
class BoundaryInternalError : public std::exception {
 public:
  enum class Kind : std::uint8_t {
    corePanic,
    bufferOverflow,
    incompleteData,
    unexpectedOptionalTag,
    unexpectedEnumCase,
    unexpectedNullPointer,
    unexpectedCoreCallStatusCode,
    unexpectedCoreCallError,
    unexpectedStaleHandle,
  };

  explicit BoundaryInternalError(Kind kind) : kind_(kind), description_(describe(kind)) {}
  // corePanic with the core's message.
  static BoundaryInternalError corePanic(std::string message);

  Kind kind() const noexcept { return kind_; }
  // The core's message for corePanic, else the case's description.
  const std::string& description() const noexcept { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

  friend bool operator==(const BoundaryInternalError& a, const BoundaryInternalError& b) {
    return a.kind_ == b.kind_ && a.description_ == b.description_;
  }

 private:
  BoundaryInternalError(Kind kind, std::string description) : kind_(kind), description_(std::move(description)) {}
  static std::string describe(Kind kind);

  Kind kind_;
  std::string description_;
};

}  // namespace VelunorCore
