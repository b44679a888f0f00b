#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VelunorPlatform/Events/modifier_flags.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPlatform/Views/Runtime/hosted_text_view.hpp"
#include "VelunorPresentation/practice_field_views.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "VelunorPresentation/template_preview_field.hpp"
#include "kit_probe.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::template_preview_field_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace ModifierFlag = VelunorPlatform::ModifierFlag;
using VelunorCore::PreviewMark;

std::vector<Views::Utf16TextRange> ranges(const std::vector<Views::TemporaryBackground>& painted) {
  std::vector<Views::Utf16TextRange> out;
  for (const auto& run : painted) {
    EXPECT_EQ(run.colour, SetupStyle::brandFill);
    out.push_back(run.range);
  }
  return out;
}

// The preview field alone in a window that the simulated desktop shows;
// each `update` rebuilds it with the core's newest preview.
class TemplatePreviewFieldTest : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  ~TemplatePreviewFieldTest() override {
    probe_.reset();
    window_.reset();
  }

  void place(std::string text, std::vector<PreviewMark> marks) {
    text_ = std::move(text);
    marks_ = std::move(marks);
    window_ = std::make_unique<Views::ViewWindow>(
        queue_, clock_, "Templates",
        [this] {
          return TemplatePreviewField{text_, marks_, label_,
                                      [this](const std::string& now) { changes_.push_back(now); }}
              .body();
        },
        Views::Environment{}, &world_.ownAccessibility());
    probe_ = std::make_unique<Views::Probe>(queue_, *window_);
    probe_->settle();
  }

  void update(std::string text, std::vector<PreviewMark> marks) {
    text_ = std::move(text);
    marks_ = std::move(marks);
    window_->render();
  }

  PracticeTextView& view() {
    const auto hosted = Testing::findAll(
        window_->root(), [](const Views::Element& e) { return e.node.kind == Views::NodeKind::hostedText; });
    EXPECT_EQ(hosted.size(), 1U);
    return dynamic_cast<PracticeTextView&>(*hosted.front()->node.hosted);
  }
  std::vector<Views::Utf16TextRange> painted() { return ranges(view().layoutManager()->temporaryBackgrounds()); }

  VelunorPlatform::Simulated::World world_{queue_};
  std::string text_;
  std::vector<PreviewMark> marks_;
  std::string label_ = "Try it here";
  std::vector<std::string> changes_;
};

TEST_F(TemplatePreviewFieldTest, PaintsOnlyTheMarksThatLieWithinTheTextInUtf16Units) {
  constexpr std::uint32_t most = 0xFFFFFFFF;
  struct Case {
    const char* name;
    std::string text;
    std::vector<PreviewMark> marks;
    std::vector<Views::Utf16TextRange> painted;
  };
  const std::vector<Case> cases{
      {"one ending past a 12-unit text is skipped, the others painted",
       "Dear Sam, hi",
       {{10, 5}, {0, 4}, {10, 2}},
       {{0, 4}, {10, 2}}},
      {"an empty one paints nothing", "Dear Sam, hi", {{3, 0}}, {}},
      {"one ending exactly at the end is painted", "Dear", {{0, 4}}, {{0, 4}}},
      // "a", the two units of U+1F600, "b": four units in all.
      {"a character outside the plane is two units",
       "a\xF0\x9F\x98\x80"
       "b",
       {{1, 2}, {3, 2}},
       {{1, 2}}},
      {"bounds whose sum overflows are skipped", "Dear Sam, hi", {{most, 2}, {2, most}, {most, most}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    place(c.text, c.marks);
    EXPECT_EQ(view().string(), c.text);
    EXPECT_EQ(painted(), c.painted);
    // The highlights are drawn, not written: the text is the core's as it came.
    EXPECT_EQ(view().string(), c.text);
  }
}

TEST_F(TemplatePreviewFieldTest, IsTheOwnWindowsPreviewTextAreaMadeOnceAsAPlainTextView) {
  place("Dear Sam", {});
  world_.user().focus(world_.own());
  auto* front = world_.frontmost();
  ASSERT_NE(front, nullptr);
  auto* element = front->focusedElement();
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->identifierText(), "templates.editor.preview.field");
  EXPECT_EQ(element->role(), VelunorPlatform::Simulated::Role::textArea);
  EXPECT_EQ(element->labelText(), "Try it here");
  EXPECT_EQ(element->text(), u"Dear Sam");

  EXPECT_NE(view().layoutManager(), nullptr);
  EXPECT_FALSE(view().richText);
  EXPECT_FALSE(view().importsGraphics);
  EXPECT_TRUE(view().allowsUndo);
  EXPECT_FALSE(view().drawsBackground);
  EXPECT_EQ(view().font, FirstDictationField::font());
  EXPECT_EQ(view().typingAttributes.paragraph.lineSpacing, 4);
  EXPECT_EQ(view().textContainerInset, (Views::Size{0, 0}));
  EXPECT_EQ(view().textContainer.lineFragmentPadding, 5);
  EXPECT_TRUE(view().textContainer.widthTracksTextView);
  // Return is a line break here, not an action.
  EXPECT_FALSE(view().onReturn);
  EXPECT_FALSE(view().onFocus);

  // The label is the first one; later builds keep the view that was made.
  auto* made = &view();
  label_ = "Another label";
  update("Dear Sam", {});
  EXPECT_EQ(&view(), made);
  EXPECT_EQ(element->labelText(), "Try it here");
}

TEST_F(TemplatePreviewFieldTest, AnOlderTextClearsTheHighlightsAndTheNextEqualTextPaintsItsMarks) {
  place("Dear Sam", {{0, 4}});
  EXPECT_EQ(painted(), (std::vector<Views::Utf16TextRange>{{0, 4}}));

  // Each keystroke reports the whole text; the painted mark stays on its
  // characters while the core has not answered.
  probe_->key({",", 0});
  EXPECT_EQ(changes_, std::vector<std::string>{"Dear Sam,"});
  EXPECT_EQ(painted(), (std::vector<Views::Utf16TextRange>{{0, 4}}));

  // The core's answer to an earlier keystroke neither replaces the user's
  // text nor leaves marks over it.
  update("Dear Sam", {{0, 4}});
  EXPECT_EQ(view().string(), "Dear Sam,");
  EXPECT_TRUE(painted().empty());
  update("Dear Sam, hi", {{0, 3}});
  EXPECT_EQ(view().string(), "Dear Sam,");
  EXPECT_TRUE(painted().empty());

  // The answer to the text on screen paints its own marks, and only those.
  update("Dear Sam,", {{5, 4}});
  EXPECT_EQ(painted(), (std::vector<Views::Utf16TextRange>{{5, 4}}));
  EXPECT_EQ(changes_, std::vector<std::string>{"Dear Sam,"}) << "updates are not edits";
}

TEST_F(TemplatePreviewFieldTest, UndoAndRedoReportEachStepAndLeaveTheHighlightsOutOfTheHistory) {
  place("", {});
  for (const char* key : {"h", "i"}) probe_->key({key, 0});
  update("hi", {{0, 2}});
  ASSERT_EQ(painted(), (std::vector<Views::Utf16TextRange>{{0, 2}}));

  probe_->key({"z", ModifierFlag::command});
  EXPECT_EQ(view().string(), "h");
  probe_->key({"z", ModifierFlag::command});
  EXPECT_EQ(view().string(), "");
  EXPECT_TRUE(probe_->key({"z", ModifierFlag::command})) << "nothing more to undo";
  probe_->key({"z", ModifierFlag::command | ModifierFlag::shift});
  EXPECT_EQ(view().string(), "h");
  probe_->key({"z", ModifierFlag::command | ModifierFlag::shift});
  EXPECT_EQ(view().string(), "hi");
  EXPECT_EQ(changes_, (std::vector<std::string>{"h", "hi", "h", "", "h", "hi"}));
  // Undoing took the marked characters away; redoing the typing brings the
  // text back but no highlight, which was never part of it.
  EXPECT_TRUE(painted().empty());
}

}  // namespace
}  // namespace VelunorPresentation::template_preview_field_test
