#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

namespace velunor::protocol::live {

// The close reasons the server's close frames carry (the service sends
// them, the client names what it received). Each name stands for one
// exact pair of close code and reason text; the case name is the wire name.
enum class CloseFrameName : std::uint8_t {
  unsupportedProtocolVersion,
  agentVersionTooOld,
  malformedJson,
  schemaViolation,
  binaryFrame,
  tooLarge,
  outOfOrder,
  unknownEvent,
  inconsistentIdentity,
  contextTooLargeBefore,
  contextTooLargeSelected,
  contextTooLargeAfter,
  contextTooLargeTotal,
  helloTimeout,
  serverShutdown,
  sessionStartTimeout,
  sessionEnded,
};

inline constexpr std::size_t kCloseFrameNameCount = 17;

// The wire name ("sessionEnded").
std::string_view wire_name(CloseFrameName name) noexcept;
// The close code the server sends with this reason.
std::uint16_t close_code(CloseFrameName name) noexcept;
// The reason text the server sends ("InvalidProtocolMessage.outOfOrder").
std::string_view reason_text(CloseFrameName name) noexcept;

// The name whose code and reason text both match exactly; none otherwise.
std::optional<CloseFrameName> from_frame(std::uint16_t code, std::string_view reason) noexcept;

std::ostream& operator<<(std::ostream& out, CloseFrameName name);

}  // namespace velunor::protocol::live
