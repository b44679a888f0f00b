#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Views/Layout/geometry.hpp"
#include "VelunorPlatform/Views/Nodes/style.hpp"
#include "VelunorPlatform/Windows/rect.hpp"

namespace VelunorPlatform {
class OwnTextElement;
}  // namespace VelunorPlatform

namespace VelunorPlatform::Views {

class HostedTextView;
class ViewWindow;

// A range of a text view's text, in bytes of its UTF-8.
struct TextRange {
  std::size_t location = 0;
  std::size_t length = 0;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// A range of a text view's text in UTF-16 code units, as the platform's
// text system counts.
struct Utf16TextRange {
  std::size_t location = 0;
  std::size_t length = 0;
  friend bool operator==(const Utf16TextRange&, const Utf16TextRange&) = default;
};

// A colour drawn behind a range of the text without being part of it.
struct TemporaryBackground {
  Utf16TextRange range;
  Color colour;
  friend bool operator==(const TemporaryBackground&, const TemporaryBackground&) = default;
};

// The older text system's layout manager of a text view, which keeps the
// temporary background attributes: they change only how the text is drawn,
// so they are not copied with the text and never enter the undo history.
// When the text changes, each background stays on the characters it
// covered; text typed strictly inside one joins it. Main thread.
class LayoutManager {
 public:
  // Replaces the background over the range; an empty range does nothing.
  void addTemporaryBackground(Color colour, Utf16TextRange range);
  void removeTemporaryBackground(Utf16TextRange range);
  // In text order, none overlapping or empty.
  const std::vector<TemporaryBackground>& temporaryBackgrounds() const noexcept { return runs_; }

 private:
  friend class HostedTextView;
  void textReplaced(std::size_t at, std::size_t removed, std::size_t inserted);

  std::vector<TemporaryBackground> runs_;
};

// Which text system a view is made with: the newer one has no layout manager.
enum class TextSystem { textLayout, layoutManager };

// Told of the user's edits of a text view. Main thread.
class TextViewDelegate {
 public:
  virtual ~TextViewDelegate() = default;
  // After every edit by the user: typing, a line break, a write through
  // accessibility. Changes the program makes are not told.
  virtual void textDidChange(HostedTextView&) {}
  // Whether the view may give up the keyboard focus.
  virtual bool textShouldEndEditing(HostedTextView&) { return true; }
};

struct ParagraphStyle {
  double lineSpacing = 0;
  friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

// What newly typed text is drawn with.
struct TypingAttributes {
  std::optional<Font> font;
  ParagraphStyle paragraph;
  std::optional<Color> foreground;
  friend bool operator==(const TypingAttributes&, const TypingAttributes&) = default;
};

// Where the lines of a text view are laid out.
struct TextContainer {
  double lineFragmentPadding = 5;
  // Regions of the container the text flows around.
  std::vector<Rect> exclusionPaths;
  bool widthTracksTextView = true;
};

// The editable text view of the platform's text system, placed among the
// declarative views by a hosted text node and kept across renders by its
// owner. It holds its own text and selection. While it is in a window that
// shows its views to accessibility, it is an element of that window there,
// and a client's change of its text is a user edit like typing. Subclasses
// override the commands and responder steps as the platform's subclasses
// do. Main thread.
class HostedTextView : public std::enable_shared_from_this<HostedTextView> {
 public:
  explicit HostedTextView(TextSystem system = TextSystem::textLayout);
  virtual ~HostedTextView();
  HostedTextView(const HostedTextView&) = delete;
  HostedTextView& operator=(const HostedTextView&) = delete;

  const std::string& string() const noexcept { return text_; }
  // Replaces the whole text as the program does, the caret at its end; the
  // delegate hears nothing of it, and the undo history is forgotten, since
  // its steps no longer fit the text.
  void setString(std::string text);
  // The text's length in UTF-16 code units.
  std::size_t utf16Length() const;
  // Null for a view of the newer text system.
  LayoutManager* layoutManager() noexcept { return layoutManager_.get(); }
  const LayoutManager* layoutManager() const noexcept { return layoutManager_.get(); }
  const TextRange& selectedRange() const noexcept { return selection_; }
  // Clamped to the text.
  void setSelectedRange(TextRange range);

  // The user's typing: replaces the selection, leaves the caret after it.
  void insertText(const std::string& text);
  // The line-break commands (Return, Option-Return, Control-Return); each
  // inserts a line break as typed text.
  virtual void insertNewline();
  virtual void insertNewlineIgnoringFieldEditor();
  virtual void insertLineBreak();

  // The undo and redo commands: while `allowsUndo`, every user edit is one
  // step. Each step taken is an edit the delegate hears; answers whether
  // there was one.
  bool undo();
  bool redo();

  // The window the view is in, if any; told after every move.
  ViewWindow* window() const noexcept { return window_; }
  virtual void viewDidMoveToWindow() {}
  // Whether the view would take the keyboard focus.
  virtual bool acceptsFirstResponder() const { return editable || selectable; }
  // The window's asking the view to take or give up the keyboard focus;
  // the window moves it only on success.
  virtual bool becomeFirstResponder() { return acceptsFirstResponder(); }
  virtual bool resignFirstResponder();

  // Held weakly, as the platform's text views hold their delegates.
  std::weak_ptr<TextViewDelegate> delegate;

  std::string accessibilityIdentifier;
  std::string accessibilityLabel;
  bool editable = true;
  bool selectable = true;
  bool richText = true;
  bool importsGraphics = false;
  bool allowsUndo = false;
  bool drawsBackground = true;
  std::optional<Font> font;
  ParagraphStyle defaultParagraphStyle;
  TypingAttributes typingAttributes;
  Size textContainerInset;
  TextContainer textContainer;
  bool verticallyResizable = false;
  bool horizontallyResizable = false;
  // Resizes with its container's width.
  bool widthSizable = false;
  Size minSize;
  Size maxSize{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};

 private:
  friend class ViewWindow;

  // The window places the view or takes it away.
  void moveToWindow(ViewWindow* window);
  // The window gave the view the keyboard focus.
  void tookFocus();
  // A user's edit: the text and selection after it.
  void edited(std::string text, TextRange selection);
  void showToAccessibility();
  // Every change of the text goes through here, so that the temporary
  // backgrounds follow it.
  void replaceText(std::string text, TextRange selection);

  struct Step {
    std::string text;
    TextRange selection;
  };

  // Undoes or redoes: the last step of `from` is taken, the text as it is
  // now going to `to`.
  bool step(std::vector<Step>& from, std::vector<Step>& to);

  std::string text_;
  TextRange selection_;
  std::unique_ptr<LayoutManager> layoutManager_;
  std::vector<Step> undoSteps_;
  std::vector<Step> redoSteps_;
  ViewWindow* window_ = nullptr;
  std::unique_ptr<OwnTextElement> element_;
};

// The scroll view a hosted text view sits in, as its document view.
struct HostedScrollView {
  bool drawsBackground = true;
  bool bordered = true;
  bool hasVerticalScroller = false;
  bool autohidesScrollers = false;
  std::shared_ptr<HostedTextView> documentView;
};

}  // namespace VelunorPlatform::Views
