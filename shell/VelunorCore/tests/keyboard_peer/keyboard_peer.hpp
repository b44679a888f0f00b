#pragma once

// The phone keyboard's dictation peer of the shell's tests: a scripted
// dictation server over TLS on loopback, trusted only by the clients built
// over it, on a manual test clock. Its client is the core's keyboard
// dictation client built as the boundary's constructor builds it, with the
// peer, its certificate and the clock in place of the platform's network and
// the system clock; the shell gets its boundary handle. No core type shows
// here: the shell's tests see the core only through the boundary.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VelunorCore::testing {

class KeyboardPeer {
 public:
  // Answers the hello, accepts the start, waits for the end of the audio,
  // plans the insertion of `planned` and waits for the action result.
  explicit KeyboardPeer(const std::string& planned);
  // Stops and joins the runtimes of the clients built over it.
  ~KeyboardPeer();
  KeyboardPeer(const KeyboardPeer&) = delete;
  KeyboardPeer& operator=(const KeyboardPeer&) = delete;

  // A client over this peer from the boundary's arguments, the four ports as
  // the handles the shell lowered them to (the core takes those over); the
  // client's handle, or 0 when the core refused it.
  std::uint64_t client(const std::string& build_version, const std::string& build, const std::string& os_version,
                       std::uint64_t signer, std::uint64_t footprint, std::uint64_t diagnostics,
                       std::uint64_t observer);

  // Blocks until the peer holds an action result, then its status; none at
  // the limit, which only ends a test that already failed.
  std::optional<std::string> resultStatus();
  // The audio the client streamed in its first session.
  std::vector<std::uint8_t> audio();
  // Moves the peer's clock on.
  void advanceMs(std::uint64_t milliseconds);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace VelunorCore::testing
