#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "velunor/features/screen/state_observer.hpp"
#include "velunor/ffi/generated/screen_ports.hpp"

namespace velunor::ffi::screens {

// Tells the shell's observer of a screen each new revision. A failure the
// shell reports is dropped here: the board and its other observers go on.
class ObserverBridge final : public features::screen::StateObserver {
 public:
  explicit ObserverBridge(std::shared_ptr<generated::ScreenObserver> shell) : shell_(std::move(shell)) {}
  std::string debug_form() const override { return "ObserverBridge"; }

  void changed(std::uint64_t revision) override { (void)shell_->changed(revision); }

 private:
  std::shared_ptr<generated::ScreenObserver> shell_;
};

}  // namespace velunor::ffi::screens
