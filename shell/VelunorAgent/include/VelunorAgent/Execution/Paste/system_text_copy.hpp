#pragma once

#include <string>

#include "VelunorCore/generated/session_ports_objects.hpp"
#include "VelunorPlatform/Pasteboard/pasteboard.hpp"

namespace VelunorAgent {

// Copies a text the core asks for onto the general pasteboard, marked like
// a dictated paste. Main thread.
class SystemTextCopy final : public VelunorCore::TextCopying {
 public:
  explicit SystemTextCopy(VelunorPlatform::Pasteboard& general) noexcept : general_(&general) {}
  bool copy(const std::string& text) override;

 private:
  VelunorPlatform::Pasteboard* general_;
};

}  // namespace VelunorAgent
