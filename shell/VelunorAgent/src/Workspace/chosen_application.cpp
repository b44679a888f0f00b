#include "VelunorAgent/Workspace/chosen_application.hpp"

#include <array>

#include "VelunorShellSupport/white_space.hpp"

namespace VelunorAgent {

std::optional<ChosenApplication> ChosenApplication::from(const std::optional<VelunorPlatform::BundleInformation>& info,
                                                         std::string_view fileName) {
  if (!info || info->empty()) return std::nullopt;
  const auto identifier = info->find("CFBundleIdentifier");
  if (identifier == info->end() || identifier->second.empty()) return std::nullopt;
  if (fileName.ends_with(".app")) fileName.remove_suffix(4);

  std::array<std::optional<std::string_view>, 3> candidates{};
  if (const auto display = info->find("CFBundleDisplayName"); display != info->end()) candidates[0] = display->second;
  if (const auto bundle = info->find("CFBundleName"); bundle != info->end()) candidates[1] = bundle->second;
  candidates[2] = fileName;
  for (const auto& candidate : candidates)
    if (candidate && !VelunorShellSupport::trimmingWhiteSpace(*candidate).empty())
      return ChosenApplication{identifier->second, std::string(*candidate)};
  return ChosenApplication{identifier->second, identifier->second};
}

std::optional<ChosenApplication> ChosenApplication::at(VelunorPlatform::Workspace& workspace,
                                                       std::string_view location) {
  auto trimmed = location;
  while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.remove_suffix(1);
  const auto slash = trimmed.rfind('/');
  const auto fileName = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  return from(workspace.bundleInformation(location), fileName);
}

std::optional<ChosenApplication> WorkspaceMenuDestination::current(VelunorPlatform::Workspace& workspace) {
  const auto front = workspace.frontmostApplication();
  if (!front) return std::nullopt;
  const auto pid = front->processIdentifier();
  if (pid == workspace.ownProcessIdentifier()) return std::nullopt;
  const auto running = workspace.runningApplication(pid);
  if (!running || running->isTerminated()) return std::nullopt;
  const auto identifier = running->bundleIdentifier();
  if (!identifier) return std::nullopt;
  return ChosenApplication{*identifier, running->localizedName().value_or(*identifier)};
}

}  // namespace VelunorAgent
