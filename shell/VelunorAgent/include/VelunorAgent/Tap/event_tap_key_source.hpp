#pragma once

#include <cstdint>
#include <memory>

#include "VelunorAgent/Tap/global_key_tap.hpp"
#include "VelunorPlatform/Events/keyboard_events.hpp"
#include "VelunorPlatform/Workspace/workspace.hpp"

namespace VelunorAgent {

// What one installation of the tap hands to its callback.
struct TapContext {
  KeySnapshotHandler handler;
  TapDisruptionHandler disrupted;
  // This process: the events it posts itself pass untouched.
  std::int64_t pid = 0;
};

// The installed tap and the context it calls; both present exactly while
// the tap is installed. The box owns the context: the tap's callback only
// reaches it while the box still holds it.
struct TapBox {
  std::shared_ptr<VelunorPlatform::EventTap> port;
  std::shared_ptr<TapContext> userInfo;
};

// The global key tap over an active session event tap on key down, key up
// and flag changes, at the head of the session's taps. Every copy drives
// the same tap. Dropping the last copy leaves an installed tap running:
// the owner uninstalls.
class EventTapKeySource final : public GlobalKeyTap {
 public:
  EventTapKeySource(VelunorPlatform::KeyboardEvents& events, VelunorPlatform::Workspace& workspace);

  KeyModifiers currentModifiers() override;
  bool install(KeySnapshotHandler handler, TapDisruptionHandler disrupted) override;
  bool reenable() override;
  void uninstall() override;

 private:
  VelunorPlatform::KeyboardEvents* events_;
  VelunorPlatform::Workspace* workspace_;
  std::shared_ptr<TapBox> box_;
};

}  // namespace VelunorAgent
