#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "velunor/client/close_frames/close_frame_name.hpp"

namespace velunor::client::close_frames {
namespace {

TEST(CloseFrameName, EveryNameIsFoundByItsOwnFrame) {
  for (std::size_t i = 0; i < kCloseFrameNameCount; ++i) {
    const auto name = static_cast<CloseFrameName>(i);
    SCOPED_TRACE(std::string(wire_name(name)));
    EXPECT_EQ(from_frame(close_code(name), reason_text(name)), name);
  }
  EXPECT_EQ(wire_name(CloseFrameName::unsupportedProtocolVersion), "unsupportedProtocolVersion");
  EXPECT_EQ(wire_name(CloseFrameName::sessionEnded), "sessionEnded");
}

TEST(CloseFrameName, CodeAndReasonMustBothMatch) {
  const std::string schema = "InvalidProtocolMessage.schemaViolation";
  EXPECT_EQ(from_frame(1008, schema), CloseFrameName::schemaViolation);
  EXPECT_EQ(from_frame(1003, schema), CloseFrameName::binaryFrame);
  EXPECT_EQ(from_frame(1009, "PayloadTooLarge.message"), CloseFrameName::tooLarge);
  EXPECT_EQ(from_frame(1001, "serverShutdown"), CloseFrameName::serverShutdown);
  EXPECT_EQ(from_frame(1000, "serverShutdown"), std::nullopt);
  EXPECT_EQ(from_frame(1000, "SessionEnded"), std::nullopt);
  EXPECT_EQ(from_frame(1000, "sessionEnded "), std::nullopt);
  EXPECT_EQ(from_frame(1005, ""), std::nullopt);
}

}  // namespace
}  // namespace velunor::client::close_frames
