#include "VelunorPlatform/Views/Nodes/node.hpp"

#include <utility>

namespace VelunorPlatform::Views {

// Each modifier sets its part of the value and hands the value on.
#define VELUNOR_MODIFIER(name, parameters, ...) \
  Node Node::name parameters&& {                \
    __VA_ARGS__;                                \
    return std::move(*this);                    \
  }

VELUNOR_MODIFIER(padding, (double all), modifiers.padding = EdgeInsets{all, all, all, all})
VELUNOR_MODIFIER(padding, (EdgeInsets insets), modifiers.padding = insets)
VELUNOR_MODIFIER(frame, (std::optional<double> width, std::optional<double> height, Alignment alignment),
                 (modifiers.frame = Modifiers::Frame{}, modifiers.frame->width = width,
                  modifiers.frame->height = height, modifiers.frame->alignment = alignment))
VELUNOR_MODIFIER(flexibleFrame, (Modifiers::Frame frame), modifiers.frame = frame)
VELUNOR_MODIFIER(fixedSize, (bool horizontal, bool vertical),
                 (modifiers.fixedHorizontal = horizontal, modifiers.fixedVertical = vertical))
VELUNOR_MODIFIER(layoutPriority, (double priority), modifiers.layoutPriority = priority)
VELUNOR_MODIFIER(background, (Node node, Alignment alignment),
                 (modifiers.background = std::make_shared<const Node>(std::move(node)),
                  modifiers.backgroundAlignment = alignment))
VELUNOR_MODIFIER(overlay, (Node node, Alignment alignment),
                 (modifiers.overlay = std::make_shared<const Node>(std::move(node)),
                  modifiers.overlayAlignment = alignment))
VELUNOR_MODIFIER(clipShape, (Shape clip), modifiers.clipShape = std::move(clip))
VELUNOR_MODIFIER(mask, (Node node), modifiers.mask = std::make_shared<const Node>(std::move(node)))
VELUNOR_MODIFIER(shadow, (Color shadowColor, double radius, double x, double y),
                 modifiers.shadow = Modifiers::Shadow{shadowColor, radius, x, y})
VELUNOR_MODIFIER(opacity, (double value), modifiers.opacity = value)
VELUNOR_MODIFIER(foreground, (Foreground value), modifiers.foreground = value)
VELUNOR_MODIFIER(font, (Font value), modifiers.font = std::move(value))
VELUNOR_MODIFIER(tracking, (double value), modifiers.tracking = value)
VELUNOR_MODIFIER(lineSpacing, (double value), modifiers.lineSpacing = value)
VELUNOR_MODIFIER(lineLimit, (int lines), modifiers.lineLimit = lines)
VELUNOR_MODIFIER(truncation, (Truncation value), modifiers.truncation = value)
VELUNOR_MODIFIER(multilineAlignment, (TextAlignment value), modifiers.multilineAlignment = value)
VELUNOR_MODIFIER(monospacedDigits, (), modifiers.monospacedDigits = true)
VELUNOR_MODIFIER(textSelection, (bool enabled), modifiers.textSelection = enabled)
VELUNOR_MODIFIER(tint, (Color value), modifiers.tint = value)
VELUNOR_MODIFIER(controlSize, (ControlSize size), modifiers.controlSize = size)
VELUNOR_MODIFIER(buttonStyle, (ButtonStyleKind style), modifiers.buttonStyle = style)
VELUNOR_MODIFIER(buttonStyle, (CustomButtonStyle style),
                 (modifiers.buttonStyle = ButtonStyleKind::custom, modifiers.customButtonStyle = std::move(style)))
VELUNOR_MODIFIER(buttonRole, (ButtonRole role), modifiers.buttonRole = role)
VELUNOR_MODIFIER(textFieldStyle, (TextFieldStyle style), modifiers.textFieldStyle = style)
VELUNOR_MODIFIER(disabled, (bool value), modifiers.disabled = modifiers.disabled || value)
VELUNOR_MODIFIER(contentShape, (Shape value), modifiers.contentShape = std::move(value))
VELUNOR_MODIFIER(keyboardShortcut, (KeyboardShortcut shortcut), modifiers.keyboardShortcut = std::move(shortcut))
VELUNOR_MODIFIER(id, (std::string value), modifiers.id = std::move(value))
VELUNOR_MODIFIER(onAppear, (std::function<void()> handler), modifiers.onAppear = std::move(handler))
VELUNOR_MODIFIER(onDisappear, (std::function<void()> handler), modifiers.onDisappear = std::move(handler))
VELUNOR_MODIFIER(onHover, (std::function<void(bool)> handler), modifiers.onHover = std::move(handler))
VELUNOR_MODIFIER(onSubmit, (std::function<void()> handler), modifiers.onSubmit = std::move(handler))
VELUNOR_MODIFIER(focused, (bool isFocused, std::function<void(bool)> set),
                 modifiers.focus = FocusBinding{isFocused, std::move(set)})
VELUNOR_MODIFIER(preferredColorScheme, (ColorScheme scheme), modifiers.preferredColorScheme = scheme)
VELUNOR_MODIFIER(environment, (std::string key, std::any value),
                 modifiers.environment[std::move(key)] = std::move(value))
VELUNOR_MODIFIER(accessibilityIdentifier, (std::string value), modifiers.accessibilityIdentifier = std::move(value))
VELUNOR_MODIFIER(accessibilityLabel, (std::string value), modifiers.accessibilityLabel = std::move(value))
VELUNOR_MODIFIER(accessibilityValue, (std::string value), modifiers.accessibilityValue = std::move(value))
VELUNOR_MODIFIER(accessibilityHint, (std::string value), modifiers.accessibilityHint = std::move(value))
VELUNOR_MODIFIER(accessibilityTraits, (std::vector<AccessibilityTrait> traits),
                 modifiers.accessibilityTraits = std::move(traits))
VELUNOR_MODIFIER(accessibilityChildren, (AccessibilityChildren children), modifiers.accessibilityChildren = children)
VELUNOR_MODIFIER(accessibilityHidden, (bool hidden), modifiers.accessibilityHidden = hidden)

#undef VELUNOR_MODIFIER

namespace {

Node make(NodeKind kind, std::vector<Node> children = {}) {
  Node node;
  node.kind = kind;
  node.children = std::move(children);
  return node;
}

}  // namespace

Node vstack(std::vector<Node> children, Alignment alignment, std::optional<double> spacing) {
  Node node = make(NodeKind::vstack, std::move(children));
  node.alignment = alignment;
  node.spacing = spacing;
  return node;
}

Node hstack(std::vector<Node> children, Alignment alignment, std::optional<double> spacing) {
  Node node = make(NodeKind::hstack, std::move(children));
  node.alignment = alignment;
  node.spacing = spacing;
  return node;
}

Node zstack(std::vector<Node> children, Alignment alignment) {
  Node node = make(NodeKind::zstack, std::move(children));
  node.alignment = alignment;
  return node;
}

Node spacer(double minLength) {
  Node node = make(NodeKind::spacer);
  node.minLength = minLength;
  return node;
}

Node divider() { return make(NodeKind::divider); }

Node flow(double spacing, std::vector<Node> children) {
  Node node = make(NodeKind::flow, std::move(children));
  node.spacing = spacing;
  return node;
}

Node scrollView(std::vector<Node> children, std::optional<std::string> scrollTarget) {
  Node node = make(NodeKind::scroll, std::move(children));
  node.scrollTarget = std::move(scrollTarget);
  return node;
}

Node firstThatFits(std::vector<Node> alternatives) { return make(NodeKind::firstThatFits, std::move(alternatives)); }

Node text(std::string value) {
  TextRun run;
  run.text = std::move(value);
  return text(std::vector<TextRun>{std::move(run)});
}

Node text(std::vector<TextRun> runs) {
  Node node = make(NodeKind::text);
  node.runs = std::move(runs);
  return node;
}

Node symbolImage(std::string name) {
  Node node = make(NodeKind::image);
  node.symbol = std::move(name);
  return node;
}

Node picture(Node content, double scale) {
  Node node = make(NodeKind::image);
  node.children.push_back(std::move(content));
  node.scale = scale;
  return node;
}

Node renderedPicture(Node content, double pixelScale) {
  Node node = picture(std::move(content), 1);
  node.pixelScale = pixelScale;
  return node;
}

Node shape(Shape value, ShapePaint paint) {
  Node node = make(NodeKind::shape);
  node.shape = std::move(value);
  node.paint = std::move(paint);
  return node;
}

Node colorFill(Color value) {
  Node node = make(NodeKind::colorFill);
  node.color = value;
  return node;
}

Node gradient(LinearGradient value) {
  Node node = make(NodeKind::gradient);
  node.gradient = std::move(value);
  return node;
}

Node spinner() { return make(NodeKind::spinner); }

Node button(Node label, std::function<void()> action) {
  Node node = make(NodeKind::button);
  node.children.push_back(std::move(label));
  node.action = std::move(action);
  return node;
}

Node button(std::string label, std::function<void()> action) {
  return button(text(std::move(label)), std::move(action));
}

Node toggle(Node label, bool isOn, std::function<void(bool)> set, ToggleStyle style) {
  Node node = make(NodeKind::toggle);
  node.children.push_back(std::move(label));
  node.isOn = isOn;
  node.onToggle = std::move(set);
  node.toggleStyle = style;
  return node;
}

Node picker(Node label, std::string selection, std::vector<std::pair<std::string, Node>> options,
            std::function<void(const std::string&)> set, PickerStyle style) {
  Node node = make(NodeKind::picker);
  node.prompt.clear();
  node.children.push_back(std::move(label));
  for (auto& [tag, option] : options) {
    node.tags.push_back(std::move(tag));
    node.children.push_back(std::move(option));
  }
  node.selection = std::move(selection);
  node.onSelect = std::move(set);
  node.pickerStyle = style;
  return node;
}

Node menu(Node label, std::vector<Node> entries) {
  Node node = make(NodeKind::menu);
  node.children.push_back(std::move(label));
  for (auto& entry : entries) node.children.push_back(std::move(entry));
  return node;
}

Node textField(std::string prompt, std::optional<std::string> value, std::function<void(const std::string&)> onEdit,
               ContentType contentType) {
  Node node = make(NodeKind::textField);
  node.prompt = std::move(prompt);
  node.text = std::move(value);
  node.onEdit = std::move(onEdit);
  node.contentType = contentType;
  return node;
}

Node textEditor(std::optional<std::string> value, std::function<void(const std::string&)> onEdit) {
  Node node = make(NodeKind::textEditor);
  node.text = std::move(value);
  node.onEdit = std::move(onEdit);
  return node;
}

Node hostedTextView(std::shared_ptr<HostedTextView> view) {
  Node node = make(NodeKind::hostedText);
  node.hosted = std::move(view);
  return node;
}

Node sidebarList(std::vector<SidebarSection> sections, std::string selection,
                 std::function<void(const std::string&)> select) {
  Node node = make(NodeKind::sidebarList);
  node.sections = std::move(sections);
  node.selection = std::move(selection);
  node.onSelect = std::move(select);
  return node;
}

Node sheet(Node base, std::optional<Node> content, std::function<void()> onDismiss) {
  Node node = make(NodeKind::sheet);
  node.children.push_back(std::move(base));
  node.presented = content.has_value();
  if (content) node.children.push_back(std::move(*content));
  node.onDismiss = std::move(onDismiss);
  return node;
}

Node confirmationDialog(Node base, std::string title, bool presented, std::vector<DialogAction> actions,
                        std::string message, std::function<void()> onDismiss) {
  Node node = make(NodeKind::confirmationDialog);
  node.children.push_back(std::move(base));
  node.prompt = std::move(title);
  node.presented = presented;
  node.dialogActions = std::move(actions);
  node.message = std::move(message);
  node.onDismiss = std::move(onDismiss);
  return node;
}

Node timeline(AnimationSchedule schedule, std::function<Node(double secondsSinceReferenceDate)> body) {
  Node node = make(NodeKind::timeline);
  node.schedule = schedule;
  node.timelineBody = std::move(body);
  return node;
}

Node dynamic(std::function<Node(BuildContext&)> body) {
  Node node = make(NodeKind::dynamic);
  node.dynamicBody = std::move(body);
  return node;
}

Shape roundedRectangle(double radius, CornerStyle style) {
  Shape value;
  value.kind = Shape::Kind::roundedRectangle;
  value.cornerRadius = radius;
  value.cornerStyle = style;
  return value;
}

Shape capsule() {
  Shape value;
  value.kind = Shape::Kind::capsule;
  return value;
}

Shape circle() {
  Shape value;
  value.kind = Shape::Kind::circle;
  return value;
}

}  // namespace VelunorPlatform::Views
