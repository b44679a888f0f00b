#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPlatform/Views/Runtime/hosted_text_view.hpp"
#include "views_fixture.hpp"

namespace VelunorPlatform::Views {
namespace {

class Edits final : public TextViewDelegate {
 public:
  void textDidChange(HostedTextView& view) override { texts.push_back(view.string()); }
  bool textShouldEndEditing(HostedTextView&) override { return mayEnd; }
  std::vector<std::string> texts;
  bool mayEnd = true;
};

// A hosted text view in a window of views whose views the simulated
// desktop's accessibility shows, as this process's own element.
class HostedTextViewTest : public ::testing::Test, protected Testing::ViewsFixture {
 protected:
  HostedTextViewTest() {
    view_->accessibilityIdentifier = "notes.field";
    view_->accessibilityLabel = "Notes";
    view_->delegate = edits_;
  }
  // The window goes before the desktop that shows its views.
  ~HostedTextViewTest() override {
    probe_.reset();
    window_.reset();
  }

  void place() {
    window_ = std::make_unique<ViewWindow>(
        queue_, clock_, "Notes",
        [this] {
          std::vector<Node> children{button("Other", [] {}).accessibilityIdentifier("other")};
          if (shown_) children.push_back(hostedTextView(view_).accessibilityIdentifier("notes"));
          return vstack(std::move(children));
        },
        Environment{}, &world_.ownAccessibility());
    probe_ = std::make_unique<Probe>(queue_, *window_);
    probe_->settle();
  }

  // The own process's focused element.
  Simulated::Element* focused() { return world_.own().focusedElement(); }
  // A client's write at the field's selection, as the message reaches it.
  bool write(Simulated::Element& field, std::u16string text) {
    const auto reached = world_.reach(world_.handle(field));
    return reached && *reached && (*reached)->writeSelectedText(std::move(text)).has_value();
  }
  Simulated::Element* ownField() {
    for (const auto& window : world_.own().element().children()) {
      for (const auto& child : window->children()) {
        if (child->identifierText() == "notes.field" && !child->isDestroyed()) return child.get();
      }
    }
    return nullptr;
  }

  Simulated::World world_{queue_};
  std::shared_ptr<HostedTextView> view_ = std::make_shared<HostedTextView>();
  std::shared_ptr<Edits> edits_ = std::make_shared<Edits>();
  bool shown_ = true;
};

TEST_F(HostedTextViewTest, IsATextAreaOfTheOwnWindowWhoseWritesAreTheUsersEdits) {
  view_->setString("Dear");
  place();
  ASSERT_TRUE(probe_->focus("notes"));
  auto* element = focused();
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->identifierText(), "notes.field");
  EXPECT_EQ(element->role(), Simulated::Role::textArea);
  EXPECT_EQ(element->labelText(), "Notes");
  EXPECT_EQ(element->text(), u"Dear");
  EXPECT_TRUE(element->isSelectedTextSettable());

  // Typing in the view shows at once; a write at the caret is an edit that
  // the delegate hears, as typing is.
  probe_->key({" ", 0});
  EXPECT_EQ(element->text(), u"Dear ");
  EXPECT_TRUE(write(*element, u"Ada \u00e9"));
  EXPECT_EQ(view_->string(), "Dear Ada \xC3\xA9");
  EXPECT_EQ(view_->selectedRange(), (TextRange{view_->string().size(), 0}));
  EXPECT_EQ(edits_->texts, (std::vector<std::string>{"Dear ", "Dear Ada \xC3\xA9"}));

  // The program's own change is shown but is no edit.
  view_->setString("Hi");
  view_->setSelectedRange({0, 1});
  EXPECT_EQ(element->text(), u"Hi");
  EXPECT_EQ(element->selection(), (std::vector<UTF16Span>{{0, 1}}));
  EXPECT_EQ(edits_->texts.size(), 2U);

  // Out of the window, out of the tree.
  shown_ = false;
  window_->render();
  EXPECT_EQ(ownField(), nullptr);
  EXPECT_EQ(view_->window(), nullptr);
}

TEST_F(HostedTextViewTest, TheFocusMovesOnlyWhenBothViewsAgree) {
  place();
  ASSERT_TRUE(probe_->focus("notes"));
  ASSERT_NE(focused(), nullptr);
  EXPECT_EQ(focused()->identifierText(), "notes.field");
  // The delegate keeps the focus in the view.
  edits_->mayEnd = false;
  const auto kept = window_->focusedIdentity();
  ASSERT_TRUE(kept.has_value());
  EXPECT_FALSE(probe_->focus("other"));
  EXPECT_EQ(window_->focusedIdentity(), kept);
  edits_->mayEnd = true;
  EXPECT_TRUE(probe_->focus("other"));
  // A view that neither edits nor selects refuses it: nothing has it then.
  view_->editable = false;
  view_->selectable = false;
  EXPECT_FALSE(window_->grabFocus(*view_));
  EXPECT_EQ(window_->focusedIdentity(), std::nullopt);
}

TEST_F(HostedTextViewTest, EveryLineBreakCommandInsertsALineBreakAtTheSelection) {
  struct Case {
    const char* name;
    std::uint64_t modifiers;
  };
  const Case cases[] = {
      {"Return", 0}, {"Option-Return", ModifierFlag::option}, {"Control-Return", ModifierFlag::control}};
  place();
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    view_->setString("ab");
    view_->setSelectedRange({1, 1});
    ASSERT_TRUE(probe_->focus("notes"));
    EXPECT_TRUE(probe_->key({"return", entry.modifiers}));
    EXPECT_EQ(view_->string(), "a\n");
    EXPECT_EQ(view_->selectedRange(), (TextRange{2, 0}));
  }
}

TEST(HostedTextViewBackgrounds, StayOnTheCharactersTheyCoveredAsTheTextChanges) {
  constexpr Color shade{0.8, 0.9, 0.85, 1};
  struct Case {
    const char* name;
    std::string text;
    Utf16TextRange covered;
    TextRange selection;  // in bytes, replaced by `typed`
    std::string typed;
    std::vector<Utf16TextRange> after;
  };
  const std::vector<Case> cases{
      {"typing before moves it", "hello world", {6, 5}, {0, 0}, "X", {{7, 5}}},
      {"typing at its start moves it", "hello world", {6, 5}, {6, 0}, "X", {{7, 5}}},
      {"typing strictly inside joins it", "hello world", {6, 5}, {8, 0}, "XY", {{6, 7}}},
      {"typing at its end leaves it", "hello world", {6, 5}, {11, 0}, "X", {{6, 5}}},
      {"deleting across its start keeps the rest", "hello world", {6, 5}, {4, 4}, "", {{4, 3}}},
      {"replacing all of it takes it away", "hello world", {6, 5}, {0, 11}, "Z", {}},
      // U+1F600 is four bytes and two units.
      {"units, not bytes, count", "\xF0\x9F\x98\x80 world", {3, 5}, {0, 0}, "\xF0\x9F\x98\x80", {{5, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostedTextView view(TextSystem::layoutManager);
    view.setString(c.text);
    view.layoutManager()->addTemporaryBackground(shade, c.covered);
    view.setSelectedRange(c.selection);
    view.insertText(c.typed);
    std::vector<Utf16TextRange> after;
    for (const auto& run : view.layoutManager()->temporaryBackgrounds()) {
      EXPECT_EQ(run.colour, shade);
      after.push_back(run.range);
    }
    EXPECT_EQ(after, c.after);
  }
  // The program's replacing the whole text takes every background away, and
  // the newer text system has no layout manager at all.
  HostedTextView view(TextSystem::layoutManager);
  view.setString("hello");
  view.layoutManager()->addTemporaryBackground(shade, {0, 2});
  view.layoutManager()->addTemporaryBackground(shade, {0, 0});
  view.setString("hello");
  EXPECT_TRUE(view.layoutManager()->temporaryBackgrounds().empty());
  EXPECT_EQ(HostedTextView().layoutManager(), nullptr);
}

TEST(HostedTextViewUndo, EachUserEditIsOneStepAndEachStepTakenIsAnEdit) {
  auto edits = std::make_shared<Edits>();
  HostedTextView view;
  view.delegate = edits;
  view.insertText("a");
  EXPECT_FALSE(view.undo()) << "only while undo is allowed";
  view.allowsUndo = true;
  view.insertText("b");
  view.insertText("c");
  EXPECT_TRUE(view.undo());
  EXPECT_TRUE(view.undo());
  EXPECT_FALSE(view.undo());
  EXPECT_TRUE(view.redo());
  EXPECT_EQ(edits->texts, (std::vector<std::string>{"a", "ab", "abc", "ab", "a", "ab"}));
  EXPECT_EQ(view.selectedRange(), (TextRange{2, 0}));
  // A new edit forgets what could be redone; the program's change forgets
  // the whole history.
  view.insertText("d");
  EXPECT_FALSE(view.redo());
  view.setString("fresh");
  EXPECT_FALSE(view.undo());
  EXPECT_EQ(view.string(), "fresh");
}

}  // namespace
}  // namespace VelunorPlatform::Views
