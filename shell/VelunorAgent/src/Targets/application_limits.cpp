#include "VelunorAgent/Targets/application_limits.hpp"

#include "VelunorAgent/Targets/bundle_identifier.hpp"

namespace VelunorAgent {

std::string_view rawValue(LimitedOperation operation) noexcept {
  return operation == LimitedOperation::insertText ? "insertText" : "replaceSelection";
}

std::optional<LimitedOperation> limitedOperation(std::string_view raw) noexcept {
  for (const auto operation : {LimitedOperation::insertText, LimitedOperation::replaceSelection})
    if (rawValue(operation) == raw) return operation;
  return std::nullopt;
}

std::string_view rawValue(LimitReason reason) noexcept {
  switch (reason) {
    case LimitReason::unreliableInRecord:
      return "unreliableInRecord";
    case LimitReason::bestEffortReplacement:
      return "bestEffortReplacement";
    case LimitReason::unproven:
      return "unproven";
    case LimitReason::ownerDecision:
      return "ownerDecision";
  }
  return {};
}

std::optional<LimitReason> limitReason(std::string_view raw) noexcept {
  for (const auto reason : {LimitReason::unreliableInRecord, LimitReason::bestEffortReplacement, LimitReason::unproven,
                            LimitReason::ownerDecision})
    if (rawValue(reason) == raw) return reason;
  return std::nullopt;
}

const ApplicationLimits& ApplicationLimits::builtIn() {
  static const ApplicationLimits limits{{
      {"com.microsoft.Word",
       {LimitRole::any{}},
       LimitedOperation::replaceSelection,
       LimitReason::unproven,
       "Replacing a selection through accessibility is not shown to work in this application."},
      {"com.apple.Terminal",
       {LimitRole::any{}},
       LimitedOperation::insertText,
       LimitReason::unproven,
       "The terminal's text area does not take text written through accessibility."},
      {"com.apple.Terminal",
       {LimitRole::any{}},
       LimitedOperation::replaceSelection,
       LimitReason::unproven,
       "The terminal's text area does not take text written through accessibility."},
  }};
  return limits;
}

std::set<LimitedOperation> ApplicationLimits::withdrawn(std::string_view bundleId, TargetRole role) const {
  std::set<LimitedOperation> operations;
  for (const auto& row : rows) {
    if (!BundleIdentifier::same(row.bundleId, bundleId)) continue;
    const auto* only = std::get_if<TargetRole>(&row.role.value);
    if (!only || *only == role) operations.insert(row.operation);
  }
  return operations;
}

}  // namespace VelunorAgent
