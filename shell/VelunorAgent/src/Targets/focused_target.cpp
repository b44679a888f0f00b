#include "VelunorAgent/Targets/focused_target.hpp"

namespace VelunorAgent {

std::set<ApplicationPolicyOperation> FocusedTarget::policyRequirements(RequestedOperation requested) const {
  const bool pasted = insertion == InsertionRoute::pasteOnly || insertion == InsertionRoute::clipboardEditor;
  if (requested == RequestedOperation::insert)
    return {pasted ? ApplicationPolicyOperation::clipboardPaste : ApplicationPolicyOperation::directInsert};
  if (pasted) return {ApplicationPolicyOperation::replaceSelection, ApplicationPolicyOperation::clipboardPaste};
  return {ApplicationPolicyOperation::replaceSelection};
}

}  // namespace VelunorAgent
