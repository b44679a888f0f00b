#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace VelunorPlatform::Linux {

// A connection to sway's IPC socket (the path in $SWAYSOCK), read on the
// main loop: each message sway sends (an answer, or an event the
// connection subscribed to) is handed over whole as it arrives; nothing
// ever waits for sway. Main thread only.
class SwayIpc {
 public:
  // The messages' types: a command, a subscription to events, the tree.
  static constexpr std::uint32_t runCommand = 0;
  static constexpr std::uint32_t subscribe = 2;
  static constexpr std::uint32_t getTree = 4;
  // An event of a window (sway sets the high bit on events).
  static constexpr std::uint32_t windowEvent = 0x80000003;

  using Message = std::function<void(std::uint32_t type, std::string payload)>;

  // A message as sway's socket takes it: the magic, the payload's length
  // and the message's type (this machine's byte order), then the payload.
  static std::string framed(std::uint32_t type, std::string_view payload);
  // The bytes before every payload, and the payload's length they say;
  // none when they are not sway's (the magic is missing).
  static constexpr std::size_t headerSize = 14;
  static std::optional<std::uint32_t> payloadLength(std::string_view header);

  // None when $SWAYSOCK names no socket that takes a connection. `ended`
  // is called once when sway goes or says something that is not its
  // protocol; nothing is handed over after it.
  static std::unique_ptr<SwayIpc> open(Message message, std::function<void()> ended = {});
  ~SwayIpc();
  SwayIpc(const SwayIpc&) = delete;
  SwayIpc& operator=(const SwayIpc&) = delete;

  // Writes one message whole; false when sway does not take it (it went).
  bool send(std::uint32_t type, std::string_view payload);
  bool connected() const noexcept;

 private:
  struct State;
  explicit SwayIpc(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace VelunorPlatform::Linux
