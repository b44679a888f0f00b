#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Views/Nodes/style.hpp"

namespace VelunorPlatform::Views {

class BuildContext;
// The platform's text view, kept across renders by its owner.
class HostedTextView;
struct Node;

enum class NodeKind {
  vstack,
  hstack,
  zstack,
  spacer,
  divider,
  flow,
  scroll,
  firstThatFits,
  text,
  image,
  shape,
  colorFill,
  gradient,
  spinner,
  button,
  toggle,
  picker,
  menu,
  textField,
  textEditor,
  hostedText,
  sidebarList,
  sheet,
  confirmationDialog,
  timeline,
  dynamic
};

// A piece of a text: a run of characters, or an image sitting on the line.
struct TextRun {
  std::string text;
  std::optional<Color> color;
  std::optional<FontWeight> weight;
  std::string symbol;  // non-empty: an inline image of this symbol
  double baselineOffset = 0;
  std::shared_ptr<const Node> picture;  // non-null: an inline picture (an image node) on the line
};

// How a timeline redraws while it is shown: at most once per interval on
// the host clock, and not at all while paused.
struct AnimationSchedule {
  std::chrono::nanoseconds minimumInterval{};
  bool paused = false;
};

enum class ToggleStyle { switchStyle, checkbox };
enum class PickerStyle { segmented, popUp };
enum class ButtonRole { none, cancel, destructive };
enum class ContentType { none, emailAddress, oneTimeCode, username, password };

struct SidebarItem {
  std::string tag;
  std::string label;
  std::string symbol;
  std::optional<std::string> badge;
};
struct SidebarSection {
  std::string title;
  std::vector<SidebarItem> items;
};

struct DialogAction {
  std::string label;
  ButtonRole role = ButtonRole::none;
  std::function<void()> action;
  std::string identifier{};  // the button's accessibility identifier; none when empty
  bool enabled = true;
};

struct KeyboardShortcut {
  enum class Kind { defaultAction, cancelAction, key } kind = Kind::key;
  std::string key;              // for `key`: one character
  std::uint64_t modifiers = 0;  // VelunorPlatform::ModifierFlag bits
};

struct CustomButtonStyle {
  // Builds the button's body from its label, whether it is pressed and
  // whether it is enabled.
  std::function<Node(const Node& label, bool pressed, bool enabled)> body;
};
enum class ButtonStyleKind { automatic, borderedProminent, bordered, plain, custom };
// A text field with the platform's bezel, or plain: no bezel, no fill, for
// a field that draws its own box.
enum class TextFieldStyle { automatic, plain };

struct FocusBinding {
  bool isFocused = false;
  std::function<void(bool)> set;
};

// Compares a value with the one of the previous render and calls the handler
// with old and new when they differ.
struct ChangeHandler {
  std::any value;
  std::function<bool(const std::any&, const std::any&)> equal;
  std::function<void(const std::any& oldValue, const std::any& newValue)> handler;
  bool initial = false;  // also call (with old == new) on first appearance
};

enum class AccessibilityChildren { keep, ignore, combine, contain };
enum class AccessibilityTrait { header, selected, staticText, modal };

struct Modifiers {
  std::optional<EdgeInsets> padding;
  struct Frame {
    std::optional<double> width{}, height{}, minWidth{}, maxWidth{}, minHeight{}, maxHeight{};  // max may be infinite
    Alignment alignment = Alignment::center;
  };
  std::optional<Frame> frame;
  bool fixedHorizontal = false;
  bool fixedVertical = false;
  double layoutPriority = 0;
  std::shared_ptr<const Node> background;
  Alignment backgroundAlignment = Alignment::center;
  std::shared_ptr<const Node> overlay;
  Alignment overlayAlignment = Alignment::center;
  std::optional<Shape> clipShape;
  std::shared_ptr<const Node> mask;
  struct Shadow {
    Color color;
    double radius = 0, x = 0, y = 0;
  };
  std::optional<Shadow> shadow;
  std::optional<double> opacity;
  std::optional<Foreground> foreground;
  std::optional<Font> font;
  std::optional<double> tracking;
  std::optional<double> lineSpacing;
  std::optional<int> lineLimit;
  std::optional<Truncation> truncation;
  std::optional<TextAlignment> multilineAlignment;
  bool monospacedDigits = false;
  bool textSelection = false;
  std::optional<Color> tint;
  std::optional<ControlSize> controlSize;
  ButtonStyleKind buttonStyle = ButtonStyleKind::automatic;
  TextFieldStyle textFieldStyle = TextFieldStyle::automatic;
  ButtonRole buttonRole = ButtonRole::none;
  CustomButtonStyle customButtonStyle;
  bool disabled = false;
  std::optional<Shape> contentShape;
  std::optional<KeyboardShortcut> keyboardShortcut;
  std::optional<std::string> id;
  std::vector<ChangeHandler> onChange;
  std::function<void()> onAppear;
  std::function<void()> onDisappear;
  std::function<void(bool)> onHover;
  std::function<void()> onSubmit;
  std::optional<FocusBinding> focus;
  std::optional<ColorScheme> preferredColorScheme;
  std::map<std::string, std::any> environment;
  std::optional<std::string> accessibilityIdentifier;
  std::optional<std::string> accessibilityLabel;
  std::optional<std::string> accessibilityValue;
  std::optional<std::string> accessibilityHint;
  std::vector<AccessibilityTrait> accessibilityTraits;
  AccessibilityChildren accessibilityChildren = AccessibilityChildren::keep;
  bool accessibilityHidden = false;
};

// One view value: what to show and how, with its children. Views build these
// afresh at each render; the runtime keeps what must outlive a render.
struct Node {
  NodeKind kind = NodeKind::vstack;
  std::vector<Node> children;
  Modifiers modifiers;

  // Stacks, flow, first-that-fits.
  Alignment alignment = Alignment::center;
  std::optional<double> spacing;
  double minLength = 0;                     // spacer
  std::optional<std::string> scrollTarget;  // scroll: an identity to show; "bottom" for the end
  std::vector<TextRun> runs;                // text
  std::string symbol;                       // image of a symbol
  double scale = 1;                         // image of a picture (children[0])
  double pixelScale = 1;                    // picture: the pixel density it was drawn at (not its size)
  Shape shape;
  ShapePaint paint;
  Color color;                   // colour fill
  LinearGradient gradient;       // gradient
  std::function<void()> action;  // button
  bool isOn = false;             // toggle
  ToggleStyle toggleStyle = ToggleStyle::switchStyle;
  std::function<void(bool)> onToggle;
  std::string selection;          // picker and sidebar: the selected tag
  std::vector<std::string> tags;  // picker: one per child (its label)
  PickerStyle pickerStyle = PickerStyle::segmented;
  std::function<void(const std::string&)> onSelect;
  std::string prompt;               // field; menu and dialog title
  std::optional<std::string> text;  // field and editor; none keeps it in the view's state
  std::function<void(const std::string&)> onEdit;
  ContentType contentType = ContentType::none;
  std::shared_ptr<HostedTextView> hosted;
  std::vector<SidebarSection> sections;
  bool presented = false;  // sheet (children[1] is the content) and dialog
  std::vector<DialogAction> dialogActions;
  std::string message;
  std::function<void()> onDismiss;
  AnimationSchedule schedule;  // timeline
  std::function<Node(double secondsSinceReferenceDate)> timelineBody;
  std::function<Node(BuildContext&)> dynamicBody;

  // Modifiers, for chaining on a value being built.
  Node padding(double all) &&;
  Node padding(EdgeInsets insets) &&;
  Node frame(std::optional<double> width, std::optional<double> height, Alignment alignment = Alignment::center) &&;
  Node flexibleFrame(Modifiers::Frame frame) &&;
  Node fixedSize(bool horizontal = true, bool vertical = true) &&;
  Node layoutPriority(double priority) &&;
  Node background(Node node, Alignment alignment = Alignment::center) &&;
  Node overlay(Node node, Alignment alignment = Alignment::center) &&;
  Node clipShape(Shape shape) &&;
  Node mask(Node node) &&;
  Node shadow(Color color, double radius, double x = 0, double y = 0) &&;
  Node opacity(double opacity) &&;
  Node foreground(Foreground foreground) &&;
  Node font(Font font) &&;
  Node tracking(double tracking) &&;
  Node lineSpacing(double spacing) &&;
  Node lineLimit(int lines) &&;
  Node truncation(Truncation truncation) &&;
  Node multilineAlignment(TextAlignment alignment) &&;
  Node monospacedDigits() &&;
  Node textSelection(bool enabled) &&;
  Node tint(Color color) &&;
  Node controlSize(ControlSize size) &&;
  Node buttonStyle(ButtonStyleKind style) &&;
  Node buttonStyle(CustomButtonStyle style) &&;
  Node buttonRole(ButtonRole role) &&;
  Node textFieldStyle(TextFieldStyle style) &&;
  Node disabled(bool disabled) &&;
  Node contentShape(Shape shape) &&;
  Node keyboardShortcut(KeyboardShortcut shortcut) &&;
  Node id(std::string id) &&;
  Node onAppear(std::function<void()> handler) &&;
  Node onDisappear(std::function<void()> handler) &&;
  Node onHover(std::function<void(bool)> handler) &&;
  Node onSubmit(std::function<void()> handler) &&;
  Node focused(bool isFocused, std::function<void(bool)> set) &&;
  Node preferredColorScheme(ColorScheme scheme) &&;
  Node environment(std::string key, std::any value) &&;
  Node accessibilityIdentifier(std::string identifier) &&;
  Node accessibilityLabel(std::string label) &&;
  Node accessibilityValue(std::string value) &&;
  Node accessibilityHint(std::string hint) &&;
  Node accessibilityTraits(std::vector<AccessibilityTrait> traits) &&;
  Node accessibilityChildren(AccessibilityChildren children) &&;
  Node accessibilityHidden(bool hidden = true) &&;

  template <typename T>
  Node onChange(T value, std::function<void(const T& oldValue, const T& newValue)> handler, bool initial = false) && {
    modifiers.onChange.push_back(ChangeHandler{
        std::any(std::move(value)),
        [](const std::any& a, const std::any& b) { return std::any_cast<const T&>(a) == std::any_cast<const T&>(b); },
        [handler = std::move(handler)](const std::any& a, const std::any& b) {
          handler(std::any_cast<const T&>(a), std::any_cast<const T&>(b));
        },
        initial});
    return std::move(*this);
  }
};

// The node kinds.
Node vstack(std::vector<Node> children, Alignment alignment = Alignment::center, std::optional<double> spacing = {});
Node hstack(std::vector<Node> children, Alignment alignment = Alignment::center, std::optional<double> spacing = {});
Node zstack(std::vector<Node> children, Alignment alignment = Alignment::center);
Node spacer(double minLength = 0);
Node divider();
Node flow(double spacing, std::vector<Node> children);
Node scrollView(std::vector<Node> children, std::optional<std::string> scrollTarget = {});
Node firstThatFits(std::vector<Node> alternatives);
Node text(std::string text);
Node text(std::vector<TextRun> runs);
Node symbolImage(std::string name);
Node picture(Node content, double scale);
// A picture drawn once at a pixel density, shown at its natural size.
Node renderedPicture(Node content, double pixelScale);
Node shape(Shape shape, ShapePaint paint = {});
Node colorFill(Color color);
Node gradient(LinearGradient gradient);
Node spinner();
Node button(Node label, std::function<void()> action);
Node button(std::string label, std::function<void()> action);
Node toggle(Node label, bool isOn, std::function<void(bool)> set, ToggleStyle style = ToggleStyle::switchStyle);
// Options are pairs of tag and label.
Node picker(Node label, std::string selection, std::vector<std::pair<std::string, Node>> options,
            std::function<void(const std::string&)> set, PickerStyle style = PickerStyle::segmented);
Node menu(Node label, std::vector<Node> entries);
Node textField(std::string prompt, std::optional<std::string> text = {},
               std::function<void(const std::string&)> onEdit = {}, ContentType contentType = ContentType::none);
Node textEditor(std::optional<std::string> text = {}, std::function<void(const std::string&)> onEdit = {});
Node hostedTextView(std::shared_ptr<HostedTextView> view);
Node sidebarList(std::vector<SidebarSection> sections, std::string selection,
                 std::function<void(const std::string&)> select);
// Shows `content` over `base` while it is there; an item's identity goes in
// the content's `id` so that a new item starts afresh.
Node sheet(Node base, std::optional<Node> content, std::function<void()> onDismiss);
Node confirmationDialog(Node base, std::string title, bool presented, std::vector<DialogAction> actions,
                        std::string message, std::function<void()> onDismiss);
// Content drawn afresh on the schedule, each time for the wall-clock date:
// seconds since the reference date, 1 January 2001 at midnight UTC.
Node timeline(AnimationSchedule schedule, std::function<Node(double secondsSinceReferenceDate)> body);
// A node built during the render, with the view's state and environment.
Node dynamic(std::function<Node(BuildContext&)> body);

Shape roundedRectangle(double radius, CornerStyle style = CornerStyle::continuous);
Shape capsule();
Shape circle();

}  // namespace VelunorPlatform::Views
