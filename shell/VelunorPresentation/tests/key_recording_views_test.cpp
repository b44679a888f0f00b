#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPresentation/key_recording_views.hpp"
#include "kit_probe.hpp"
#include "settings_screens.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::key_recording_views_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace Testing;

const RecordingChip accepted{"That's your talk key", false};
const RecordingChip refused{"The system keeps ⌘ Space for itself", true};

class RecordingSheet : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  // The overlay over a sheet of the core that first shows `first`.
  Views::Probe& shown(KeyRecordingState first) {
    screen = std::make_shared<HeldSheet>(std::move(first));
    store = recordingStore(queue_, screen);
    return open([this] { return KeyRecordingOverlay{store, false, &announcer}.body(); });
  }
  void publish(KeyRecordingState state) {
    screen->publish(std::move(state));
    probe_->settle();
  }
  std::optional<Views::AccessibilityNode> node(const std::string& identifier) const {
    return accessibilityNode(window_->root(), identifier);
  }

  VelunorPlatform::Simulated::RecordingAnnouncer announcer;
  std::shared_ptr<HeldSheet> screen;
  std::shared_ptr<KeyRecordingStore> store;
};

TEST_F(RecordingSheet, TheSheetIsAModalCentredCardOfTheCoresVerdictOverADimmedWindow) {
  auto& probe = shown(sheetState({"⌥", "Space"}, accepted, true));
  const auto& sheet = probe.find("keyRecording.sheet");
  ASSERT_TRUE(sheet.node.modifiers.frame);
  EXPECT_EQ(sheet.node.modifiers.frame->width, 360);
  EXPECT_EQ(sheet.node.alignment, Views::Alignment::center);
  for (const auto* text : findAll(sheet, [](const Views::Element& e) {
         return e.node.kind == NodeKind::text && e.node.modifiers.multilineAlignment.has_value();
       })) {
    EXPECT_EQ(text->node.modifiers.multilineAlignment, Views::TextAlignment::center) << runsText(*text);
  }
  // Only the sheet speaks: the dimming is hidden, and the sheet is one
  // modal container of what the core said.
  const auto nodes = tree(window_->root());
  ASSERT_EQ(nodes.size(), 1U);
  EXPECT_EQ(nodes[0].identifier, "keyRecording.sheet");
  EXPECT_EQ(std::ranges::count(nodes[0].traits, Views::AccessibilityTrait::modal), 1);
  EXPECT_EQ(node("keyRecording.caps")->label, "⌥, Space");
  EXPECT_EQ(node("keyRecording.chip")->label, "That's your talk key");
  const auto& dim = window_->root().children.at(0);
  EXPECT_EQ(dim.node.kind, NodeKind::colorFill);
  EXPECT_EQ(dim.node.modifiers.opacity, 0.22);

  EXPECT_TRUE(probe.press("keyRecording.tryAnother"));
  EXPECT_TRUE(probe.press("keyRecording.use"));
  // Escape answers the quiet cancel; Return the primary.
  EXPECT_TRUE(probe.key({"escape"}));
  EXPECT_TRUE(probe.key({"return"}));
  EXPECT_EQ(screen->sent(), (std::vector<KeyRecordingIntent>{KeyRecordingIntent::tryAnother, KeyRecordingIntent::use,
                                                             KeyRecordingIntent::cancel, KeyRecordingIntent::use}));
}

TEST_F(RecordingSheet, ARefusedChipIsBadAndEachNewVerdictRedrawsTheSheet) {
  auto& probe = shown(sheetState());
  EXPECT_FALSE(probe.exists("keyRecording.chip"));
  EXPECT_EQ(node("keyRecording.caps")->label, "");
  auto judged = sheetState({"⌘", "Space"}, refused);
  judged.hint = "Try a key you do not use for anything else.";
  publish(judged);
  const auto& chip = probe.find("keyRecording.chip");
  EXPECT_FALSE(findAll(chip, [](const Views::Element& e) { return isGlyph(e, GlyphSymbol::warn); }).empty());
  EXPECT_EQ(node("keyRecording.caps")->label, "⌘, Space");
  EXPECT_FALSE(probe.exists("keyRecording.use"));
  EXPECT_FALSE(findAll(window_->root(), [&](const Views::Element& e) { return runsText(e) == *judged.hint; }).empty());
}

TEST_F(RecordingSheet, OnlyAChipChangingToAnotherPresentTextIsAnnounced) {
  shown(sheetState({"fn"}, accepted));
  EXPECT_TRUE(announcer.announcements().empty()) << "the chip first shown is not announced";
  struct Step {
    const char* name;
    std::optional<RecordingChip> chip;
    std::vector<std::string> announced;
  };
  const std::vector<Step> steps{
      {"a refusal", refused, {refused.text}},        {"the same refusal with new caps", refused, {}},
      {"accepted again", accepted, {accepted.text}}, {"the chip goes", std::nullopt, {}},
      {"it comes back", accepted, {accepted.text}},
  };
  int round = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    announcer.clear();
    publish(sheetState({"fn", std::to_string(++round)}, step.chip));
    EXPECT_EQ(announcer.announcements(), step.announced);
  }
}

}  // namespace
}  // namespace VelunorPresentation::key_recording_views_test
