#include "velunor/protocol/live/close_frame_name.hpp"

#include <array>

namespace velunor::protocol::live {

namespace {

struct CloseFrame {
  std::string_view wire_name;
  std::uint16_t code;
  std::string_view reason;
};

constexpr std::array<CloseFrame, kCloseFrameNameCount> kFrames{{
    {"unsupportedProtocolVersion", 1008, "IncompatibleClient.unsupportedProtocolVersion"},
    {"agentVersionTooOld", 1008, "IncompatibleClient.agentVersionTooOld"},
    {"malformedJson", 1008, "InvalidProtocolMessage.malformedJson"},
    {"schemaViolation", 1008, "InvalidProtocolMessage.schemaViolation"},
    // Same reason as schemaViolation; only the code tells them apart.
    {"binaryFrame", 1003, "InvalidProtocolMessage.schemaViolation"},
    {"tooLarge", 1009, "PayloadTooLarge.message"},
    {"outOfOrder", 1008, "InvalidProtocolMessage.outOfOrder"},
    {"unknownEvent", 1008, "InvalidProtocolMessage.unknownEvent"},
    {"inconsistentIdentity", 1008, "InvalidProtocolMessage.inconsistentIdentity"},
    {"contextTooLargeBefore", 1008, "ContextTooLarge.before"},
    {"contextTooLargeSelected", 1008, "ContextTooLarge.selected"},
    {"contextTooLargeAfter", 1008, "ContextTooLarge.after"},
    {"contextTooLargeTotal", 1008, "ContextTooLarge.total"},
    {"helloTimeout", 1008, "helloTimeout"},
    {"serverShutdown", 1001, "serverShutdown"},
    {"sessionStartTimeout", 1008, "sessionStartTimeout"},
    {"sessionEnded", 1000, "sessionEnded"},
}};

const CloseFrame& frame(CloseFrameName name) noexcept { return kFrames[static_cast<std::size_t>(name)]; }

}  // namespace

std::string_view wire_name(CloseFrameName name) noexcept { return frame(name).wire_name; }

std::uint16_t close_code(CloseFrameName name) noexcept { return frame(name).code; }

std::string_view reason_text(CloseFrameName name) noexcept { return frame(name).reason; }

std::optional<CloseFrameName> from_frame(std::uint16_t code, std::string_view reason) noexcept {
  for (std::size_t i = 0; i < kFrames.size(); ++i) {
    if (kFrames[i].code == code && kFrames[i].reason == reason) {
      return static_cast<CloseFrameName>(i);
    }
  }
  return std::nullopt;
}

std::ostream& operator<<(std::ostream& out, CloseFrameName name) { return out << wire_name(name); }

}  // namespace velunor::protocol::live
