#pragma once

// The requests and answers the shell's insertion tests share: one session,
// one action and another, the request of an edit and the failure of the
// action.

#include <string>
#include <variant>
#include <vector>

#include "VelunorCore/generated/target_ports_objects.hpp"
#include "VelunorCore/generated/values_objects.hpp"
#include "ports/execution_ports.hpp"

namespace VelunorCore::testing::insertion_shell {

inline constexpr const char* kSession = "0b6f6f0a-1c55-4e0b-9a43-5f1e0f6d2a01";
inline constexpr const char* kAction = "22222222-2222-4222-8222-222222222222";
inline constexpr const char* kOther = "33333333-3333-4333-8333-333333333333";

using Methods = std::vector<std::string>;
using Operations = std::vector<ApplicationPolicyOperation>;

// A replacement is planned over a selection, anything else at the caret.
inline InsertionRequest request(ActionEdit edit) {
  const bool replaces = std::holds_alternative<ActionEdit::replaceSelection>(edit.value);
  const SelectionRange selection = replaces ? SelectionRange{2, 6} : SelectionRange{6, 6};
  return InsertionRequest{
      ActionAnchor{kSession, kAction, FieldTarget::kTargetId, ActionPrecondition{selection, {}, {}, {}}},
      std::move(edit)};
}
inline InsertionRequest inserting() { return request(ActionEdit{ActionEdit::insertText{"hello"}}); }

inline ActionExecution failed(ActionFailureReason reason) {
  return ActionExecution{ActionExecution::reported{ActionReport{ActionReport::failed{kAction, std::nullopt, reason}}}};
}
inline const ActionExecution kInvalidated{ActionExecution::invalidated{}};

}  // namespace VelunorCore::testing::insertion_shell
