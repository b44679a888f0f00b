#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VelunorPlatform/Workspace/workspace.hpp"

namespace VelunorAgent {

enum class SystemDisruption : std::uint8_t { sleep, sessionResigned };

// Tells that the machine goes to sleep or the user's session gave way.
class SystemDisruptions {
 public:
  virtual ~SystemDisruptions() = default;
  // A second start while observing does nothing: the first handler stays.
  virtual void start(std::function<void(SystemDisruption)> handler) = 0;
  virtual void stop() = 0;
};

// The tokens of the disruption observers, shared by the copies of the value
// that made them.
struct DisruptionTokens {
  std::vector<VelunorPlatform::DesktopEvents::Token> tokens;
};

class WorkspaceDisruptions final : public SystemDisruptions {
 public:
  explicit WorkspaceDisruptions(VelunorPlatform::Workspace& workspace);

  void start(std::function<void(SystemDisruption)> handler) override;
  void stop() override;

 private:
  VelunorPlatform::DesktopEvents* events_;
  std::shared_ptr<DisruptionTokens> observation_ = std::make_shared<DisruptionTokens>();
};

}  // namespace VelunorAgent
