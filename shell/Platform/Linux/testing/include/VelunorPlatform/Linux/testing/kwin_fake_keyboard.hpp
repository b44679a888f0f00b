#pragma once

#include <cstdint>
#include <memory>

namespace VelunorPlatform::Linux::testing {

// The keyboard the user holds in a kwin session: keys sent through kwin's
// synthetic input protocol, which the compositor handles as a keyboard's
// own (its shortcuts and its auto-repeat included). Keys are evdev codes;
// each is with kwin when the call returns. Keys still down when it goes are
// released by kwin with its device.
class KwinFakeKeyboard {
 public:
  // None when the compositor does not offer the protocol to this client.
  static std::unique_ptr<KwinFakeKeyboard> connect();
  ~KwinFakeKeyboard();
  KwinFakeKeyboard(const KwinFakeKeyboard&) = delete;
  KwinFakeKeyboard& operator=(const KwinFakeKeyboard&) = delete;

  void key(std::uint32_t code, bool down);

 private:
  struct State;
  explicit KwinFakeKeyboard(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace VelunorPlatform::Linux::testing
