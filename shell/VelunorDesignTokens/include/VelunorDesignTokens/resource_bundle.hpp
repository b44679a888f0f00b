#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace VelunorDesignTokens {

inline constexpr std::string_view resourceBundleName = "VelunorApple_VelunorDesignTokens.bundle";

// The directories that may hold the design module's resource bundle, tried in
// this order; an absent one is skipped.
struct ResourceCandidates {
  std::optional<std::filesystem::path> applicationResources;
  std::optional<std::filesystem::path> moduleCode;  // the directory holding this module's code
  std::optional<std::filesystem::path> applicationDirectory;
};

// The first candidate's bundle directory that exists; none when no
// candidate has one.
std::optional<std::filesystem::path> findResourceBundle(const ResourceCandidates& candidates);

}  // namespace VelunorDesignTokens
