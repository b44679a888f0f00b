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
#include "stack_axis.hpp"

namespace VelunorPlatform::Views {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

bool allowedInXml(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

std::string number(double value) { return fmt::format("{:.6g}", value); }

// The byte offset in a UTF-8 text of a position counted in UTF-16 units;
// the text's end for a position past it.
std::size_t byteOffset(const std::string& text, std::size_t units) {
  std::size_t at = 0;
  std::size_t counted = 0;
  while (at < text.size() && counted < units) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t width = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    counted += width == 4 ? 2 : 1;
    at = std::min(text.size(), at + width);
  }
  return at;
}

std::string cssColor(const Color& c) {
  return fmt::format("rgba({},{},{},{})", std::lround(c.red * 255), std::lround(c.green * 255), std::lround(c.blue * 255),
                     number(c.alpha));
}

std::string cssForeground(const Foreground& foreground) {
  if (const auto* color = std::get_if<Color>(&foreground)) return cssColor(*color);
  switch (std::get<HierarchicalLevel>(foreground)) {
    case HierarchicalLevel::primary: return "rgba(0,0,0,0.85)";
    case HierarchicalLevel::secondary: return "rgba(0,0,0,0.5)";
    case HierarchicalLevel::tertiary: return "rgba(0,0,0,0.26)";
    case HierarchicalLevel::quaternary: return "rgba(0,0,0,0.1)";
  }
  return "black";
}

std::string cssGradient(const LinearGradient& gradient) {
  const double angle = std::atan2(gradient.end.x - gradient.start.x, gradient.start.y - gradient.end.y) * 180 /
                       std::numbers::pi;
  std::string css = fmt::format("linear-gradient({}deg", number(angle));
  for (const GradientStop& stop : gradient.stops) css += "," + cssColor(stop.color) + " " + number(stop.location * 100) + "%";
  return css + ")";
}

std::string flexAlignment(Alignment alignment) {
  switch (alignment) {
    case Alignment::leading:
    case Alignment::top:
    case Alignment::topLeading: return "flex-start";
    case Alignment::trailing:
    case Alignment::bottom:
    case Alignment::bottomTrailing: return "flex-end";
    case Alignment::firstTextBaseline: return "baseline";
    default: return "center";
  }
}

std::string horizontalPlacement(Alignment alignment) {
  switch (alignment) {
    case Alignment::leading:
    case Alignment::topLeading:
    case Alignment::bottomLeading: return "flex-start";
    case Alignment::trailing:
    case Alignment::topTrailing:
    case Alignment::bottomTrailing: return "flex-end";
    default: return "center";
  }
}

std::string verticalPlacement(Alignment alignment) {
  switch (alignment) {
    case Alignment::top:
    case Alignment::topLeading:
    case Alignment::topTrailing: return "flex-start";
    case Alignment::bottom:
    case Alignment::bottomLeading:
    case Alignment::bottomTrailing: return "flex-end";
    case Alignment::firstTextBaseline: return "baseline";
    default: return "center";
  }
}

// A box that lays out one child at an alignment, as frames, layers of a
// stack, backgrounds and overlays do: flexible children fill it.
std::string placing(Alignment alignment) {
  return "display:flex;justify-content:" + horizontalPlacement(alignment) + ";align-items:" + verticalPlacement(alignment) +
         ";";
}

// Text as a CSS string, for font names and addresses.
std::string cssString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n' || c == '\r') {
      out += "\\a ";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

int cssWeight(FontWeight weight) {
  switch (weight) {
    case FontWeight::light: return 300;
    case FontWeight::regular: return 400;
    case FontWeight::medium: return 500;
    case FontWeight::semibold: return 600;
    case FontWeight::bold: return 700;
  }
  return 400;
}

std::string roleOf(const std::vector<AccessibilityNode>& nodes, const std::string& identity, const AccessibilityNode*& out) {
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
      : window_(window), options_(options), tree_(accessibilityTree(window.root())) {}

  std::string page() {
    std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                       "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\"><head><meta charset=\"UTF-8\"/><title>" +
                       escapeXml(window_.name()) + "</title><style>" + escapeXml(styles()) + "</style><script>" + script() +
                       "</script></head>";
    out_ = fmt::format("<body><div class=\"window\" style=\"width:{}px;height:{}px\">", number(options_.contentSize.width),
                       number(options_.contentSize.height));
    element(window_.root(), Axis::column);
    out_ += "</div></body></html>\n";
    return head + out_;
  }

 private:
  std::string styles() const {
    std::string css;
    for (const RegisteredFont& font : options_.fonts) {
      css += "@font-face{font-family:" + cssString(font.family) + ";src:url(" + cssString(font.url) + ");}";
    }
    css +=
        "body{margin:0;font-family:sans-serif;font-size:13px;color:rgba(0,0,0,0.85);background:#ececec}"
        ".window{position:relative;overflow:hidden;display:flex;flex-direction:column;user-select:none}"
        ".v{display:flex;flex-direction:column}.h{display:flex;flex-direction:row}"
        ".z{display:grid;position:relative;isolation:isolate}.z>*{grid-area:1/1}.layer{position:absolute;inset:0}"
        ".under{z-index:-1}.spacer{flex:1 1 0}"
        ".divider{background:rgba(0,0,0,0.1);min-width:1px;min-height:1px;align-self:stretch}"
        ".flow{display:flex;flex-wrap:wrap;align-items:flex-start}.scroll{overflow-y:auto;position:relative}"
        ".frame{box-sizing:border-box}"
        ".modal{position:absolute;inset:0;display:flex;align-items:center;justify-content:center;"
        "background:rgba(0,0,0,0.2)}.modal>*{background:#fff;padding:16px;border-radius:10px}"
        ".switch{appearance:none;margin:0;width:26px;height:15px;border-radius:8px;background:rgba(0,0,0,0.15);"
        "position:relative}.switch:checked{background:var(--tint,#0a64d8)}.switch::after{content:\"\";position:absolute;"
        "top:2px;left:2px;width:11px;height:11px;border-radius:50%;background:#fff}.switch:checked::after{left:13px}"
        ".spinner{width:16px;height:16px}[hidden]{display:none!important}";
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
           "var b=t.offsetTop+t.offsetHeight-s.clientHeight;if(b>0)s.scrollTop=b})});";
  }

  void open(const std::string& tag, const Element& element, std::string classes, std::string style,
            const std::string& extra = "") {
    const Modifiers& m = element.node.modifiers;
    style = outer_ + style + modifierStyle(element);
    outer_.clear();
    out_ += "<" + tag;
    if (!classes.empty()) out_ += " class=\"" + classes + "\"";
    if (!style.empty()) out_ += " style=\"" + escapeXml(style) + "\"";
    if (m.accessibilityIdentifier) out_ += " data-id=\"" + escapeXml(*m.accessibilityIdentifier) + "\"";
    const AccessibilityNode* node = nullptr;
    std::string role = roleOf(tree_, element.identity, node);
    if (node != nullptr) {
      if (std::ranges::find(node->traits, AccessibilityTrait::header) != node->traits.end()) role = "heading";
      if (!role.empty() && role != "text") out_ += " role=\"" + escapeXml(role) + "\"";
      if (!node->label.empty()) out_ += " aria-label=\"" + escapeXml(node->label) + "\"";
      if (!node->value.empty()) out_ += " aria-valuetext=\"" + escapeXml(node->value) + "\"";
      if (!node->hint.empty()) out_ += " aria-description=\"" + escapeXml(node->hint) + "\"";
      for (AccessibilityTrait trait : node->traits) {
        if (trait == AccessibilityTrait::selected) out_ += " aria-selected=\"true\"";
        if (trait == AccessibilityTrait::modal) out_ += " aria-modal=\"true\"";
      }
    }
    if (m.accessibilityHidden) out_ += " aria-hidden=\"true\"";
    if (!element.environment.enabled) out_ += " aria-disabled=\"true\"";
    if (scrollTargets_.contains(element.identity)) out_ += " data-scroll-target=\"true\"";
    out_ += extra + ">";
  }

  // The element's own look; its frame and its place in the stack around it
  // go on the outermost box drawn for it.
  std::string modifierStyle(const Element& element) const {
    const Modifiers& m = element.node.modifiers;
    std::string css;
    if (m.padding) {
      css += fmt::format("padding:{}px {}px {}px {}px;", number(m.padding->top), number(m.padding->trailing),
                         number(m.padding->bottom), number(m.padding->leading));
    }
    if (m.fixedHorizontal) css += "white-space:nowrap;";
    if (m.opacity) css += "opacity:" + number(*m.opacity) + ";";
    if (m.foreground) css += "color:" + cssForeground(*m.foreground) + ";";
    if (m.font) {
      css += "font-size:" + number(m.font->size) + "px;";
      css += fmt::format("font-weight:{};", cssWeight(m.font->weight));
      if (m.font->monospaced) css += "font-family:monospace;";
      if (!m.font->family.empty()) css += "font-family:" + cssString(m.font->family) + ",sans-serif;";
    }
    if (m.tracking) css += "letter-spacing:" + number(*m.tracking) + "px;";
    if (m.lineSpacing) css += "line-height:calc(1.2em + " + number(*m.lineSpacing) + "px);";
    if (m.lineLimit) {
      css += fmt::format("display:-webkit-box;-webkit-box-orient:vertical;-webkit-line-clamp:{};overflow:hidden;",
                         *m.lineLimit);
    }
    if (m.truncation) css += m.truncation == Truncation::head ? "direction:rtl;text-overflow:ellipsis;" : "text-overflow:ellipsis;";
    if (m.multilineAlignment) {
      static constexpr const char* aligns[] = {"start", "center", "end"};
      css += std::string("text-align:") + aligns[static_cast<int>(*m.multilineAlignment)] + ";";
    }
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
      case NodeKind::shape: return "overflow:hidden;border-radius:" + radius(node.shape) + ";";
      default: return "";
    }
  }

  // Fixed sizes never shrink, infinite maxima grow along the stack and
  // stretch across it.
  static std::string flexStyle(const Element& element, Axis axis) {
    const Modifiers& m = element.node.modifiers;
    std::string css;
    const auto* frame = m.frame ? &*m.frame : nullptr;
    const bool wideOpen = frame != nullptr && frame->maxWidth && std::isinf(*frame->maxWidth);
    const bool tallOpen = frame != nullptr && frame->maxHeight && std::isinf(*frame->maxHeight);
    auto grow = [&](bool along, bool across) {
      if (along) css += "flex-grow:1;";
      if (across) css += "align-self:stretch;";
    };
    switch (axis) {
      case Axis::row: grow(wideOpen, tallOpen); break;
      case Axis::column: grow(tallOpen, wideOpen); break;
      case Axis::layered:
        if (wideOpen) css += "justify-self:stretch;";
        if (tallOpen) css += "align-self:stretch;";
        break;
    }
    const bool fixedAlong = axis == Axis::row ? m.fixedHorizontal || (frame != nullptr && frame->width)
                                              : m.fixedVertical || (frame != nullptr && frame->height);
    if (fixedAlong || m.layoutPriority > 0) css += "flex-shrink:0;";
    return css;
  }

  static std::string frameStyle(const Modifiers::Frame& frame) {
    std::string css = placing(frame.alignment);
    auto length = [&](const char* name, const std::optional<double>& value) {
      if (value && std::isfinite(*value)) css += fmt::format("{}:{}px;", name, number(*value));
    };
    length("width", frame.width);
    length("height", frame.height);
    length("min-width", frame.minWidth);
    length("max-width", frame.maxWidth);
    length("min-height", frame.minHeight);
    length("max-height", frame.maxHeight);
    return css;
  }

  static std::string radius(const Shape& shape) {
    switch (shape.kind) {
      case Shape::Kind::roundedRectangle:
        if (shape.radii) {
          const auto& r = *shape.radii;
          return fmt::format("{}px {}px {}px {}px", number(r[0]), number(r[1]), number(r[2]), number(r[3]));
        }
        return number(shape.cornerRadius) + "px";  // continuous corners draw circular
      case Shape::Kind::capsule: return "9999px";
      case Shape::Kind::circle:
      case Shape::Kind::ellipse: return "50%";
      default: return "0";
    }
  }

  // A layer of a stack, its content placed at the alignment; a background
  // or overlay is out of the flow, so that only the box it decorates sizes it.
  enum class Layer { inFlow, under, over };
  void layer(const Element& element, Alignment alignment, Layer kind = Layer::inFlow) {
    static constexpr const char* classes[] = {"", " class=\"layer under\"", " class=\"layer\""};
    out_ += std::string("<div") + classes[static_cast<int>(kind)] + " style=\"" + placing(alignment) + "\">";
    this->element(element, Axis::row);
    out_ += "</div>";
  }

  void children(const Element& element, Axis axis, std::size_t from = 0) {
    for (std::size_t i = from; i < element.children.size(); ++i) this->element(element.children[i], axis);
  }

  // Outside in: the background and overlay around the frame around the
  // element itself (whose padding is inside the frame).
  void element(const Element& element, Axis axis) {
    const Modifiers& m = element.node.modifiers;
    std::string outer = flexStyle(element, axis);
    const bool decorated = element.background || element.overlay;
    if (decorated) {
      // The box around a shape or a fill is as flexible as what it holds.
      const NodeKind kind = element.node.kind;
      const bool fills = !m.frame && (kind == NodeKind::shape || kind == NodeKind::colorFill || kind == NodeKind::gradient);
      if (fills) outer += "flex:1 1 auto;align-self:stretch;";
      out_ += "<div class=\"z\" style=\"" + outer + "\">";
      outer.clear();
      if (element.background) layer(*element.background, m.backgroundAlignment, Layer::under);
    }
    if (m.frame) {
      out_ += "<div class=\"frame\" style=\"" + outer + frameStyle(*m.frame) + "\">";
      outer.clear();
    }
    outer_ = outer;
    body(element);
    if (m.frame) out_ += "</div>";
    if (decorated) {
      if (element.overlay) layer(*element.overlay, m.overlayAlignment, Layer::over);
      out_ += "</div>";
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
    std::string css = "box-sizing:border-box;resize:none;padding:" + number(top) + "px " + number(side) + "px " + number(top) +
                      "px " + number(side + strip) + "px;";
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

  void body(const Element& element) {
    const Node& node = element.node;
    const std::string gap = node.spacing ? "gap:" + number(*node.spacing) + "px;" : "gap:8px;";
    switch (node.kind) {
      case NodeKind::vstack:
        open("div", element, "v", gap + "align-items:" + flexAlignment(node.alignment) + ";");
        children(element, Axis::column);
        out_ += "</div>";
        break;
      case NodeKind::hstack:
        open("div", element, "h", gap + "align-items:" + flexAlignment(node.alignment) + ";");
        children(element, Axis::row);
        out_ += "</div>";
        break;
      case NodeKind::zstack:
        open("div", element, "z", "");
        for (const Element& child : element.children) layer(child, node.alignment);
        out_ += "</div>";
        break;
      case NodeKind::spacer:
        open("div", element, "spacer", fmt::format("min-width:{0}px;min-height:{0}px;", number(node.minLength)));
        out_ += "</div>";
        break;
      case NodeKind::divider:
        open("div", element, "divider", "");
        out_ += "</div>";
        break;
      case NodeKind::flow:
        open("div", element, "flow", gap);
        children(element, Axis::row);
        out_ += "</div>";
        break;
      case NodeKind::scroll: {
        std::string extra;
        if (node.scrollTarget && *node.scrollTarget == "bottom") {
          extra = " data-scroll=\"bottom\"";
        } else if (node.scrollTarget) {
          for (const Element& child : element.children) markScrollTarget(child, *node.scrollTarget);
        }
        open("div", element, "scroll v", "", extra);
        children(element, Axis::column);
        out_ += "</div>";
        break;
      }
      case NodeKind::firstThatFits:
        // The first alternative stands for the choice the browser cannot make.
        open("div", element, "v", "");
        if (!element.children.empty()) this->element(element.children.front(), Axis::column);
        out_ += "</div>";
        break;
      case NodeKind::text:
        open("span", element, "", "white-space:pre-wrap;");
        for (const TextRun& run : node.runs) {
          if (run.picture) {
            out_ += "<span aria-hidden=\"true\" style=\"display:inline-block;vertical-align:" + number(run.baselineOffset) + "px\">";
            this->element(detachedElement(*run.picture, element.environment), Axis::row);
            out_ += "</span>";
            continue;
          }
          if (!run.symbol.empty()) {
            out_ += "<span style=\"display:inline-block;vertical-align:" + number(run.baselineOffset) + "px\">";
            symbol(run.symbol, "1em");
            out_ += "</span>";
            continue;
          }
          std::string style;
          if (run.color) style += "color:" + cssColor(*run.color) + ";";
          if (run.weight) style += fmt::format("font-weight:{};", cssWeight(*run.weight));
          out_ += "<span" + (style.empty() ? std::string{} : " style=\"" + style + "\"") + ">" + escapeXml(run.text) + "</span>";
        }
        out_ += "</span>";
        break;
      case NodeKind::image:
        open("div", element, "", "display:inline-flex;");
        if (!node.symbol.empty()) {
          symbol(node.symbol, "1.2em");
        } else if (!element.children.empty()) {
          out_ += "<div style=\"transform:scale(" + number(node.scale) + ");transform-origin:top left\">";
          this->element(element.children.front(), Axis::column);
          out_ += "</div>";
        }
        out_ += "</div>";
        break;
      case NodeKind::shape:
        open("div", element, "", "display:flex;position:relative;min-width:1px;min-height:1px;align-self:stretch;flex:1 1 auto;");
        shape(node);
        out_ += "</div>";
        break;
      case NodeKind::colorFill:
        open("div", element, "", "align-self:stretch;flex:1 1 auto;min-height:1px;background:" + cssColor(node.color) + ";");
        out_ += "</div>";
        break;
      case NodeKind::gradient:
        open("div", element, "", "align-self:stretch;flex:1 1 auto;min-height:1px;background:" + cssGradient(node.gradient) + ";");
        out_ += "</div>";
        break;
      case NodeKind::spinner: {
        // Drawn as of the window's last frame: one turn a second.
        const double turn = static_cast<double>(window_.frameNanoseconds() % 1'000'000'000) / 1e9 * 360;
        open("div", element, "spinner", "");
        out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\" width=\"16\" height=\"16\"><g transform=\"rotate(" +
                number(turn) +
                " 8 8)\"><circle cx=\"8\" cy=\"8\" r=\"6\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" "
                "stroke-dasharray=\"28 10\"/></g></svg></div>";
        break;
      }
      case NodeKind::button: {
        const ButtonStyleKind style = node.modifiers.buttonStyle;
        const bool custom = style == ButtonStyleKind::custom && element.children.size() > 1;
        const bool small = element.environment.controlSize == ControlSize::small;
        const std::string inset = small ? "padding:2px 7px;" : "padding:4px 10px;";
        std::string look;
        switch (style) {
          case ButtonStyleKind::automatic:
          case ButtonStyleKind::bordered:
            look = "border:1px solid #bbb;border-radius:6px;background:#fff;" + inset;
            break;
          case ButtonStyleKind::borderedProminent:
            look = "background:var(--tint,#0a64d8);color:#fff;border:none;border-radius:6px;" + inset;
            break;
          case ButtonStyleKind::plain:
          case ButtonStyleKind::custom:
            look = "border:none;background:none;padding:0;color:inherit;";
            break;
        }
        // A custom style draws its own disabled look.
        std::string size = controlLook(element);
        if (custom && !element.environment.enabled) size.resize(size.find("opacity"));
        open("button", element, "", look + "font:inherit;text-align:inherit;" + size,
             std::string(" type=\"button\"") + (element.environment.enabled ? "" : " disabled=\"disabled\""));
        if (custom) this->element(element.children.back(), Axis::row);
        else if (!element.children.empty()) this->element(element.children.front(), Axis::row);
        out_ += "</button>";
        break;
      }
      case NodeKind::toggle:
        open("label", element, "h", "gap:6px;align-items:center;" + controlLook(element));
        out_ += std::string("<input type=\"checkbox\"") + (node.toggleStyle == ToggleStyle::switchStyle ? " class=\"switch\"" : "") +
                (node.isOn ? " checked=\"checked\"" : "") + (element.environment.enabled ? "" : " disabled=\"disabled\"") + "/>";
        if (!element.children.empty()) this->element(element.children.front(), Axis::row);
        out_ += "</label>";
        break;
      case NodeKind::picker:
        open("div", element, "h", "gap:6px;align-items:center;" + controlLook(element));
        if (!element.children.empty()) this->element(element.children.front(), Axis::row);
        if (node.pickerStyle == PickerStyle::popUp) {
          out_ += std::string("<select") + (element.environment.enabled ? "" : " disabled=\"disabled\"") + ">";
          for (std::size_t i = 0; i < node.tags.size(); ++i) {
            out_ += "<option value=\"" + escapeXml(node.tags[i]) + "\"" +
                    (node.tags[i] == node.selection ? " selected=\"selected\"" : "") + ">";
            this->element(element.children[i + 1], Axis::row);
            out_ += "</option>";
          }
          out_ += "</select>";
        } else {
          out_ += "<div class=\"h\" style=\"border:1px solid #bbb;border-radius:6px\">";
          for (std::size_t i = 0; i < node.tags.size(); ++i) {
            out_ += std::string("<div style=\"padding:2px 8px;") + (node.tags[i] == node.selection ? "background:#fff;" : "") +
                    "\" aria-selected=\"" + (node.tags[i] == node.selection ? "true" : "false") + "\">";
            this->element(element.children[i + 1], Axis::row);
            out_ += "</div>";
          }
          out_ += "</div>";
        }
        out_ += "</div>";
        break;
      case NodeKind::menu:
        open("div", element, "v", controlLook(element));
        if (!element.children.empty()) this->element(element.children.front(), Axis::column);
        out_ += "<div class=\"v\" hidden=\"hidden\">";
        children(element, Axis::column, 1);
        out_ += "</div></div>";
        break;
      case NodeKind::textField: {
        static constexpr const char* kinds[] = {" type=\"text\"", " type=\"email\"",
                                                " type=\"text\" autocomplete=\"one-time-code\"",
                                                " type=\"text\" autocomplete=\"username\"", " type=\"password\""};
        const std::string value = window_.fieldText(element);
        open("input", element, "", "font:inherit;" + controlLook(element),
             std::string(kinds[static_cast<int>(node.contentType)]) + " value=\"" + escapeXml(value) + "\" placeholder=\"" +
                 escapeXml(node.prompt) + "\"" + (element.environment.enabled ? "" : " disabled=\"disabled\""));
        out_.back() = '/';
        out_ += ">";
        break;
      }
      case NodeKind::textEditor:
      case NodeKind::hostedText: {
        // A text area cannot draw behind its text: a view with temporary
        // backgrounds is drawn as an editable box of runs instead.
        const LayoutManager* layout = node.hosted ? node.hosted->layoutManager() : nullptr;
        if (layout != nullptr && !layout->temporaryBackgrounds().empty()) {
          open("div", element, "", "font:inherit;flex:1 1 auto;white-space:pre-wrap;overflow:auto;" + controlLook(element) + hostedLook(node),
               std::string(" contenteditable=\"") + (element.environment.enabled ? "true" : "false") + "\"");
          const std::string& text = node.hosted->string();
          std::size_t from = 0;
          for (const auto& run : layout->temporaryBackgrounds()) {
            const std::size_t start = std::max(from, byteOffset(text, run.range.location));
            const std::size_t end = std::max(start, byteOffset(text, run.range.location + run.range.length));
            out_ += escapeXml(text.substr(from, start - from)) + "<span style=\"background:" + cssColor(run.colour) + "\">" +
                    escapeXml(text.substr(start, end - start)) + "</span>";
            from = end;
          }
          out_ += escapeXml(text.substr(from)) + "</div>";
          break;
        }
        open("textarea", element, "", "font:inherit;flex:1 1 auto;" + controlLook(element) + hostedLook(node),
             element.environment.enabled ? "" : " disabled=\"disabled\"");
        out_ += escapeXml(window_.fieldText(element)) + "</textarea>";
        break;
      }
      case NodeKind::sidebarList:
        open("nav", element, "v", "gap:2px;");
        for (const SidebarSection& section : node.sections) {
          if (!section.title.empty()) out_ += "<div style=\"font-weight:600;color:rgba(0,0,0,0.5)\">" + escapeXml(section.title) + "</div>";
          for (const SidebarItem& item : section.items) {
            const bool selected = item.tag == node.selection;
            out_ += std::string("<div class=\"h\" style=\"gap:6px;padding:3px 6px;border-radius:5px;align-items:center;") +
                    (selected ? "background:rgba(0,0,0,0.1);" : "") + "\" role=\"option\" aria-selected=\"" +
                    (selected ? "true" : "false") + "\">";
            symbol(item.symbol, "14px");
            out_ += "<span>" + escapeXml(item.label) + "</span>";
            if (item.badge) out_ += "<span class=\"spacer\"></span><span>" + escapeXml(*item.badge) + "</span>";
            out_ += "</div>";
          }
        }
        out_ += "</nav>";
        break;
      case NodeKind::sheet:
      case NodeKind::confirmationDialog:
        open("div", element, "v", "flex:1 1 auto;");
        if (!element.children.empty()) this->element(element.children.front(), Axis::column);
        if (element.children.size() > 1) {
          out_ += "<div class=\"modal\">";
          this->element(element.children[1], Axis::layered);
          out_ += "</div>";
        }
        out_ += "</div>";
        break;
      case NodeKind::timeline:
      case NodeKind::dynamic:
        open("div", element, "v", "");
        children(element, Axis::column);
        out_ += "</div>";
        break;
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

  static std::string paintCss(const ShapePaint& paint) {
    if (const auto* gradient = std::get_if<LinearGradient>(&paint.paint)) return cssGradient(*gradient);
    return cssForeground(std::get<Foreground>(paint.paint));
  }

  // A rounded rectangle with four radii, which SVG's rectangle cannot draw:
  // a box with those corners, its border the stroke. Borders draw inside the
  // box; a centred stroke moves the box out by half the width.
  void unevenRectangle(const Node& node) {
    const auto& r = *node.shape.radii;
    const StrokeStyle& stroke = node.paint.stroke;
    const bool fill = node.paint.mode == ShapePaint::Mode::fill;
    const double grow = node.paint.mode == ShapePaint::Mode::stroke ? stroke.width / 2 : 0;
    std::string css = "flex:1 1 auto;align-self:stretch;box-sizing:border-box;" +
                      fmt::format("border-radius:{}px {}px {}px {}px;", number(r[0] + grow), number(r[1] + grow),
                                  number(r[2] + grow), number(r[3] + grow));
    if (fill) {
      css += "background:" + paintCss(node.paint) + ";";
    } else {
      std::string colour;
      if (const auto* gradient = std::get_if<LinearGradient>(&node.paint.paint)) {
        colour = gradient->stops.empty() ? "transparent" : cssColor(gradient->stops.front().color);
      } else {
        colour = cssForeground(std::get<Foreground>(node.paint.paint));
      }
      css += fmt::format("border:{}px {} {};", number(stroke.width), stroke.dash.empty() ? "solid" : "dashed", colour);
      if (grow > 0) css += "margin:-" + number(grow) + "px;";
    }
    out_ += "<div style=\"" + escapeXml(css) + "\"></div>";
  }

  void shape(const Node& node) {
    const Shape& s = node.shape;
    if (s.kind == Shape::Kind::roundedRectangle && s.radii) {
      unevenRectangle(node);
      return;
    }
    std::string paint;
    std::string defs;
    if (const auto* gradient = std::get_if<LinearGradient>(&node.paint.paint)) {
      const std::string id = "g" + std::to_string(++gradients_);
      defs = "<defs><linearGradient id=\"" + id + "\" x1=\"" + number(gradient->start.x) + "\" y1=\"" + number(gradient->start.y) +
             "\" x2=\"" + number(gradient->end.x) + "\" y2=\"" + number(gradient->end.y) + "\">";
      for (const GradientStop& stop : gradient->stops) {
        defs += "<stop offset=\"" + number(stop.location) + "\" stop-color=\"" + cssColor(stop.color) + "\"/>";
      }
      defs += "</linearGradient></defs>";
      paint = "url(#" + id + ")";
    } else {
      paint = cssForeground(std::get<Foreground>(node.paint.paint));
    }
    const bool fill = node.paint.mode == ShapePaint::Mode::fill;
    const StrokeStyle& stroke = node.paint.stroke;
    std::string attributes = fill ? " fill=\"" + paint + "\"" : " fill=\"none\" stroke=\"" + paint + "\"";
    if (!fill) {
      static constexpr const char* caps[] = {"butt", "round", "square"};
      static constexpr const char* joins[] = {"miter", "round", "bevel"};
      attributes += " stroke-width=\"" + number(stroke.width) + "\" stroke-linecap=\"" + caps[static_cast<int>(stroke.cap)] +
                    "\" stroke-linejoin=\"" + joins[static_cast<int>(stroke.join)] + "\" stroke-miterlimit=\"" +
                    number(stroke.miterLimit) + "\"";
      if (!stroke.dash.empty()) {
        std::string dash;
        for (double d : stroke.dash) dash += (dash.empty() ? "" : " ") + number(d);
        attributes += " stroke-dasharray=\"" + dash + "\"";
      }
    }
    // Inside strokes stay within the shape: the outline moves in by half the width.
    const double inset = node.paint.mode == ShapePaint::Mode::strokeInside ? stroke.width / 2 : 0;
    // Out of the flow: an SVG sized by percentages would otherwise ask for a
    // default size of its own.
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100%\" height=\"100%\" style=\"overflow:visible;position:absolute;inset:0\"";
    if (s.kind == Shape::Kind::path) {
      out_ += " viewBox=\"0 0 " + number(std::max(s.pathSize.width, 1.0)) + " " + number(std::max(s.pathSize.height, 1.0)) + "\"";
    }
    out_ += ">" + defs;
    switch (s.kind) {
      case Shape::Kind::rectangle: out_ += "<rect" + rectBox(inset) + attributes + "/>"; break;
      case Shape::Kind::roundedRectangle:
        out_ += "<rect" + rectBox(inset) + " rx=\"" + number(s.radii ? (*s.radii)[0] : s.cornerRadius) + "\"" + attributes + "/>";
        break;
      case Shape::Kind::capsule: out_ += "<rect" + rectBox(inset) + " rx=\"9999\"" + attributes + "/>"; break;
      case Shape::Kind::circle:
      case Shape::Kind::ellipse:
        out_ += fmt::format("<ellipse cx=\"50%\" cy=\"50%\" style=\"rx:calc(50% - {0}px);ry:calc(50% - {0}px)\"",
                            number(inset)) + attributes + "/>";
        break;
      case Shape::Kind::path: out_ += "<path d=\"" + pathData(s.path) + "\"" + attributes + "/>"; break;
    }
    out_ += "</svg>";
  }

  static std::string rectBox(double inset) {
    return fmt::format(" x=\"{0}\" y=\"{0}\" style=\"width:calc(100% - {1}px);height:calc(100% - {1}px)\"",
                       number(inset), number(2 * inset));
  }

  static std::string pathData(const std::vector<PathElement>& path) {
    std::string d;
    for (const PathElement& e : path) {
      switch (e.op) {
        case PathElement::Op::move: d += "M" + number(e.point.x) + " " + number(e.point.y) + " "; break;
        case PathElement::Op::line: d += "L" + number(e.point.x) + " " + number(e.point.y) + " "; break;
        case PathElement::Op::close: d += "Z "; break;
        case PathElement::Op::arc: {
          const auto at = [&](double degrees) {
            const double radians = degrees * std::numbers::pi / 180;
            return Point{e.point.x + e.radius * std::cos(radians), e.point.y + e.radius * std::sin(radians)};
          };
          const Point from = at(e.startAngle);
          const Point to = at(e.endAngle);
          // The turn the arc makes in its own direction decides the large-arc flag.
          const double turn = e.clockwise ? e.startAngle - e.endAngle : e.endAngle - e.startAngle;
          const double sweep = turn - 360.0 * std::floor(turn / 360.0);
          d += fmt::format("L{} {} A{} {} 0 {} {} {} {} ", number(from.x), number(from.y), number(e.radius), number(e.radius),
                           sweep > 180 ? 1 : 0, e.clockwise ? 0 : 1, number(to.x), number(to.y));
          break;
        }
        case PathElement::Op::roundedRect: {
          const double r = std::min(e.radius, std::min(e.size.width, e.size.height) / 2);
          const double x = e.point.x, y = e.point.y, w = e.size.width, h = e.size.height;
          d += fmt::format("M{} {} H{} A{} {} 0 0 1 {} {} V{} A{} {} 0 0 1 {} {} H{} A{} {} 0 0 1 {} {} V{} A{} {} 0 0 1 {} {} Z ",
                           number(x + r), number(y), number(x + w - r), number(r), number(r), number(x + w), number(y + r),
                           number(y + h - r), number(r), number(r), number(x + w - r), number(y + h), number(x + r),
                           number(r), number(r), number(x), number(y + h - r), number(y + r), number(r), number(r),
                           number(x + r), number(y));
          break;
        }
        case PathElement::Op::ellipse: {
          const double rx = e.size.width / 2, ry = e.size.height / 2;
          const double cx = e.point.x + rx, cy = e.point.y + ry;
          d += fmt::format("M{} {} A{} {} 0 1 0 {} {} A{} {} 0 1 0 {} {} Z ", number(cx - rx), number(cy), number(rx),
                           number(ry), number(cx + rx), number(cy), number(rx), number(ry), number(cx - rx), number(cy));
          break;
        }
      }
    }
    return d;
  }

  const ViewWindow& window_;
  const PageOptions& options_;
  std::vector<AccessibilityNode> tree_;
  std::set<std::string> scrollTargets_;
  std::string outer_;  // how the next element opened takes part in the stack around it
  int gradients_ = 0;
  std::string out_;
};

}  // namespace

std::string escapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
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
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out.append(text.substr(i, length));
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

std::string renderPage(const ViewWindow& window, const PageOptions& options) { return PageWriter(window, options).page(); }

}  // namespace VelunorPlatform::Views
