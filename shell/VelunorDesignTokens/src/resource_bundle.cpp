#include "VelunorDesignTokens/resource_bundle.hpp"

#include <system_error>

namespace VelunorDesignTokens {

std::optional<std::filesystem::path> findResourceBundle(const ResourceCandidates& candidates) {
  for (const auto* candidate :
       {&candidates.applicationResources, &candidates.moduleCode, &candidates.applicationDirectory}) {
    if (!candidate->has_value()) continue;
    const std::filesystem::path bundle = **candidate / resourceBundleName;
    std::error_code error;
    if (std::filesystem::is_directory(bundle, error)) return bundle;
  }
  return std::nullopt;
}

}  // namespace VelunorDesignTokens
