#pragma once

#include <cstdint>
#include <memory>

#include "velunor/async/client_clock.hpp"
#include "velunor/features/bar/host/bar_host.hpp"
#include "velunor/ffi/generated/bar_ports.hpp"
#include "velunor/ffi/generated/screen_ports.hpp"
#include "velunor/ffi/screens/bar/bar_session_bridges.hpp"
#include "velunor/ffi/screens/bar/bar_slot.hpp"
#include "velunor/ffi/screens/parts/screen_parts.hpp"
#include "velunor/session/reliability/recorder.hpp"
#include "velunor/session/session/handle.hpp"

namespace velunor::ffi::screens {

// What the core gives the bar besides the screen parts.
struct BarCoreParts {
  session::VelunorSession session;
  // The session's copying port, for the recovery text and the template's
  // other version.
  TextCopy copy;
  // None when the core keeps no reliability diagnostics.
  std::shared_ptr<session::reliability::ReliabilityRecorder> recorder;
  std::shared_ptr<const async::ClientClock> clock;
  std::shared_ptr<BarSlot> slot;
};

// The dictation bar as the shell holds it. Every method may be called from
// any thread; `send` and `clipboard` only queue their input.
class BarScreen {
 public:
  // Starts the bar, which reads its values first, and only then puts its link
  // in the slot, in place of any earlier one.
  static std::shared_ptr<BarScreen> spawn(const async::RuntimeHandle& runtime, const ScreenParts& parts,
                                          BarCoreParts core, generated::BarScreenPorts ports);

  void send(features::bar::BarIntent intent) const { host_.send(std::move(intent)); }
  features::bar::BarState state() const { return host_.state(); }
  std::uint64_t revision() const { return host_.revision(); }
  void observe(std::shared_ptr<generated::ScreenObserver> observer) const;
  // How a pasteboard insertion went; dropped once the bar's pump has ended.
  void clipboard(features::bar::BarClipboardReport report) const;

 private:
  explicit BarScreen(features::bar::host::BarHost host) : host_(std::move(host)) {}
  features::bar::host::BarHost host_;
};

}  // namespace velunor::ffi::screens
