#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace velunor::client::live {

// One whole WebSocket data message. Control frames (ping, pong, close) never
// become frames. The payload may hold user text, so the debug form shows its
// kind and size only.
struct WebSocketFrame {
  enum class Kind : std::uint8_t { Text, Binary };

  Kind kind = Kind::Text;
  // A text frame's bytes must be valid UTF-8 to be sent.
  std::string bytes;

  static WebSocketFrame text(std::string bytes) { return {Kind::Text, std::move(bytes)}; }
  static WebSocketFrame binary(std::string bytes) { return {Kind::Binary, std::move(bytes)}; }

  bool is_text() const noexcept { return kind == Kind::Text; }
  bool is_binary() const noexcept { return kind == Kind::Binary; }

  friend bool operator==(const WebSocketFrame&, const WebSocketFrame&) = default;
  // "Text(12 bytes)"
  friend std::ostream& operator<<(std::ostream& out, const WebSocketFrame& frame) {
    return out << (frame.is_text() ? "Text(" : "Binary(") << frame.bytes.size() << " bytes)";
  }
};

}  // namespace velunor::client::live
