#include "VelunorAgent/Workspace/chosen_application.hpp"

#include <array>

#include "VelunorShellSupport/white_space.hpp"

namespace VelunorAgent {

std::optional<ChosenApplication> ChosenApplication::from(const std::optional<VelunorPlatform::ApplicationEntry>& entry,
                                                         std::string_view fileName) {
  if (!entry || entry->identifier.empty()) return std::nullopt;
  constexpr std::string_view extension = ".desktop";
  if (fileName.ends_with(extension)) fileName.remove_suffix(extension.size());

  const std::array<std::optional<std::string_view>, 2> candidates{
      entry->name ? std::optional<std::string_view>(*entry->name) : std::nullopt, fileName};
  for (const auto& candidate : candidates)
    if (candidate && !VelunorShellSupport::trimmingWhiteSpace(*candidate).empty())
      return ChosenApplication{entry->identifier, std::string(*candidate)};
  return ChosenApplication{entry->identifier, entry->identifier};
}

std::optional<ChosenApplication> ChosenApplication::at(VelunorPlatform::Workspace& workspace,
                                                       std::string_view location) {
  auto trimmed = location;
  while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.remove_suffix(1);
  const auto slash = trimmed.rfind('/');
  const auto fileName = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  return from(workspace.applicationEntry(location), fileName);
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
  return ChosenApplication{*identifier, running->displayName().value_or(*identifier)};
}

}  // namespace VelunorAgent
