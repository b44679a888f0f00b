#include "VelunorPlatform/Views/Render/html_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdint>
#include <fmt/format.h>
#include <numbers>
#include <set>

#include "VelunorPlatform/Fonts/font_manager.hpp"
#include "VelunorPlatform/Symbols/system_symbols.hpp"
#include "VelunorPlatform/Views/Runtime/hosted_text_view.hpp"
#include "VelunorPlatform/Views/Runtime/accessibility_tree.hpp"
#include "VelunorPlatform/Views/Measure/layout.hpp"
#include "control_look.hpp"
#include "css_values.hpp"
#include "shape_markup.hpp"

namespace VelunorPlatform::Views {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

bool allowedInXml(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The byte offset in a UTF-8 text of a position counted in UTF-16 units;
// the text's end for a position past it.
std::size_t byteOffset(const std::string& text, std::size_t units) {
  std::size_t at = 0;
  std::size_t counted = 0;
  while (at < text.size() && counted < units) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t width = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 1;
    counted += width == 4 ? 2 : 1;
    at = std::min(text.size(), at + width);
  }
  return at;
}

std::string roleOf(const std::vector<AccessibilityNode>& nodes, const std::string& identity,
                   const AccessibilityNode*& out) {
  for (const AccessibilityNode& node : nodes) {
    if (node.identity == identity) {
      out = &node;
      return node.role;
    }
    if (auto found = roleOf(node.children, identity, out); !found.empty()) return found;
  }
  return {};
}

class PageWriter {
 public:
  PageWriter(const ViewWindow& window, const PageOptions& options)
      : window_(window),
        options_(options),
        metrics_(options.metrics != nullptr ? *options.metrics : pageTextMetrics()),
        tree_(accessibilityTree(window.root())) {}

  std::string page() {
    std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\"><head><meta charset=\"UTF-8\"/><title>" +
        escapeXml(window_.name()) + "</title><style>" + escapeXml(styles()) + "</style><script>" + script() +
        "</script></head>";
    out_ = fmt::format("<body><div class=\"window\" style=\"width:{}px;height:{}px\">",
                       number(options_.contentSize.width), number(options_.contentSize.height));
    const LayoutNode laid = layOut(window_.root(), options_.contentSize, metrics_);
    draw(laid, {0, 0});
    out_ += "</div></body></html>\n";
    return head + out_;
  }

 private:
  std::string styles() const {
    std::string css;
    for (const RegisteredFont& font : options_.fonts) {
      css += "@font-face{font-family:" + cssString(font.family) + ";src:url(" + cssString(font.url) + ");}";
    }
    // Every box sits where the layout put it; nothing flows.
    css +=
        "body{margin:0;font-family:sans-serif;font-size:13px;line-height:1.2;color:rgba(0,0,0,0.85);background:#ececec}"
        ".window{position:relative;overflow:hidden;user-select:none}"
        ".b{position:absolute;box-sizing:border-box;margin:0}.line{position:absolute;white-space:pre}"
        ".divider{background:rgba(0,0,0,0.1)}.scroll{overflow-y:auto;overflow-x:hidden}"
        ".modal{background:rgba(0,0,0,0.2)}.card{background:#fff;border-radius:10px}"
        "button.b,input.b,select.b,textarea.b{font:inherit;color:inherit}"
        ".switch{appearance:none;border-radius:8px;background:rgba(0,0,0,0.15)}"
        ".switch:checked{background:var(--tint,#0a64d8)}.switch::after{content:\"\";position:absolute;"
        "top:2px;left:2px;width:11px;height:11px;border-radius:50%;background:#fff}.switch:checked::after{left:13px}"
        "[hidden]{display:none!important}";
    return css;
  }

  static std::string script() {
    // Written so that it needs no escaping as XML character data. A scroll
    // view shows its target the least scroll away, or its end.
    return "window.velunorPage={errors:[],identifiers:[]};"
           "window.addEventListener('error',function(e){window.velunorPage.errors.push(String(e.message||"
           "(e.target&amp;&amp;e.target.src)||'load error'))},true);"
           "document.addEventListener('DOMContentLoaded',function(){var n=document.querySelectorAll('[data-id]');"
           "for(var i=0;i&lt;n.length;i++){window.velunorPage.identifiers.push(n[i].getAttribute('data-id'))}"
           "document.querySelectorAll('[data-scroll=bottom]').forEach(function(s){s.scrollTop=s.scrollHeight});"
           "document.querySelectorAll('[data-scroll-target]').forEach(function(t){var s=t.closest('.scroll');"
           "var b=t.getBoundingClientRect().bottom-s.getBoundingClientRect().top-s.clientHeight;if(b>0)s.scrollTop=b})});";
  }

  static std::string place(const Rect& box, Point origin) {
    return fmt::format("left:{}px;top:{}px;width:{}px;height:{}px;", number(box.x - origin.x), number(box.y - origin.y),
                       number(box.width), number(box.height));
  }

  // The attributes that say what an element is: its identifier, role and
  // accessibility properties.
  std::string attributes(const Element& element) {
    const Modifiers& m = element.node.modifiers;
    std::string out;
    if (m.accessibilityIdentifier) out += " data-id=\"" + escapeXml(*m.accessibilityIdentifier) + "\"";
    const AccessibilityNode* node = nullptr;
    std::string role = roleOf(tree_, element.identity, node);
    if (node != nullptr) {
      if (std::ranges::find(node->traits, AccessibilityTrait::header) != node->traits.end()) role = "heading";
      if (!role.empty() && role != "text") out += " role=\"" + escapeXml(role) + "\"";
      if (!node->label.empty()) out += " aria-label=\"" + escapeXml(node->label) + "\"";
      if (!node->value.empty()) out += " aria-valuetext=\"" + escapeXml(node->value) + "\"";
      if (!node->hint.empty()) out += " aria-description=\"" + escapeXml(node->hint) + "\"";
      for (AccessibilityTrait trait : node->traits) {
        if (trait == AccessibilityTrait::selected) out += " aria-selected=\"true\"";
        if (trait == AccessibilityTrait::modal) out += " aria-modal=\"true\"";
      }
    }
    if (m.accessibilityHidden) out += " aria-hidden=\"true\"";
    if (!element.environment.enabled) out += " aria-disabled=\"true\"";
    if (scrollTargets_.contains(element.identity)) out += " data-scroll-target=\"true\"";
    return out;
  }

  // What the element's box passes on to what it holds (typography and
  // colour), and how the whole box is drawn (opacity, shadow, clip, mask).
  static std::string modifierStyle(const Element& element) {
    const Modifiers& m = element.node.modifiers;
    std::string css;
    if (m.opacity) css += "opacity:" + number(*m.opacity) + ";";
    if (m.foreground) css += "color:" + cssForeground(*m.foreground) + ";";
    if (m.font) {
      css += "font-size:" + number(m.font->size) + "px;";
      css += fmt::format("font-weight:{};", weightNumber(m.font->weight));
      if (m.font->monospaced) css += "font-family:monospace;";
      if (!m.font->family.empty()) css += "font-family:" + cssString(m.font->family) + ",sans-serif;";
    }
    if (m.tracking) css += "letter-spacing:" + number(*m.tracking) + "px;";
    if (m.monospacedDigits) css += "font-variant-numeric:tabular-nums;";
    if (m.textSelection) css += "user-select:text;";
    if (m.shadow) {
      css += fmt::format("filter:drop-shadow({}px {}px {}px {});", number(m.shadow->x), number(m.shadow->y),
                         number(m.shadow->radius), cssColor(m.shadow->color));
    }
    if (m.clipShape) css += "overflow:hidden;border-radius:" + radius(*m.clipShape) + ";";
    if (m.mask) css += mask(*m.mask);
    if (m.tint) css += "--tint:" + cssColor(*m.tint) + ";accent-color:" + cssColor(*m.tint) + ";";
    return css;
  }

  // A mask lets through what its alpha lets through: a gradient or a colour
  // as a mask image, a shape as a clip. A mask of any other content is not
  // drawn (the content shows unmasked).
  static std::string mask(const Node& node) {
    switch (node.kind) {
      case NodeKind::gradient: {
        const std::string image = cssGradient(node.gradient);
        return "-webkit-mask-image:" + image + ";mask-image:" + image + ";";
      }
      case NodeKind::colorFill: {
        const std::string image = "linear-gradient(" + cssColor(node.color) + "," + cssColor(node.color) + ")";
        return "-webkit-mask-image:" + image + ";mask-image:" + image + ";";
      }
      case NodeKind::shape:
        return "overflow:hidden;border-radius:" + radius(node.shape) + ";";
      default:
        return "";
    }
  }

  static std::string radius(const Shape& shape) {
    switch (shape.kind) {
      case Shape::Kind::roundedRectangle:
        if (shape.radii) {
          const auto& r = *shape.radii;
          return fmt::format("{}px {}px {}px {}px", number(r[0]), number(r[1]), number(r[2]), number(r[3]));
        }
        return number(shape.cornerRadius) + "px";  // continuous corners draw circular
      case Shape::Kind::capsule:
        return "9999px";
      case Shape::Kind::circle:
      case Shape::Kind::ellipse:
        return "50%";
      default:
        return "0";
    }
  }

  // Controls in the small size draw a size smaller; disabled ones dimmed.
  static std::string controlLook(const Element& element) {
    std::string css;
    if (element.environment.controlSize == ControlSize::small) css += "font-size:11px;";
    if (!element.environment.enabled) css += "opacity:0.5;";
    return css;
  }

  // A hosted text view draws its own insets, its leading exclusion strip
  // and, without a background, nothing behind its text.
  static std::string hostedLook(const Node& node) {
    if (node.kind != NodeKind::hostedText || !node.hosted) return {};
    const HostedTextView& view = *node.hosted;
    double strip = 0;
    for (const auto& path : view.textContainer.exclusionPaths) {
      if (path.x <= 0) strip = std::max(strip, path.x + path.width);
    }
    const double side = view.textContainerInset.width + view.textContainer.lineFragmentPadding;
    const double top = view.textContainerInset.height;
    std::string css = "resize:none;padding:" + number(top) + "px " + number(side) + "px " + number(top) + "px " +
                      number(side + strip) + "px;";
    if (!view.drawsBackground) css += "background:transparent;border:none;outline:none;";
    if (view.font) css += "font-size:" + number(view.font->size) + "px;";
    if (view.defaultParagraphStyle.lineSpacing > 0 && view.font) {
      css += "line-height:" + number(view.font->size * 1.2 + view.defaultParagraphStyle.lineSpacing) + "px;";
    }
    return css;
  }

  void markScrollTarget(const Element& element, const std::string& id) {
    const std::string suffix = "/#" + id;
    if (element.identity.ends_with(suffix)) {
      scrollTargets_.insert(element.identity);
      return;
    }
    for (const Element& child : element.children) markScrollTarget(child, id);
  }

  // Elements the layout did not place (a menu's entries, the alternatives
  // not chosen, a pop-up's options) are in the page but not shown, so that
  // what they carry can still be found.
  void unplaced(const Element& element) {
    out_ += "<div hidden=\"hidden\"" + attributes(element) + ">";
    if (element.node.kind == NodeKind::text) {
      for (const TextRun& run : element.node.runs) out_ += escapeXml(run.text);
    }
    for (const Element& child : element.children) unplaced(child);
    out_ += "</div>";
  }

  // A box at a laid-out frame, relative to `origin` (the window point its
  // containing box starts at): its background, body and overlay.
  void draw(const LayoutNode& node, Point origin) {
    const Element& element = *node.element;
    const std::string look =
        (isControl(element.node.kind) ? controlLook(element) : std::string{}) + modifierStyle(element);
    // A text broken into lines keeps its whole characters on its box too.
    std::string whole;
    const bool broken = node.lines.size() > 1 || (node.lines.size() == 1 && node.lines.front().pieces.size() > 1);
    if (broken) {
      // Line breaks as references: an attribute's own would read as spaces.
      whole = " data-text=\"";
      for (const char c : escapeXml(shownText(element))) whole += c == '\n' ? std::string("&#10;") : std::string(1, c);
      whole += "\"";
    }
    out_ += "<div class=\"b\" style=\"" + escapeXml(place(node.frame, origin) + look) + "\"" + attributes(element) +
            whole + ">";
    const Point frame{node.frame.x, node.frame.y};
    if (node.background) draw(*node.background, frame);
    body(node, frame);
    if (node.overlay) draw(*node.overlay, frame);
    std::set<const Element*> placed;
    for (const LayoutNode& child : node.children) placed.insert(child.element);
    for (const Element& child : element.children) {
      if (!placed.contains(&child) &&
          !(element.node.kind == NodeKind::picker && element.node.pickerStyle == PickerStyle::popUp &&
            &child != &element.children.front())) {
        unplaced(child);
      }
    }
    out_ += "</div>";
  }

  static bool isControl(NodeKind kind) {
    return kind == NodeKind::button || kind == NodeKind::toggle || kind == NodeKind::picker || kind == NodeKind::menu ||
           kind == NodeKind::textField || kind == NodeKind::textEditor || kind == NodeKind::hostedText;
  }

  void children(const LayoutNode& node, Point frame, std::size_t skip = static_cast<std::size_t>(-1)) {
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      if (i != skip) draw(node.children[i], frame);
    }
  }

  // The body's own look in the content box: `tag` with `css`, closed by the caller.
  std::string box(const LayoutNode& node, Point frame, const Rect& at, const std::string& tag,
                  const std::string& classes, const std::string& css, const std::string& extra = "") {
    out_ += "<" + tag + " class=\"b" + (classes.empty() ? "" : " " + classes) + "\" style=\"" +
            escapeXml(place(at, frame) + css) + "\"" + extra + ">";
    (void)node;
    return "</" + tag + ">";
  }

  // What the box draws in its content box, by what it is.
  void body(const LayoutNode& node, Point frame) {
    const Node& n = node.element->node;
    switch (n.kind) {
      case NodeKind::scroll:
        scroll(node, frame);
        break;
      case NodeKind::divider:
        out_ += box(node, frame, node.content, "div", "divider", "");
        break;
      case NodeKind::text:
        text(node, frame);
        break;
      case NodeKind::image:
        image(node, frame);
        break;
      case NodeKind::shape: {
        const std::string close = box(node, frame, node.content, "div", "", "");
        out_ += shapeMarkup(n, gradients_);
        out_ += close;
        break;
      }
      case NodeKind::colorFill:
        out_ += box(node, frame, node.content, "div", "", "background:" + cssColor(n.color) + ";");
        break;
      case NodeKind::gradient:
        out_ += box(node, frame, node.content, "div", "", "background:" + cssGradient(n.gradient) + ";");
        break;
      case NodeKind::spinner:
        spinner(node, frame);
        break;
      case NodeKind::button:
        button(node, frame);
        break;
      case NodeKind::toggle:
        toggle(node, frame);
        break;
      case NodeKind::picker:
        if (n.pickerStyle == PickerStyle::popUp) {
          popUp(node, frame);
        } else {
          segments(node, frame);
        }
        break;
      case NodeKind::textField:
        textField(node, frame);
        break;
      case NodeKind::textEditor:
      case NodeKind::hostedText:
        textArea(node, frame);
        break;
      case NodeKind::sidebarList:
        sidebar(node, frame);
        break;
      case NodeKind::sheet:
      case NodeKind::confirmationDialog:
        modal(node, frame);
        break;
      default:
        children(node, frame);
        break;
    }
  }

  // The attribute that disables an element's control, when it is disabled.
  static std::string disabledAttribute(const Element& element) {
    return element.environment.enabled ? "" : " disabled=\"disabled\"";
  }

  // A scroll view: what it scrolls to marked for the page's script, its
  // children inside its content box.
  void scroll(const LayoutNode& node, Point frame) {
    const Element& element = *node.element;
    const Node& n = element.node;
    std::string extra;
    if (n.scrollTarget && *n.scrollTarget == "bottom") {
      extra = " data-scroll=\"bottom\"";
    } else if (n.scrollTarget) {
      for (const Element& child : element.children) markScrollTarget(child, *n.scrollTarget);
    }
    const std::string close = box(node, frame, node.content, "div", "scroll", "", extra);
    children(node, {node.content.x, node.content.y});
    out_ += close;
  }

  // An image: a named symbol, or its laid-out content at its scale.
  void image(const LayoutNode& node, Point frame) {
    const Node& n = node.element->node;
    if (!n.symbol.empty()) {
      const std::string close = box(node, frame, node.content, "div", "", "");
      symbol(n.symbol, "100%");
      out_ += close;
    } else if (!node.children.empty()) {
      const std::string close = box(node, frame, node.content, "div", "",
                                    "transform:scale(" + number(n.scale) + ");transform-origin:top left;");
      draw(node.children.front(), {node.content.x, node.content.y});
      out_ += close;
    }
  }

  // A spinner, drawn as of the window's last frame: one turn a second.
  void spinner(const LayoutNode& node, Point frame) {
    const double turn = static_cast<double>(window_.frameNanoseconds() % 1'000'000'000) / 1e9 * 360;
    const std::string close = box(node, frame, node.content, "div", "", "");
    out_ +=
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\" width=\"100%\" height=\"100%\"><g transform=\"rotate(" +
        number(turn) +
        " 8 8)\"><circle cx=\"8\" cy=\"8\" r=\"6\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" "
        "stroke-dasharray=\"28 10\"/></g></svg>" +
        close;
  }

  // A button in its style's look, its label inside it.
  void button(const LayoutNode& node, Point frame) {
    const Element& element = *node.element;
    const ButtonStyleKind style = element.node.modifiers.buttonStyle;
    std::string look;
    switch (style) {
      case ButtonStyleKind::automatic:
      case ButtonStyleKind::bordered:
        look = "border:1px solid #bbb;border-radius:6px;background:#fff;";
        break;
      case ButtonStyleKind::borderedProminent:
        look = "background:var(--tint,#0a64d8);color:#fff;border:none;border-radius:6px;";
        break;
      case ButtonStyleKind::plain:
      case ButtonStyleKind::custom:
        look = "border:none;background:none;";
        break;
    }
    // A custom style draws its own disabled look.
    const bool custom = style == ButtonStyleKind::custom && element.children.size() > 1;
    if (custom && !element.environment.enabled) look += "opacity:1;";
    const std::string close = box(node, frame, node.content, "button", "", look + "padding:0;text-align:inherit;",
                                  " type=\"button\"" + disabledAttribute(element));
    children(node, {node.content.x, node.content.y});
    out_ += close;
  }

  // A toggle: a checkbox, or a switch, beside its label.
  void toggle(const LayoutNode& node, Point frame) {
    const Node& n = node.element->node;
    box(node, frame, node.control, "input", n.toggleStyle == ToggleStyle::switchStyle ? "switch" : "", "",
        std::string(" type=\"checkbox\"") + (n.isOn ? " checked=\"checked\"" : "") + disabledAttribute(*node.element));
    out_.back() = '/';
    out_ += ">";
    children(node, frame);
  }

  // A pop-up picker: a select of its options, each shown by its label.
  void popUp(const LayoutNode& node, Point frame) {
    const Element& element = *node.element;
    const Node& n = element.node;
    const std::string close = box(node, frame, node.control, "select", "", "", disabledAttribute(element));
    for (std::size_t i = 0; i < n.tags.size(); ++i) {
      out_ += "<option value=\"" + escapeXml(n.tags[i]) + "\"" +
              (n.tags[i] == n.selection ? " selected=\"selected\"" : "") + ">" +
              escapeXml(i + 1 < element.children.size() ? shownText(element.children[i + 1]) : n.tags[i]) + "</option>";
    }
    out_ += close;
    children(node, frame);
  }

  // A segmented picker: its frame, a segment behind each option, the
  // chosen one lit.
  void segments(const LayoutNode& node, Point frame) {
    const Node& n = node.element->node;
    out_ += box(node, frame, node.control, "div", "", "border:1px solid #bbb;border-radius:6px;");
    for (std::size_t i = 1; i < node.children.size(); ++i) {
      const Rect& option = node.children[i].frame;
      const bool selected = i - 1 < n.tags.size() && n.tags[i - 1] == n.selection;
      const Rect segment{option.x - ControlLook::segmentInset, node.control.y + 1,
                         option.width + 2 * ControlLook::segmentInset, node.control.height - 2};
      out_ += box(node, frame, segment, "div", "", selected ? "background:#fff;border-radius:5px;" : "",
                  std::string(" aria-selected=\"") + (selected ? "true" : "false") + "\"");
    }
    children(node, frame);
  }

  // A text field: an input of its content's type, holding the field's text.
  void textField(const LayoutNode& node, Point frame) {
    static constexpr const char* kinds[] = {" type=\"text\"", " type=\"email\"",
                                            " type=\"text\" autocomplete=\"one-time-code\"",
                                            " type=\"text\" autocomplete=\"username\"", " type=\"password\""};
    const Element& element = *node.element;
    const Node& n = element.node;
    const bool plain = n.modifiers.textFieldStyle == TextFieldStyle::plain;
    box(node, frame, node.content, "input", "",
        plain ? "border:none;background:transparent;outline:none;padding:0;" : "",
        std::string(kinds[static_cast<int>(n.contentType)]) + " value=\"" + escapeXml(window_.fieldText(element)) +
            "\" placeholder=\"" + escapeXml(n.prompt) + "\"" + disabledAttribute(element));
    out_.back() = '/';
    out_ += ">";
  }

  // A text editor or hosted text view: a text area holding the field's
  // text.
  void textArea(const LayoutNode& node, Point frame) {
    const Element& element = *node.element;
    const Node& n = element.node;
    // A text area cannot draw behind its text: a view with temporary
    // backgrounds is drawn as an editable box of runs instead.
    const LayoutManager* layout = n.hosted ? n.hosted->layoutManager() : nullptr;
    if (layout != nullptr && !layout->temporaryBackgrounds().empty()) {
      backgroundRuns(node, frame, *layout);
      return;
    }
    const std::string close = box(node, frame, node.content, "textarea", "", hostedLook(n), disabledAttribute(element));
    out_ += escapeXml(window_.fieldText(element)) + close;
  }

  // A hosted text view with temporary backgrounds: an editable box of its
  // text, each run with a background in a span of that colour.
  void backgroundRuns(const LayoutNode& node, Point frame, const LayoutManager& layout) {
    const Node& n = node.element->node;
    const std::string close =
        box(node, frame, node.content, "div", "", "white-space:pre-wrap;overflow:auto;" + hostedLook(n),
            std::string(" contenteditable=\"") + (node.element->environment.enabled ? "true" : "false") + "\"");
    const std::string& shown = n.hosted->string();
    std::size_t from = 0;
    for (const auto& run : layout.temporaryBackgrounds()) {
      const std::size_t start = std::max(from, byteOffset(shown, run.range.location));
      const std::size_t end = std::max(start, byteOffset(shown, run.range.location + run.range.length));
      out_ += escapeXml(shown.substr(from, start - from)) + "<span style=\"background:" + cssColor(run.colour) + "\">" +
              escapeXml(shown.substr(start, end - start)) + "</span>";
      from = end;
    }
    out_ += escapeXml(shown.substr(from)) + close;
  }

  // A sidebar list: each section's title over its items, the selected one
  // lit, each with its symbol, label and badge.
  void sidebar(const LayoutNode& node, Point frame) {
    const Node& n = node.element->node;
    const std::string close = box(node, frame, node.content, "nav", "", "display:flex;flex-direction:column;gap:2px;");
    for (const SidebarSection& section : n.sections) {
      if (!section.title.empty()) {
        out_ += "<div style=\"font-weight:600;color:rgba(0,0,0,0.5)\">" + escapeXml(section.title) + "</div>";
      }
      for (const SidebarItem& item : section.items) {
        const bool selected = item.tag == n.selection;
        out_ += std::string("<div style=\"display:flex;gap:6px;padding:3px 6px;border-radius:5px;align-items:center;") +
                (selected ? "background:rgba(0,0,0,0.1);" : "") + "\" role=\"option\" aria-selected=\"" +
                (selected ? "true" : "false") + "\">";
        symbol(item.symbol, "14px");
        out_ += "<span>" + escapeXml(item.label) + "</span>";
        if (item.badge) out_ += "<span style=\"flex:1\"></span><span>" + escapeXml(*item.badge) + "</span>";
        out_ += "</div>";
      }
    }
    out_ += close;
  }

  // A sheet or confirmation dialog: what it covers, then a dimming layer
  // and a card under its modal content.
  void modal(const LayoutNode& node, Point frame) {
    children(node, frame, node.modalChild);
    if (node.modalChild >= node.children.size()) return;
    const LayoutNode& dialog = node.children[node.modalChild];
    out_ += box(node, frame, node.content, "div", "modal", "");
    const Rect card{dialog.frame.x - ControlLook::modalInset, dialog.frame.y - ControlLook::modalInset,
                    dialog.frame.width + 2 * ControlLook::modalInset,
                    dialog.frame.height + 2 * ControlLook::modalInset};
    out_ += box(node, frame, card, "div", "card", "");
    draw(dialog, frame);
  }

  // The characters an element's texts show, in order.
  static std::string shownText(const Element& element) {
    std::string out;
    for (const TextRun& run : element.node.runs) out += run.text;
    for (const Element& child : element.children) out += shownText(child);
    return out;
  }

  // A text's lines as the layout broke them, each piece where it starts.
  void text(const LayoutNode& node, Point frame) {
    const Node& n = node.element->node;
    // Runs broken over lines are in the page whole as well, unshown.
    if (n.runs.size() > 1 && node.lines.size() > 1) {
      out_ += "<div hidden=\"hidden\">";
      for (const TextRun& run : n.runs) out_ += "<span>" + escapeXml(run.text) + "</span>";
      out_ += "</div>";
    }
    for (const TextLine& line : node.lines) {
      const Rect box{node.content.x + line.x, node.content.y + line.y, line.width, line.height};
      out_ += "<div class=\"line\" style=\"" + place(box, frame) + "line-height:" + number(line.height) + "px\">";
      for (const TextPiece& piece : line.pieces) {
        const TextRun& run = n.runs[piece.run];
        if (run.picture) {
          const Element picture = detachedElement(*run.picture, node.element->environment);
          const LayoutNode laid = layOut(picture, {INFINITY, INFINITY}, metrics_);
          const Size size{laid.frame.width, laid.frame.height};
          const Rect at{piece.x, line.height - size.height - run.baselineOffset, size.width, size.height};
          out_ += "<div class=\"b\" aria-hidden=\"true\" style=\"" + place(at, {}) + "\">";
          LayoutNode moved = laid;
          draw(moved, {laid.frame.x, laid.frame.y});
          out_ += "</div>";
          continue;
        }
        if (!run.symbol.empty()) {
          const Rect at{piece.x, (line.height - node.fontSize * 1.2) - run.baselineOffset, node.fontSize * 1.2,
                        node.fontSize * 1.2};
          out_ += "<div class=\"b\" style=\"" + place(at, {}) + "\">";
          symbol(run.symbol, "100%");
          out_ += "</div>";
          continue;
        }
        std::string style = "left:" + number(piece.x) + "px;";
        if (run.color) style += "color:" + cssColor(*run.color) + ";";
        if (run.weight) style += fmt::format("font-weight:{};", weightNumber(*run.weight));
        out_ += "<span class=\"line\" style=\"" + style + "\">" + escapeXml(piece.text) + "</span>";
      }
      out_ += "</div>";
    }
  }

  // A named symbol in a square box of that side; an unknown name (or a page
  // without symbols) draws nothing.
  void symbol(const std::string& name, const std::string& side) {
    if (options_.symbols == nullptr) return;
    const auto svg = options_.symbols->svg(name);
    if (!svg) return;
    out_ += "<span style=\"display:inline-block;width:" + side + ";height:" + side + "\">" + *svg + "</span>";
  }

  const ViewWindow& window_;
  const PageOptions& options_;
  const TextMetrics& metrics_;
  std::vector<AccessibilityNode> tree_;
  std::set<std::string> scrollTargets_;
  int gradients_ = 0;
  std::string out_;
};

}  // namespace

std::string escapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    std::uint32_t c = 0;
    bool valid = length != 0 && i + length <= text.size();
    if (valid) {
      c = length == 1 ? lead : lead & (0x7Fu >> length);
      for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) valid = false;
        c = (c << 6) | (next & 0x3Fu);
      }
      static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
      valid = valid && c >= smallest[length] && allowedInXml(c);
    }
    if (!valid) {
      out += replacement;
      i += length == 0 ? 1 : std::min(length, text.size() - i);
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

std::vector<RegisteredFont> pageFonts(const FontManager& fonts) {
  std::vector<RegisteredFont> out;
  for (const RegisteredFontFile& file : fonts.registeredFiles()) {
    // A file URL of the absolute path, every byte outside the unreserved
    // set and the slash written as a percent escape.
    std::string url = "file://";
    for (const char c : std::filesystem::absolute(file.file).string()) {
      const auto byte = static_cast<unsigned char>(c);
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (plain || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
        url += c;
      } else {
        url += fmt::format("%{:02X}", byte);
      }
    }
    for (const std::string& face : file.faces) out.push_back(RegisteredFont{face, url});
  }
  return out;
}

std::string renderPage(const ViewWindow& window, const PageOptions& options) {
  return PageWriter(window, options).page();
}

}  // namespace VelunorPlatform::Views
