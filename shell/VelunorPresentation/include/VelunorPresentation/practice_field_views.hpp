#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "VelunorPlatform/Views/Runtime/hosted_text_view.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"

// The practice field: the platform's editable text view, which the system's
// own target capture knows by its identifier, hosted among the declarative
// views with bindings for its text and its focus.
namespace VelunorPresentation {

using VelunorPlatform::Views::Node;

// A value that lives elsewhere, read and written both ways.
template <typename T>
struct ValueBinding {
  std::function<T()> get;
  std::function<void(T)> set;
};

// The text view of the practice fields. Both callbacks start empty. With
// `onReturn` set, every line-break command calls it and inserts nothing;
// `onFocus` hears each first-responder change that succeeded.
class PracticeTextView : public VelunorPlatform::Views::HostedTextView {
 public:
  explicit PracticeTextView(VelunorPlatform::Views::TextSystem system = VelunorPlatform::Views::TextSystem::textLayout)
      : HostedTextView(system) {}

  std::function<void(bool)> onFocus;
  std::function<void()> onReturn;

  void insertNewline() override;
  void insertNewlineIgnoringFieldEditor() override;
  void insertLineBreak() override;
  // Asks its new window for the keyboard focus.
  void viewDidMoveToWindow() override;
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
};

// The text view as both practice fields make it: plain text without
// pictures, undoable, drawing no background, in the practice font with
// 4-point line spacing, lines wrapping at its width as it grows downwards.
std::shared_ptr<PracticeTextView> plainPracticeTextView(
    VelunorPlatform::Views::TextSystem system = VelunorPlatform::Views::TextSystem::textLayout);

// The practice text view in its scroll view. Label, font, inset and the
// leading strip the text flows around (none at 0 or less) are set once,
// when the view is made; each update brings the binding's text in only when
// it differs, so that the caret and selection stay otherwise.
struct FirstDictationField {
  ValueBinding<std::string> text;
  ValueBinding<bool> focused;
  std::string label;
  std::function<void()> onReturn;
  VelunorPlatform::Views::Size inset;
  double leadingExclusion = 0;

  // The design's body face at 13.5 points, made once; the system font
  // stands in until the face is registered.
  static const VelunorPlatform::Views::Font& font();

  class Coordinator;

  std::shared_ptr<Coordinator> makeCoordinator() const;
  VelunorPlatform::Views::HostedScrollView makeView(const std::shared_ptr<Coordinator>& coordinator) const;
  void updateView(VelunorPlatform::Views::HostedScrollView& view, Coordinator& coordinator) const;

  // The made view, kept with its coordinator for as long as the node stays.
  Node body() const;
};

// The text view's delegate, holding the latest field value.
class FirstDictationField::Coordinator final : public VelunorPlatform::Views::TextViewDelegate {
 public:
  explicit Coordinator(FirstDictationField field) : field(std::move(field)) {}
  void textDidChange(VelunorPlatform::Views::HostedTextView& view) override;
  FirstDictationField field;
};

}  // namespace VelunorPresentation
