// The microphone screen as visible text: which option reads as chosen, the
// level row, and the notice with its control.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "velunor/ffi/testing/screens/visible/microphone.hpp"

namespace velunor::ffi::testing::screens::visible {
namespace {

namespace records = features::generated;
using records::MicrophonePick;
using Lines = std::vector<std::string>;

MicrophonePick input(std::string id) { return MicrophonePick{MicrophonePick::input{std::move(id)}}; }
const MicrophonePick system_default{MicrophonePick::systemDefault{}};

records::MicrophoneInputsState state(MicrophonePick selection) {
  records::MicrophoneInputsState made{};
  made.use_label = "Use";
  made.level_label = "Level";
  made.level_hint = "Speak now";
  made.options = {
      {system_default, "System default", false}, {input("usb"), "USB mic", false}, {input("usb-2"), "USB mic", true}};
  made.selection = std::move(selection);
  return made;
}

TEST(MicrophoneVisible, TheChosenOptionIsTheFirstWithTheSameSelection) {
  struct Case {
    std::string name;
    MicrophonePick selection;
    std::string first_line;
    Lines strings;
  };
  const Case cases[] = {
      {"system default", system_default, "row Use | System default", {"Use", "System default", "Level", "Speak now"}},
      {"an input by its id", input("usb-2"), "row Use | USB mic", {"Use", "USB mic", "Level", "Speak now"}},
      // Ids compare byte for byte: no option is chosen.
      {"an input no option has", input("USB"), "row Use | ", {"Use", "Level", "Speak now"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto entry = microphone("mic", state(c.selection));
    EXPECT_EQ(entry.id, "mic");
    EXPECT_EQ(entry.snapshot_lines, (Lines{c.first_line, "row Level \u2014 Speak now"}));
    EXPECT_EQ(entry.strings, c.strings);
    EXPECT_EQ(entry.headings, Lines{});
    EXPECT_EQ(entry.shell_owned, Lines{"MicrophoneInputCopy level coarse value (cycle f)"});
  }
}

TEST(MicrophoneVisible, AnEmptyHintKeepsItsLineButNotItsString) {
  auto empty_hint = state(system_default);
  empty_hint.level_hint = "";
  const auto entry = microphone("quiet", empty_hint);
  EXPECT_EQ(entry.snapshot_lines, (Lines{"row Use | System default", "row Level \u2014 "}));
  EXPECT_EQ(entry.strings, (Lines{"Use", "System default", "Level"}));
}

TEST(MicrophoneVisible, TheNoticeAndItsControl) {
  auto noticed = state(input("usb"));
  records::MicrophoneInputControl open{};
  open.id = "microphone.open";
  open.title = "Open Settings";
  open.enabled = false;
  open.busy = true;
  noticed.notice = records::MicrophoneInputNotice{"No access", open};
  const auto entry = microphone("denied", noticed);
  EXPECT_EQ(entry.snapshot_lines, (Lines{"row Use | USB mic", "row Level \u2014 Speak now", "notice No access",
                                         "[ ] Open Settings (microphone.open)"}));
  EXPECT_EQ(entry.strings, (Lines{"Use", "USB mic", "Level", "Speak now", "No access", "Open Settings"}));

  noticed.notice->control = std::nullopt;
  EXPECT_EQ(microphone("denied", noticed).snapshot_lines.back(), "notice No access");
}

}  // namespace
}  // namespace velunor::ffi::testing::screens::visible
