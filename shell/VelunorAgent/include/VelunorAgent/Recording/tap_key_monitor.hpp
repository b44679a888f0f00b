#pragma once

#include <memory>

#include "VelunorAgent/Recording/key_monitor.hpp"
#include "VelunorAgent/Tap/global_key_tap.hpp"

namespace VelunorAgent {

// The keys the key recorder hears, from a global key tap of its own: on a
// desktop whose windows do not hand this process its own key events before
// they reach a view, the tap hears them while the recorder listens. The tap
// is not shared with the hold key, whose handlers stay installed meanwhile.
class TapKeyMonitor final : public KeyMonitor {
 public:
  explicit TapKeyMonitor(std::shared_ptr<GlobalKeyTap> tap) : tap_(std::move(tap)) {}
  ~TapKeyMonitor() override { tap_->uninstall(); }

  KeyModifiers currentModifiers() override { return tap_->currentModifiers(); }
  void start(KeySnapshotHandler handler) override {
    tap_->install(std::move(handler), [](TapDisruption) {});
  }
  void stop() override { tap_->uninstall(); }

 private:
  std::shared_ptr<GlobalKeyTap> tap_;
};

}  // namespace VelunorAgent
