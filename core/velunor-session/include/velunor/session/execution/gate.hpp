#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "velunor/protocol/generated/action_result.hpp"
#include "velunor/protocol/generated/application_policy.hpp"
#include "velunor/protocol/generated/dictation_actions.hpp"
#include "velunor/session/target/revalidation.hpp"

// The ordered checks an executor passes right before it touches the field,
// and what a refused write reports to the server.
namespace velunor::session::execution {

enum class ApplicationExecutionTransport : std::uint8_t { direct, clipboard };

// The outcome of one planned write: a result for the server, or nothing to
// report because the write no longer applies.
struct ActionExecution {
  struct Invalidated {
    friend bool operator==(const Invalidated&, const Invalidated&) = default;
  };
  std::variant<protocol::generated::ActionResult, Invalidated> value;

  static ActionExecution invalidated() { return {Invalidated{}}; }
  const protocol::generated::ActionResult* reported() const noexcept {
    return std::get_if<protocol::generated::ActionResult>(&value);
  }

  friend bool operator==(const ActionExecution&, const ActionExecution&) = default;
};

// The shell's trust and secure-field refusal.
enum class PermitRefusal : std::uint8_t { untrusted, targetUnavailable };

enum class GateRefusal : std::uint8_t { leaseLost, applicationPolicy, revalidation, mutationGate };

struct GateVerdict {
  struct Passed {
    friend bool operator==(const Passed&, const Passed&) = default;
  };
  struct Refused {
    // None when the caller's own preparation ended the action.
    std::optional<GateRefusal> check;
    ActionExecution execution;
    friend bool operator==(const Refused&, const Refused&) = default;
  };
  std::variant<Passed, Refused> value;

  bool passed() const noexcept { return std::holds_alternative<Passed>(value); }
  const Refused* refused() const noexcept { return std::get_if<Refused>(&value); }

  friend bool operator==(const GateVerdict&, const GateVerdict&) = default;
};

// The shell's answers to the gate's checks, asked in this order.
class ActionGateChecks {
 public:
  virtual ~ActionGateChecks() = default;
  virtual bool lease_live() = 0;
  virtual bool policy_allows(const std::vector<protocol::generated::ApplicationPolicyOperation>& operations) = 0;
  virtual std::optional<target::RevalidationRefusal> revalidate() = 0;
  virtual std::optional<PermitRefusal> permit() = 0;
  // A report that ends the action before it is claimed, or none.
  virtual std::optional<protocol::generated::ActionResult> prepare() = 0;
  virtual bool claim() = 0;
};

namespace inserter {

// The reported execution of a refusal for the action, with no observed
// revision; invalidated when the result's constructor refuses the subject.
ActionExecution reported(const protocol::generated::ActionId& action_id,
                         protocol::generated::ActionFailureReason reason);
ActionExecution reported(const protocol::generated::ActionId& action_id, target::RevalidationRefusal refusal);

}  // namespace inserter

namespace gate {

// What the application policy must allow for the action over the transport.
std::vector<protocol::generated::ApplicationPolicyOperation> required_operations(
    const protocol::generated::DictationAction& action, ApplicationExecutionTransport transport);

// The checks in order; the first refusal ends the gate. With `prepares` the
// caller's preparation runs after the checks and, when it lets the action
// go on, every check is asked again before the claim.
GateVerdict pass(const protocol::generated::DictationAction& action, ApplicationExecutionTransport transport,
                 bool prepares, ActionGateChecks& checks);

}  // namespace gate

}  // namespace velunor::session::execution
