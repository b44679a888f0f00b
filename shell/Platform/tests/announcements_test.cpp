#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelunorPlatform/Simulated/recording_announcer.hpp"

namespace VelunorPlatform::Simulated {
namespace {

TEST(Announcements, EachPostIsKeptInOrderRepeatsIncluded) {
  RecordingAnnouncer announcer;
  AccessibilityAnnouncer& platform = announcer;
  for (const char* text : {"Listening", "Report sent", "Report sent", ""}) platform.postAnnouncement(text);
  EXPECT_EQ(announcer.announcements(), (std::vector<std::string>{"Listening", "Report sent", "Report sent", ""}));
  announcer.clear();
  platform.postAnnouncement("Offline");
  EXPECT_EQ(announcer.announcements(), std::vector<std::string>{"Offline"});
}

}  // namespace
}  // namespace VelunorPlatform::Simulated
