#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace VelunorPlatform::Linux {

class WaylandConnection;
class WaylandEventQueue;

// A keyboard of this process's own on the compositor's seat (wlroots'
// virtual keyboard protocol), with a keymap of its own, a US PC layout, so
// that each key code means one key whatever layout the session has. Keys
// are evdev codes; the seat's modifiers are each keyboard's own, so this
// one's are said with modifiers().
class VirtualKeyboard {
 public:
  // A keyboard over the process's connection to the compositor, answered
  // within `limit`; none when it does not answer, offers no virtual
  // keyboard or refuses this client one. Its events are handled on the
  // thread that uses it.
  static std::unique_ptr<VirtualKeyboard> connect(std::shared_ptr<WaylandConnection> compositor,
                                                  std::chrono::milliseconds limit);
  // The same over a connection of its own to the compositor at `socket`.
  static std::unique_ptr<VirtualKeyboard> connect(const std::filesystem::path& socket, std::chrono::milliseconds limit);
  ~VirtualKeyboard();
  VirtualKeyboard(const VirtualKeyboard&) = delete;
  VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

  // The keymap's masks of Shift and Control, for modifiers().
  std::uint32_t shift() const noexcept { return shift_; }
  std::uint32_t control() const noexcept { return control_; }

  // Queued until the next roundtrip.
  void key(std::uint32_t code, bool down);
  void modifiers(std::uint32_t depressed);
  // Sends what is queued and waits within `limit` until the compositor has
  // taken it; false when it did not or the connection failed.
  bool roundtrip(std::chrono::milliseconds limit);
  bool failed() const;

 private:
  struct Proxies;
  VirtualKeyboard() = default;
  std::unique_ptr<WaylandEventQueue> wayland_;
  std::unique_ptr<Proxies> proxies_;
  std::uint32_t shift_ = 0;
  std::uint32_t control_ = 0;
};

}  // namespace VelunorPlatform::Linux
