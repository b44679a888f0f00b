#pragma once

#include <cstdint>
#include <string>

#include "VelunorPlatform/Workspace/workspace.hpp"

namespace VelunorAgent {

enum class SystemSettingsPane : std::uint8_t { microphone, accessibility, keyboard };

// Opens a pane of System Settings; answers whether it opened.
class SystemSettingsOpener {
 public:
  virtual ~SystemSettingsOpener() = default;
  virtual bool open(SystemSettingsPane pane) = 0;
};

class WorkspaceSettingsOpener final : public SystemSettingsOpener {
 public:
  explicit WorkspaceSettingsOpener(VelunorPlatform::Workspace& workspace) noexcept : workspace_(&workspace) {}
  bool open(SystemSettingsPane pane) override;

 private:
  VelunorPlatform::Workspace* workspace_;
};

}  // namespace VelunorAgent
