#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "velunor/protocol/endpoints/catalogue.hpp"

namespace velunor::client::operations {

// Every call the control client makes to the server's control API, ordered
// by identifier as the endpoint catalogue's table lists them; the ordinal is
// the position. The case name is the operation's wire name.
enum class ControlOperation : std::uint8_t {
#define VELUNOR_CONTROL_OPERATION(name, endpoint, repeatable) name,
#include "velunor/protocol/endpoints/control_operations.inc"
#undef VELUNOR_CONTROL_OPERATION
};

inline constexpr std::size_t kControlOperationCount = 0
#define VELUNOR_CONTROL_OPERATION(name, endpoint, repeatable) +1
#include "velunor/protocol/endpoints/control_operations.inc"
#undef VELUNOR_CONTROL_OPERATION
    ;

// Every operation, in order.
extern const std::array<ControlOperation, kControlOperationCount> kControlOperations;

// The wire name ("updatePreferences").
std::string_view wire_name(ControlOperation operation) noexcept;

// Whether the operation may be sent again after a failure that leaves its
// outcome open. Only the retry policy asks.
bool is_safe_to_repeat(ControlOperation operation) noexcept;

std::ostream& operator<<(std::ostream& out, ControlOperation operation);

// The proof a request of an operation carries.
enum class RequestAuthorization : std::uint8_t {
  // Bearer token and a proof by the enrolled device id.
  deviceProof,
  // Bearer token and a proof of possession of the key being enrolled.
  enrollmentProof,
  // The bearer token alone.
  bearerOnly,
};

std::string_view name(RequestAuthorization authorization) noexcept;
std::ostream& operator<<(std::ostream& out, RequestAuthorization authorization);

// Method, path template (":name" segments for parameters) and success status,
// copied from the operation's descriptor.
struct ControlRoute {
  std::string method;
  std::string path;
  std::uint16_t success = 0;
  friend bool operator==(const ControlRoute&, const ControlRoute&) = default;
};

// The operation's descriptor in the embedded catalogue, which lives as long
// as the process. The other facts of an operation are read from it.
const protocol::endpoints::EndpointDescriptor& endpoint(ControlOperation operation);

// The proof the operation's requests carry. A control operation never has a
// public or webhook descriptor; meeting one stops the process.
RequestAuthorization authorization(ControlOperation operation);

ControlRoute route(ControlOperation operation);

}  // namespace velunor::client::operations
