#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/TargetCapture/core_target_records.hpp"
#include "VelunorPlatform/Events/modifier_flags.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPlatform/Views/Runtime/hosted_text_view.hpp"
#include "VelunorPresentation/completion_views.hpp"
#include "VelunorPresentation/practice_field_views.hpp"
#include "VelunorPresentation/setup_section.hpp"
#include "kit_probe.hpp"
#include "setup_screens.hpp"
#include "target_desktop.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::practice_field_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace Testing;
namespace ModifierFlag = VelunorPlatform::ModifierFlag;

// The practice field over the closing page's section, in a window of its
// own; the desktop shows the window's text views when the test asks.
class PracticeFieldTest : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  ~PracticeFieldTest() override {
    probe_.reset();
    window_.reset();
  }

  void place(bool withReturn, double exclusion = 43, bool shown = false) {
    screen_ = std::make_shared<HeldSetup>(closingPage(1));
    section_ = SetupSection::make(queue_, screen_, nullptr);
    focused_ = std::make_shared<Views::Observable<bool>>(false);
    window_ = std::make_unique<Views::ViewWindow>(
        queue_, clock_, "Setup",
        [this, withReturn, exclusion] {
          FirstDictationField field{{[this] { return section_->practiceText(); },
                                     [this](std::string text) { section_->setPracticeText(std::move(text)); }},
                                    {[this] { return focused_->get(); },
                                     [this](bool value) {
                                       focusWrites_.push_back(value);
                                       focused_->set(value);
                                     }},
                                    "Practice dictation",
                                    withReturn ? std::function<void()>([this] { ++returns_; }) : nullptr,
                                    {16, 14},
                                    exclusion};
          return Views::vstack({field.body(), Views::button("Other", [] {}).accessibilityIdentifier("other")});
        },
        Views::Environment{}, shown ? &world_.ownAccessibility() : nullptr);
    probe_ = std::make_unique<Views::Probe>(queue_, *window_);
    probe_->settle();
  }

  PracticeTextView& view() {
    const auto hosted = findAll(window_->root(), [](const Element& e) { return e.node.kind == NodeKind::hostedText; });
    EXPECT_EQ(hosted.size(), 1U);
    return dynamic_cast<PracticeTextView&>(*hosted.front()->node.hosted);
  }

  VelunorPlatform::Simulated::World world_{queue_};
  std::shared_ptr<HeldSetup> screen_;
  std::shared_ptr<SetupSection> section_;
  std::shared_ptr<Views::Observable<bool>> focused_;
  std::vector<bool> focusWrites_;
  int returns_ = 0;
};

TEST_F(PracticeFieldTest, EveryLineBreakCommandRunsTheReturnActionOrElseInsertsALineBreak) {
  struct Case {
    const char* name;
    std::uint64_t modifiers;
  };
  const Case commands[] = {
      {"Return", 0}, {"Option-Return", ModifierFlag::option}, {"Control-Return", ModifierFlag::control}};
  for (const bool withReturn : {true, false}) {
    for (const auto& command : commands) {
      SCOPED_TRACE(std::string(command.name) + (withReturn ? " with the action" : " without it"));
      returns_ = 0;
      place(withReturn);
      probe_->key({"h", 0});
      EXPECT_TRUE(probe_->key({"return", command.modifiers}));
      EXPECT_EQ(returns_, withReturn ? 1 : 0);
      EXPECT_EQ(view().string(), withReturn ? "h" : "h\n");
      EXPECT_EQ(section_->practiceText(), view().string());
    }
  }
}

TEST_F(PracticeFieldTest, TakesTheFocusInItsWindowAndReportsOnlyTheChangesThatSucceeded) {
  place(true);
  // Placed in the window, the view asked for the focus and got it.
  EXPECT_EQ(focusWrites_, std::vector<bool>{true});
  EXPECT_TRUE(probe_->focus("other"));
  EXPECT_EQ(focusWrites_, (std::vector<bool>{true, false}));
  // A view that takes no focus refuses it: nothing is reported.
  view().editable = false;
  view().selectable = false;
  EXPECT_FALSE(window_->grabFocus(view()));
  EXPECT_FALSE(probe_->focus("setup.firstDictation.field"));
  EXPECT_EQ(focusWrites_, (std::vector<bool>{true, false}));
  EXPECT_FALSE(focused_->peek());
}

TEST_F(PracticeFieldTest, TypingReachesThePracticeTextAndAnUpdateReplacesOnlyADifferentText) {
  place(true);
  std::vector<std::string> seen;
  for (const char* key : {"h", "i"}) {
    probe_->key({key, 0});
    seen.push_back(section_->practiceText());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"h", "hi"}));

  // A render with an equal text keeps the caret and the selection.
  view().setSelectedRange({0, 1});
  window_->render();
  EXPECT_EQ(view().selectedRange(), (Views::TextRange{0, 1}));
  // A different text replaces the whole string.
  section_->setPracticeText("Hello there");
  probe_->settle();
  EXPECT_EQ(view().string(), "Hello there");
  EXPECT_EQ(view().selectedRange(), (Views::TextRange{11, 0}));
}

TEST_F(PracticeFieldTest, IsMadeOnceAsAPlainPracticeTextViewWithAnExclusionStripOnlyWhenWide) {
  const struct {
    double exclusion;
    std::vector<VelunorPlatform::Rect> paths;
  } rows[] = {{43, {{0, 0, 43, 1000000}}}, {0, {}}, {-5, {}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.exclusion);
    place(true, row.exclusion);
    EXPECT_EQ(view().textContainer.exclusionPaths, row.paths);
    EXPECT_EQ(view().textContainer.lineFragmentPadding, 5);
    EXPECT_EQ(view().textContainerInset, (Views::Size{16, 14}));
    EXPECT_FALSE(view().richText);
    EXPECT_TRUE(view().allowsUndo);
    EXPECT_FALSE(view().drawsBackground);
    EXPECT_EQ(view().typingAttributes.paragraph.lineSpacing, 4);
    EXPECT_EQ(view().font, FirstDictationField::font());
    EXPECT_EQ(FirstDictationField::font().size, 13.5);
  }
  // Later renders keep the view that was made.
  auto* made = &view();
  section_->setPracticeText("x");
  probe_->settle();
  EXPECT_EQ(&view(), made);
}

// The practice field as the simulated desktop's accessibility shows it.
class PracticeFieldOnTheDesktop : public PracticeFieldTest {
 protected:
  // The element the desktop's focus is on.
  VelunorPlatform::Simulated::Element* focusedElement() {
    auto* front = world_.frontmost();
    return front ? front->focusedElement() : nullptr;
  }
  // A client's write at the field's selection, as the message reaches it.
  bool write(VelunorPlatform::Simulated::Element& field, std::u16string text) {
    const auto reached = world_.reach(world_.handle(field));
    return reached && *reached && (*reached)->writeSelectedText(std::move(text)).has_value();
  }
};

TEST_F(PracticeFieldOnTheDesktop, IsTheOwnWindowsFocusedTextAreaAndAWriteLandsInThePracticeText) {
  place(true, 43, true);
  world_.user().focus(world_.own());
  auto* field = focusedElement();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->identifierText(), "setup.firstDictation.field");
  EXPECT_EQ(field->role(), VelunorPlatform::Simulated::Role::textArea);
  EXPECT_EQ(field->labelText(), "Practice dictation");
  EXPECT_EQ(field->text(), u"");

  EXPECT_TRUE(write(*field, u"Hello from the desk"));
  EXPECT_EQ(section_->practiceText(), "Hello from the desk");
  probe_->settle();
  EXPECT_EQ(field->text(), u"Hello from the desk");

  // A new field from the core empties the practice text, and the field.
  screen_->publish(closingPage(2));
  probe_->settle();
  EXPECT_EQ(section_->practiceText(), "");
  EXPECT_EQ(field->text(), u"");
}

// The shell's own target capture over the desktop on which the practice
// field is shown: it knows the field as this application's practice field.
class PracticeFieldCaptured : public VelunorAgent::testing::TargetDesktop {
 protected:
  PracticeFieldCaptured() { makeCapture(); }
  ~PracticeFieldCaptured() override {
    window_.reset();
    queue_.poll();
  }

  VelunorPlatform::Simulated::ManualHostClock clock_;
  std::shared_ptr<HeldSetup> screen_ = std::make_shared<HeldSetup>(closingPage(1));
  std::shared_ptr<SetupSection> section_ = SetupSection::make(queue_, screen_, nullptr);
  std::unique_ptr<Views::ViewWindow> window_;
};

TEST_F(PracticeFieldCaptured, TheFocusedPracticeFieldIsCapturedAsThePracticeField) {
  window_ = std::make_unique<Views::ViewWindow>(
      queue_, clock_, "Practice",
      [this] {
        const auto& page = std::get<SetupPage::done>(section_->state().page.value).page;
        return TryBox{section_, *page.practice, [] {}}.body();
      },
      Views::Environment{}, &world_.ownAccessibility());
  queue_.poll();
  window_->key({"h", 0});
  world_.user().focus(world_.own());
  queue_.poll();

  const auto pending = capture_->begin();
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->identity.pid, world_.own().pid());
  EXPECT_TRUE(pending->identity.practiceField);
  EXPECT_FALSE(pending->identity.previewField);
  EXPECT_EQ(pending->identity.shape,
            (VelunorCore::ElementShape{VelunorCore::ElementRole::textArea, VelunorCore::ElementSubrole::none}));
  // The field captured is the one the view shows.
  auto* front = world_.frontmost();
  ASSERT_NE(front, nullptr);
  ASSERT_NE(front->focusedElement(), nullptr);
  EXPECT_EQ(front->focusedElement()->text(), u"h");
}

}  // namespace
}  // namespace VelunorPresentation::practice_field_test
