#include "velunor/protocol/views/application_policy.hpp"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "velunor/protocol/runtime/unicode.hpp"
#include "velunor/protocol/views/application.hpp"

namespace velunor::protocol::views::application_policy {
namespace {

using generated::ApplicationDenial;
using generated::ApplicationPolicyOperation;
using generated::MacApplication;
using generated::PlatformApplication;
using generated::WindowsPackagedApplication;

constexpr std::array<ApplicationPolicyOperation::Case, 3> kOperationOrder{ApplicationPolicyOperation::directInsert,
                                                                          ApplicationPolicyOperation::replaceSelection,
                                                                          ApplicationPolicyOperation::clipboardPaste};

runtime::NativeText lowered(const runtime::NativeText& text) {
  return runtime::NativeText(runtime::unicode::lower_case(text.units));
}

// The identity under which denials of one application meet. An identity
// that is already normal is kept as it is: rebuilding it would only decode
// and check the same value again.
std::expected<PlatformApplication, runtime::DecodeError> normal_identity(const PlatformApplication& application) {
  if (const auto* mac = std::get_if<MacApplication>(&application.value())) {
    if (mac->extras().empty() && runtime::unicode::lower_case(mac->bundle_id().units) == mac->bundle_id().units) {
      return application;
    }
    auto rebuilt = MacApplication::make(lowered(mac->bundle_id()), {});
    if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
    return PlatformApplication(std::move(*rebuilt));
  }
  if (const auto* packaged = std::get_if<WindowsPackagedApplication>(&application.value())) {
    const auto& family = packaged->package_family_name().units;
    if (packaged->extras().empty() && runtime::unicode::lower_case(family) == family) return application;
    auto rebuilt =
        WindowsPackagedApplication::make(lowered(packaged->package_family_name()), packaged->application_id(), {});
    if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
    return PlatformApplication(std::move(*rebuilt));
  }
  return application;
}

struct Merged {
  std::optional<PlatformApplication> application;
  std::array<bool, kOperationOrder.size()> operations{};
  // The merged denial with the most operations among those whose identity
  // was already normal: when it is the whole result it is kept as it is.
  const ApplicationDenial* widest = nullptr;
};

}  // namespace

std::expected<std::vector<ApplicationDenial>, runtime::DecodeError> normalized(
    std::span<const ApplicationDenial> denials) {
  // Ordered by the key's bytes, which is the order of the result.
  std::map<std::string, Merged> by_key;
  for (const auto& denial : denials) {
    auto identity = normal_identity(denial.application());
    if (!identity) return std::unexpected(std::move(identity.error()));
    Merged& merged = by_key[application::comparison_key(*identity)];
    if (*identity == denial.application() &&
        (merged.widest == nullptr || merged.widest->operations().size() < denial.operations().size())) {
      merged.widest = &denial;
    }
    merged.application = std::move(*identity);
    for (const auto operation : denial.operations()) merged.operations[operation.value()] = true;
  }
  std::vector<ApplicationDenial> out;
  out.reserve(by_key.size());
  for (auto& [key, merged] : by_key) {
    std::vector<ApplicationPolicyOperation> operations;
    for (const auto operation : kOperationOrder) {
      if (merged.operations[operation]) operations.emplace_back(operation);
    }
    // A denial holds only its application and operations, so one with the
    // same of both is the value that building it again would give.
    if (merged.widest != nullptr && merged.widest->application() == *merged.application &&
        merged.widest->operations() == operations) {
      out.push_back(*merged.widest);
      continue;
    }
    auto denial = ApplicationDenial::make(std::move(*merged.application), std::move(operations));
    if (!denial) return std::unexpected(std::move(denial.error()));
    out.push_back(std::move(*denial));
  }
  return out;
}

std::expected<generated::ApplicationPolicy, runtime::DecodeError> normalized(
    const generated::ApplicationPolicy& policy) {
  auto rules = normalized(policy.rules());
  if (!rules) return std::unexpected(std::move(rules.error()));
  // Rules already normal leave the policy as it was decoded.
  if (*rules == policy.rules()) return policy;
  return generated::ApplicationPolicy::make(policy.revision(), policy.source_digest(), policy.scope(),
                                            std::move(*rules));
}

}  // namespace velunor::protocol::views::application_policy
