#include "velunor/client/operations/control_operation.hpp"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace velunor::client::operations {

namespace {

using protocol::endpoints::EndpointAuthorization;
using protocol::endpoints::Operation;

struct OperationFacts {
  std::string_view wire_name;
  bool safe_to_repeat;
  Operation endpoint;
};

constexpr std::array<OperationFacts, kControlOperationCount> kFacts{{
#define VELUNOR_CONTROL_OPERATION(name, endpoint, repeatable) {#name, repeatable, Operation::endpoint},
#include "velunor/protocol/endpoints/control_operations.inc"
#undef VELUNOR_CONTROL_OPERATION
}};

const OperationFacts& facts(ControlOperation operation) noexcept { return kFacts[static_cast<std::size_t>(operation)]; }

constexpr std::array<ControlOperation, kControlOperationCount> all_operations() noexcept {
  std::array<ControlOperation, kControlOperationCount> all{};
  for (std::size_t i = 0; i < kControlOperationCount; ++i) {
    all[i] = static_cast<ControlOperation>(i);
  }
  return all;
}

}  // namespace

const std::array<ControlOperation, kControlOperationCount> kControlOperations = all_operations();

std::string_view wire_name(ControlOperation operation) noexcept { return facts(operation).wire_name; }

bool is_safe_to_repeat(ControlOperation operation) noexcept { return facts(operation).safe_to_repeat; }

std::ostream& operator<<(std::ostream& out, ControlOperation operation) { return out << wire_name(operation); }

std::string_view name(RequestAuthorization authorization) noexcept {
  switch (authorization) {
    case RequestAuthorization::deviceProof:
      return "deviceProof";
    case RequestAuthorization::enrollmentProof:
      return "enrollmentProof";
    case RequestAuthorization::bearerOnly:
      return "bearerOnly";
  }
  return "deviceProof";
}

std::ostream& operator<<(std::ostream& out, RequestAuthorization authorization) { return out << name(authorization); }

const protocol::endpoints::EndpointDescriptor& endpoint(ControlOperation operation) {
  return protocol::endpoints::descriptor(facts(operation).endpoint);
}

RequestAuthorization authorization(ControlOperation operation) {
  switch (endpoint(operation).authorization) {
    case EndpointAuthorization::PrincipalAndDevice:
      return RequestAuthorization::deviceProof;
    case EndpointAuthorization::PrincipalAndEnrollmentProof:
      return RequestAuthorization::enrollmentProof;
    case EndpointAuthorization::PendingDeletionPrincipal:
      return RequestAuthorization::bearerOnly;
    case EndpointAuthorization::Public:
    case EndpointAuthorization::WebhookSignature:
      break;
  }
  std::fputs(
      "internal error: entered unreachable code: a control operation cannot use public or webhook "
      "authorization\n",
      stderr);
  std::abort();
}

ControlRoute route(ControlOperation operation) {
  const auto& descriptor = endpoint(operation);
  // No descriptor's status is this large; such a status would read as 0.
  const std::uint16_t success = descriptor.success_status <= std::numeric_limits<std::uint16_t>::max()
                                    ? static_cast<std::uint16_t>(descriptor.success_status)
                                    : 0;
  return ControlRoute{descriptor.method, descriptor.path, success};
}

}  // namespace velunor::client::operations
