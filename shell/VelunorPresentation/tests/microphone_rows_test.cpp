#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPlatform/Views/Layout/text_metrics.hpp"
#include "VelunorPlatform/Views/Measure/ideal_size.hpp"
#include "VelunorPlatform/Views/Runtime/accessibility_tree.hpp"
#include "VelunorPresentation/microphone_input_views.hpp"
#include "microphone_rows.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::microphone_rows_test {
namespace {

namespace Views = VelunorPlatform::Views;
using VelunorCore::MicrophoneInputsIntent;

const Views::AccessibilityNode* findNode(const std::vector<Views::AccessibilityNode>& nodes, const std::string& id) {
  for (const auto& node : nodes) {
    if (node.identifier == id) return &node;
    if (const auto* found = findNode(node.children, id)) return found;
  }
  return nullptr;
}

void collectLabels(const std::vector<Views::AccessibilityNode>& nodes, std::vector<std::string>& out) {
  for (const auto& node : nodes) {
    out.push_back(node.label);
    collectLabels(node.children, out);
  }
}

struct Rows : ::testing::Test, protected Views::Testing::ViewsFixture {
  std::shared_ptr<MicrophoneInputStore> made(VelunorCore::MicrophoneInputsState state) {
    screen = std::make_shared<Testing::HeldRows>(std::move(state));
    store = std::make_shared<MicrophoneInputStore>(queue_, screen, level, announcer);
    queue_.poll();
    return store;
  }
  Views::Probe& shown(bool flat, std::optional<double> width = std::nullopt) {
    return open([this, flat, width] { return MicrophoneInputRows{store, width, flat}.body(); });
  }
  std::vector<Views::AccessibilityNode> tree() const { return Views::accessibilityTree(window_->root()); }

  std::shared_ptr<MicrophoneLevelStore> level = MicrophoneLevelStore::make(queue_);
  VelunorPlatform::Simulated::RecordingAnnouncer announcer;
  std::shared_ptr<Testing::HeldRows> screen;
  std::shared_ptr<MicrophoneInputStore> store;
};

TEST_F(Rows, BothLayoutsShowTheUseAndLevelRowsAndTheNoticesControl) {
  for (const bool flat : {true, false}) {
    SCOPED_TRACE(flat ? "flat" : "in rows");
    made(Testing::rowsState(
        Testing::notice("The microphone went quiet.", MicrophoneInputsIntent{MicrophoneInputsIntent::tryAgain{}})));
    auto& probe = shown(flat);
    const auto nodes = tree();
    // The picker speaks the use label; its own text is hidden.
    const auto* picker = findNode(nodes, "microphone.input.picker");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->label, "Use");
    EXPECT_EQ(picker->value, "input:usb");
    const auto* meter = findNode(nodes, "microphone.input.level");
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->hint, "Speak and watch the bars move.");
    EXPECT_EQ(meter->label, VelunorCore::microphoneMeterSpeech(0.0F).label);
    std::vector<std::string> labels;
    collectLabels(nodes, labels);
    for (const char* hidden : {"Input level", "Speak and watch the bars move."}) {
      EXPECT_EQ(std::ranges::count(labels, hidden), 0) << hidden;
    }
    const auto* card = findNode(nodes, "microphone.input.notice");
    ASSERT_NE(card, nullptr);
    EXPECT_NE(findNode(card->children, "microphone.input.retry"), nullptr);
    EXPECT_TRUE(probe.press("microphone.input.retry"));
    EXPECT_EQ(screen->sent(),
              std::vector<MicrophoneInputsIntent>{MicrophoneInputsIntent{MicrophoneInputsIntent::tryAgain{}}});

    // Picking an entry sends that entry's own selection.
    EXPECT_TRUE(probe.pick("microphone.input.picker", "default"));
    EXPECT_TRUE(probe.pick("microphone.input.picker", "input:built-in"));
    const auto sent = screen->sent();
    ASSERT_EQ(sent.size(), 3U);
    EXPECT_EQ(sent[1], MicrophoneInputsIntent{MicrophoneInputsIntent::select{Testing::systemDefault()}});
    EXPECT_EQ(sent[2], MicrophoneInputsIntent{MicrophoneInputsIntent::select{Testing::input("built-in")}});
    // The state moves only when the screen publishes.
    const auto after = tree();
    EXPECT_EQ(findNode(after, "microphone.input.picker")->value, "input:usb");
  }
}

TEST_F(Rows, WithoutANoticeThereIsNoNoticeAndANoticeWithoutAControlHasNone) {
  for (const bool flat : {true, false}) {
    SCOPED_TRACE(flat ? "flat" : "in rows");
    made(Testing::rowsState());
    shown(flat);
    EXPECT_EQ(findNode(tree(), "microphone.input.notice"), nullptr);
    screen->publish(Testing::rowsState(Testing::notice("No microphone is connected.")));
    probe_->settle();
    const auto withNotice = tree();
    const auto* shownNotice = findNode(withNotice, "microphone.input.notice");
    ASSERT_NE(shownNotice, nullptr);
    EXPECT_EQ(findNode(shownNotice->children, "microphone.input.retry"), nullptr);
  }
}

TEST_F(Rows, ASelectionNoEntryHasShowsNothingSelected) {
  auto state = Testing::rowsState();
  state.selection = Testing::input("gone");
  made(state);
  shown(false);
  const auto& picker = probe_->find("microphone.input.picker");
  EXPECT_EQ(std::ranges::count(picker.node.tags, picker.node.selection), 0);
  EXPECT_EQ(picker.node.tags, (std::vector<std::string>{"default", "input:usb", "input:built-in"}));
}

TEST_F(Rows, TheMeterShowsTheLevelStoresLevelWhileMetering) {
  made(Testing::rowsState(std::nullopt, true));
  shown(true);
  level->observer()->level(0.6F);
  probe_->settle();
  const auto& meter = probe_->find("microphone.input.level");
  EXPECT_EQ(meter.node.modifiers.accessibilityValue, VelunorCore::microphoneMeterSpeech(0.6F).value);
  // Bar 2 takes the whole share: 4 + 18 × 0.6.
  EXPECT_NEAR(meter.children.at(2).node.modifiers.frame->height.value_or(0), 14.8, 1e-5);
  screen->publish(Testing::rowsState(std::nullopt, false));
  probe_->settle();
  EXPECT_EQ(probe_->find("microphone.input.level").node.modifiers.accessibilityValue,
            VelunorCore::microphoneMeterSpeech(0.0F).value);
}

TEST_F(Rows, TheRowsTakeTheirNaturalWidthUnlessGivenOne) {
  made(Testing::rowsState(
      Testing::notice("The microphone went quiet.", MicrophoneInputsIntent{MicrophoneInputsIntent::tryAgain{}})));
  const Views::FixedAdvanceTextMetrics metrics;
  shown(false);
  const auto natural = Views::idealSize(window_->root(), metrics);
  shown(false, 520);
  const auto framed = Views::idealSize(window_->root(), metrics);
  EXPECT_DOUBLE_EQ(framed.width, 520);
  EXPECT_GT(natural.width, 0);
  EXPECT_LT(natural.width, 520);
  EXPECT_EQ(window_->root().node.modifiers.frame.has_value(), true);
  shown(false);
  EXPECT_FALSE(window_->root().node.modifiers.frame.has_value());
}

TEST_F(Rows, OnlyAChangeToAPresentNoticeIsAnnounced) {
  const auto retry = MicrophoneInputsIntent{MicrophoneInputsIntent::tryAgain{}};
  const auto settings = MicrophoneInputsIntent{MicrophoneInputsIntent::openMicrophoneSettings{}};
  struct Step {
    const char* name;
    VelunorCore::MicrophoneInputsState state;
    std::vector<std::string> announced;
  };
  auto relabelled = Testing::rowsState(Testing::notice("Quiet.", retry));
  relabelled.levelLabel = "Level";
  const std::vector<Step> steps{
      {"another field, the same notice", relabelled, {}},
      {"a new message", Testing::rowsState(Testing::notice("Still quiet.", retry)), {"Still quiet."}},
      {"the same message, another control",
       Testing::rowsState(Testing::notice("Still quiet.", settings)),
       {"Still quiet."}},
      {"the same message, a renamed control",
       Testing::rowsState(Testing::notice("Still quiet.", settings, "Open Settings")),
       {"Still quiet."}},
      {"the notice goes", Testing::rowsState(), {}},
      {"a notice comes", Testing::rowsState(Testing::notice("Quiet.")), {"Quiet."}},
      {"the same again", Testing::rowsState(Testing::notice("Quiet.")), {}},
  };
  // The notice read first is not announced.
  made(Testing::rowsState(Testing::notice("Quiet.", retry)));
  shown(true);
  EXPECT_TRUE(announcer.announcements().empty());
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    announcer.clear();
    screen->publish(step.state);
    probe_->settle();
    EXPECT_EQ(announcer.announcements(), step.announced);
  }
}

}  // namespace
}  // namespace VelunorPresentation::microphone_rows_test
