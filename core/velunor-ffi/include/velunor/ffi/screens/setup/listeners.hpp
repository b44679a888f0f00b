#pragma once

#include <memory>
#include <utility>

#include "velunor/features/setup/ports.hpp"
#include "velunor/ffi/generated/setup_ports.hpp"

// The core listeners of the setup flow as objects the shell keeps and calls
// from its main thread; each call reaches the listener at once, on the
// calling thread.
namespace velunor::ffi::screens::setup {

// Whether the key being chosen is held.
class HeldKeyReport final : public generated::HeldKeyReport {
 public:
  explicit HeldKeyReport(std::shared_ptr<const features::setup::HeldListener> listener)
      : listener_(std::move(listener)) {}
  void held(bool held) override { listener_->held(held); }

 private:
  std::shared_ptr<const features::setup::HeldListener> listener_;
};

// The application became active again.
class AppActivations final : public generated::AppActivations {
 public:
  explicit AppActivations(std::shared_ptr<const features::setup::ActivationListener> listener)
      : listener_(std::move(listener)) {}
  void activated() override { listener_->activated(); }

 private:
  std::shared_ptr<const features::setup::ActivationListener> listener_;
};

}  // namespace velunor::ffi::screens::setup
