#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "velunor/client/diagnostics/recent_diagnostics.hpp"
#include "velunor/features/service/service_host.hpp"
#include "velunor/ffi/generated/core_events.hpp"
#include "velunor/ffi/reliability/core_reliability.hpp"
#include "velunor/ffi/screens/bar/bar_slot.hpp"
#include "velunor/session/ports/observer.hpp"

namespace velunor::ffi::events {

// The listeners inside the core that look at every session event before the
// shell hears of it.
struct ScreenTaps {
  // Recent session ids, failure codes and timings for problem reports.
  std::shared_ptr<client::diagnostics::RecentDiagnostics> diagnostics;
  // The bar or phone keyboard showing the session's dictations, once one is
  // spawned; null when the core builds no screens.
  std::shared_ptr<screens::BarSlot> bar = nullptr;
  // The service banner, which shows that an update is required.
  std::optional<features::service::ServiceLink> service = std::nullopt;

  // Records what the recent diagnostics and the banner need of the event;
  // only looks.
  void hear(const session::ports::SessionEvent& event) const;
  // Forwards the event to the screen in the slot, sending only after the
  // slot's lock is let go. True only for an attempt end a screen took: that
  // screen reports it to the reliability recorder itself.
  bool tell_bar(const session::ports::SessionEvent& event) const;
};

// The shell's form of a session event; none for a level, which never leaves
// the core. Latency and attempt-end events become new core objects the
// shell will own.
std::optional<generated::CoreEvent> core_event_of(session::ports::SessionEvent event);

// The session's one observer: each event fans out inside the core, then
// reaches the shell's observer synchronously on the publishing thread. It
// keeps no state of its own.
class SessionEvents final : public session::ports::SessionObserver {
 public:
  // Without reliability diagnostics every reliability step is skipped.
  SessionEvents(std::shared_ptr<generated::CoreObserver> observer, ScreenTaps taps,
                std::shared_ptr<reliability::CoreReliability> reliability = nullptr)
      : observer_(std::move(observer)), taps_(std::move(taps)), reliability_(std::move(reliability)) {}

  // SessionEvents { reliability: <whether present>, .. }
  std::string debug() const override;
  // Never fails: a failure of the shell's observer loses only that event.
  void notify(session::ports::SessionEvent event) override;

 private:
  std::shared_ptr<generated::CoreObserver> observer_;
  ScreenTaps taps_;
  std::shared_ptr<reliability::CoreReliability> reliability_;
};

std::ostream& operator<<(std::ostream& out, const SessionEvents& events);

}  // namespace velunor::ffi::events
