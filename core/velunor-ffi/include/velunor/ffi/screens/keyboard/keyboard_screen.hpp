#pragma once

#include <cstdint>
#include <memory>

#include "velunor/features/keyboard/keyboard_host.hpp"
#include "velunor/ffi/generated/keyboard_screen_ports.hpp"
#include "velunor/ffi/generated/screen_ports.hpp"
#include "velunor/ffi/screens/bar/bar_screen.hpp"
#include "velunor/ffi/screens/parts/screen_parts.hpp"

namespace velunor::ffi::screens::keyboard {

// The phone keyboard's screen as its extension holds it. Every method may be
// called from any thread; the presses and facts only queue their input.
class KeyboardScreen {
 public:
  // None when a screen's link already holds the slot, before or after the
  // keyboard was started: the ports given are let go of at once, and a
  // keyboard started meanwhile ends. The keyboard takes the core's parts a
  // bar would, in the bar's place.
  static std::shared_ptr<KeyboardScreen> spawn(const async::RuntimeHandle& runtime, const ScreenParts& parts,
                                               BarCoreParts core, generated::KeyboardScreenPorts ports,
                                               features::keyboard::KeyboardFacts facts);

  features::keyboard::KeyboardState state() const { return host_.state(); }
  std::uint64_t revision() const { return host_.revision(); }
  void observe(std::shared_ptr<generated::ScreenObserver> observer) const;
  void facts(features::keyboard::KeyboardFacts facts) const { host_.facts(facts); }
  void home_down() const { host_.home_down(); }
  void home_up(bool held) const { host_.home_up(held); }
  // The key's screen was left; `time` is the extension's background time.
  void home_left(std::shared_ptr<generated::KeyboardFinishTime> time) const;
  void home_cancel() const { host_.home_cancel(); }

 private:
  explicit KeyboardScreen(features::keyboard::host::KeyboardHost host) : host_(std::move(host)) {}
  features::keyboard::host::KeyboardHost host_;
};

}  // namespace velunor::ffi::screens::keyboard
