#pragma once

#include <cstdint>
#include <memory>

#include "velunor/session/ports/system_disruption.hpp"
#include "velunor/session/session/trigger.hpp"

namespace velunor::session {
class TriggerListener;
namespace ports {
class DisruptionListener;
}
}  // namespace velunor::session

namespace velunor::ffi::ports {

// The boundary's face of the session's hold-key listener, handed to the
// shell with each start. Every method hands its event to the session and
// returns at once; after the session ended its posts are dropped there.
class TriggerListener {
 public:
  explicit TriggerListener(std::shared_ptr<session::TriggerListener> listener) noexcept
      : listener_(std::move(listener)) {}

  void hold_began(session::HoldIntent intent, std::uint32_t key_presses);
  void hold_ended();
  void hold_cancelled();
  void hold_lost();
  void registration_changed(session::TriggerStatus status);
  void escape_pressed();
  bool claims_escape();

 private:
  std::shared_ptr<session::TriggerListener> listener_;
};

// The boundary's face of the session's listener for system disruptions.
class DisruptionListener {
 public:
  explicit DisruptionListener(std::shared_ptr<session::ports::DisruptionListener> listener) noexcept
      : listener_(std::move(listener)) {}
  void disrupted(session::ports::SystemDisruption disruption);

 private:
  std::shared_ptr<session::ports::DisruptionListener> listener_;
};

}  // namespace velunor::ffi::ports
