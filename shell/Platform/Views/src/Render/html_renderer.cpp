#include "VelunorPlatform/Views/Render/html_renderer.hpp"

#include <cmath>
#include <cstdint>
#include <fmt/format.h>
#include <numbers>

#include "VelunorPlatform/Views/Runtime/accessibility_tree.hpp"

namespace VelunorPlatform::Views {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

bool allowedInXml(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

std::string number(double value) { return fmt::format("{:.6g}", value); }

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

std::string gridPlacement(Alignment alignment) {
  const std::string a = flexAlignment(alignment) == "baseline" ? "center" : flexAlignment(alignment);
  switch (alignment) {
    case Alignment::topTrailing: return "align-self:start;justify-self:end;";
    case Alignment::bottomLeading: return "align-self:end;justify-self:start;";
    case Alignment::top: return "align-self:start;justify-self:center;";
    case Alignment::bottom: return "align-self:end;justify-self:center;";
    case Alignment::leading: return "align-self:center;justify-self:start;";
    case Alignment::trailing: return "align-self:center;justify-self:end;";
    default: return "align-self:" + a + ";justify-self:" + a + ";";
  }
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

// A node that never went through a window (an inline picture) as an element
// to draw: its children, background and overlay in place, with what it
// inherits from the text it sits in.
Element detached(const Node& node, const Environment& inherited) {
  Element element;
  element.node = node;
  element.environment = inherited;
  if (node.modifiers.preferredColorScheme) element.environment.colorScheme = *node.modifiers.preferredColorScheme;
  element.node.children.clear();
  for (const Node& child : node.children) element.children.push_back(detached(child, element.environment));
  if (node.modifiers.background) element.background = std::make_shared<Element>(detached(*node.modifiers.background, element.environment));
  if (node.modifiers.overlay) element.overlay = std::make_shared<Element>(detached(*node.modifiers.overlay, element.environment));
  return element;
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
                       escapeXml(window_.name()) + "</title><style>" + styles() + "</style><script>" + script() +
                       "</script></head>";
    out_ = fmt::format("<body><div class=\"window\" style=\"width:{}px;height:{}px\">", number(options_.contentSize.width),
                       number(options_.contentSize.height));
    element(window_.root());
    out_ += "</div></body></html>\n";
    return head + out_;
  }

 private:
  std::string styles() const {
    std::string css;
    for (const RegisteredFont& font : options_.fonts) {
      css += "@font-face{font-family:\"" + escapeXml(font.family) + "\";src:url(\"" + escapeXml(font.url) + "\");}";
    }
    css +=
        "body{margin:0;font-family:sans-serif;font-size:13px;color:rgba(0,0,0,0.85);background:#ececec}"
        ".window{position:relative;overflow:hidden;display:flex;flex-direction:column}"
        ".v{display:flex;flex-direction:column}.h{display:flex;flex-direction:row}"
        ".z{display:grid}.z>*{grid-area:1/1}.spacer{flex:1 1 0}"
        ".divider{background:rgba(0,0,0,0.1);min-width:1px;min-height:1px;align-self:stretch}"
        ".flow{display:flex;flex-wrap:wrap;align-items:flex-start}.scroll{overflow-y:auto}"
        ".modal{position:absolute;inset:0;display:flex;align-items:center;justify-content:center;"
        "background:rgba(0,0,0,0.2)}.modal>*{background:#fff;padding:16px;border-radius:10px}"
        ".spinner{width:16px;height:16px}[hidden]{display:none!important}";
    return css;
  }

  static std::string script() {
    // Written so that it needs no escaping as XML character data.
    return "window.velunorPage={errors:[],identifiers:[]};"
           "window.addEventListener('error',function(e){window.velunorPage.errors.push(String(e.message||"
           "(e.target&amp;&amp;e.target.src)||'load error'))},true);"
           "document.addEventListener('DOMContentLoaded',function(){var n=document.querySelectorAll('[data-id]');"
           "for(var i=0;i&lt;n.length;i++){window.velunorPage.identifiers.push(n[i].getAttribute('data-id'))}});";
  }

  void open(const std::string& tag, const Element& element, std::string classes, std::string style,
            const std::string& extra = "") {
    const Modifiers& m = element.node.modifiers;
    style += modifierStyle(element);
    out_ += "<" + tag;
    if (!classes.empty()) out_ += " class=\"" + classes + "\"";
    if (!style.empty()) out_ += " style=\"" + escapeXml(style) + "\"";
    if (m.accessibilityIdentifier) out_ += " data-id=\"" + escapeXml(*m.accessibilityIdentifier) + "\"";
    const AccessibilityNode* node = nullptr;
    const std::string role = roleOf(tree_, element.identity, node);
    if (node != nullptr) {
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
    out_ += extra + ">";
  }

  std::string modifierStyle(const Element& element) const {
    const Modifiers& m = element.node.modifiers;
    std::string css;
    if (m.padding) {
      css += fmt::format("padding:{}px {}px {}px {}px;", number(m.padding->top), number(m.padding->trailing),
                         number(m.padding->bottom), number(m.padding->leading));
    }
    if (m.frame) {
      auto length = [&](const char* name, const std::optional<double>& value) {
        if (value && std::isfinite(*value)) css += fmt::format("{}:{}px;", name, number(*value));
      };
      length("width", m.frame->width);
      length("height", m.frame->height);
      length("min-width", m.frame->minWidth);
      length("max-width", m.frame->maxWidth);
      length("min-height", m.frame->minHeight);
      length("max-height", m.frame->maxHeight);
      if (m.frame->maxWidth && std::isinf(*m.frame->maxWidth)) css += "flex-grow:1;align-self:stretch;";
      if (m.frame->maxHeight && std::isinf(*m.frame->maxHeight)) css += "flex-grow:1;";
      css += "box-sizing:border-box;";
    }
    if (m.fixedHorizontal) css += "flex-shrink:0;white-space:nowrap;";
    if (m.opacity) css += "opacity:" + number(*m.opacity) + ";";
    if (m.foreground) css += "color:" + cssForeground(*m.foreground) + ";";
    if (m.font) {
      css += "font-size:" + number(m.font->size) + "px;";
      css += fmt::format("font-weight:{};", cssWeight(m.font->weight));
      if (m.font->monospaced) css += "font-family:monospace;";
      if (!m.font->family.empty()) css += "font-family:\"" + m.font->family + "\",sans-serif;";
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
    if (m.shadow) {
      css += fmt::format("box-shadow:{}px {}px {}px {};", number(m.shadow->x), number(m.shadow->y),
                         number(m.shadow->radius), cssColor(m.shadow->color));
    }
    if (m.clipShape) css += "overflow:hidden;border-radius:" + radius(*m.clipShape) + ";";
    if (m.tint) css += "accent-color:" + cssColor(*m.tint) + ";";
    if (m.layoutPriority > 0) css += "flex-shrink:0;";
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

  void decorated(const Element& element, const std::function<void()>& body) {
    if (!element.background && !element.overlay) {
      body();
      return;
    }
    out_ += "<div class=\"z\">";
    if (element.background) {
      out_ += "<div style=\"" + gridPlacement(element.node.modifiers.backgroundAlignment) + "\">";
      this->element(*element.background);
      out_ += "</div>";
    }
    body();
    if (element.overlay) {
      out_ += "<div style=\"" + gridPlacement(element.node.modifiers.overlayAlignment) + "\">";
      this->element(*element.overlay);
      out_ += "</div>";
    }
    out_ += "</div>";
  }

  void children(const Element& element, std::size_t from = 0) {
    for (std::size_t i = from; i < element.children.size(); ++i) this->element(element.children[i]);
  }

  void element(const Element& element) {
    decorated(element, [&] { body(element); });
  }

  void body(const Element& element) {
    const Node& node = element.node;
    const std::string gap = node.spacing ? "gap:" + number(*node.spacing) + "px;" : "gap:8px;";
    switch (node.kind) {
      case NodeKind::vstack:
        open("div", element, "v", gap + "align-items:" + flexAlignment(node.alignment) + ";");
        children(element);
        out_ += "</div>";
        break;
      case NodeKind::hstack:
        open("div", element, "h", gap + "align-items:" + flexAlignment(node.alignment) + ";");
        children(element);
        out_ += "</div>";
        break;
      case NodeKind::zstack:
        open("div", element, "z", "");
        for (const Element& child : element.children) {
          out_ += "<div style=\"" + gridPlacement(node.alignment) + "\">";
          this->element(child);
          out_ += "</div>";
        }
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
        children(element);
        out_ += "</div>";
        break;
      case NodeKind::scroll:
        open("div", element, "scroll v", "");
        children(element);
        out_ += "</div>";
        break;
      case NodeKind::firstThatFits:
        // The first alternative stands for the choice the browser cannot make.
        open("div", element, "v", "");
        if (!element.children.empty()) this->element(element.children.front());
        out_ += "</div>";
        break;
      case NodeKind::text:
        open("span", element, "", "white-space:pre-wrap;");
        for (const TextRun& run : node.runs) {
          if (run.picture) {
            out_ += "<span aria-hidden=\"true\" style=\"display:inline-block;vertical-align:" + number(run.baselineOffset) + "px\">";
            this->element(detached(*run.picture, element.environment));
            out_ += "</span>";
            continue;
          }
          if (!run.symbol.empty()) {
            out_ += "<span style=\"display:inline-block;vertical-align:" + number(run.baselineOffset) + "px\">";
            symbol(run.symbol, 13);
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
        open("div", element, "", "display:inline-block;");
        if (!node.symbol.empty()) {
          symbol(node.symbol, node.modifiers.font ? node.modifiers.font->size : 16);
        } else if (!element.children.empty()) {
          out_ += "<div style=\"transform:scale(" + number(node.scale) + ");transform-origin:top left\">";
          this->element(element.children.front());
          out_ += "</div>";
        }
        out_ += "</div>";
        break;
      case NodeKind::shape:
        open("div", element, "", "display:flex;min-width:1px;min-height:1px;align-self:stretch;flex:1 1 auto;");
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
        // Drawn at the host's time: one turn a second.
        const double turn = static_cast<double>(window_.hostNanoseconds() % 1'000'000'000) / 1e9 * 360;
        open("div", element, "spinner", "");
        out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\" width=\"16\" height=\"16\"><g transform=\"rotate(" +
                number(turn) +
                " 8 8)\"><circle cx=\"8\" cy=\"8\" r=\"6\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" "
                "stroke-dasharray=\"28 10\"/></g></svg></div>";
        break;
      }
      case NodeKind::button: {
        const bool custom = node.modifiers.buttonStyle == ButtonStyleKind::custom && element.children.size() > 1;
        static constexpr const char* styles[] = {"", "background:#0a64d8;color:#fff;border:none;border-radius:6px;padding:4px 10px;",
                                                 "border:1px solid #bbb;border-radius:6px;background:#fff;padding:4px 10px;",
                                                 "border:none;background:none;padding:0;", "border:none;background:none;padding:0;"};
        open("button", element, "", std::string(styles[static_cast<int>(node.modifiers.buttonStyle)]) + "font:inherit;",
             std::string(" type=\"button\"") + (element.environment.enabled ? "" : " disabled=\"disabled\""));
        if (custom) this->element(element.children.back());
        else if (!element.children.empty()) this->element(element.children.front());
        out_ += "</button>";
        break;
      }
      case NodeKind::toggle:
        open("label", element, "h", "gap:6px;align-items:center;");
        out_ += std::string("<input type=\"checkbox\"") + (node.isOn ? " checked=\"checked\"" : "") +
                (element.environment.enabled ? "" : " disabled=\"disabled\"") + "/>";
        if (!element.children.empty()) this->element(element.children.front());
        out_ += "</label>";
        break;
      case NodeKind::picker:
        open("div", element, "h", "gap:6px;align-items:center;");
        if (!element.children.empty()) this->element(element.children.front());
        if (node.pickerStyle == PickerStyle::popUp) {
          out_ += "<select>";
          for (std::size_t i = 0; i < node.tags.size(); ++i) {
            out_ += "<option value=\"" + escapeXml(node.tags[i]) + "\"" +
                    (node.tags[i] == node.selection ? " selected=\"selected\"" : "") + ">";
            this->element(element.children[i + 1]);
            out_ += "</option>";
          }
          out_ += "</select>";
        } else {
          out_ += "<div class=\"h\" style=\"border:1px solid #bbb;border-radius:6px\">";
          for (std::size_t i = 0; i < node.tags.size(); ++i) {
            out_ += std::string("<div style=\"padding:2px 8px;") + (node.tags[i] == node.selection ? "background:#fff;" : "") +
                    "\" aria-selected=\"" + (node.tags[i] == node.selection ? "true" : "false") + "\">";
            this->element(element.children[i + 1]);
            out_ += "</div>";
          }
          out_ += "</div>";
        }
        out_ += "</div>";
        break;
      case NodeKind::menu:
        open("div", element, "v", "");
        if (!element.children.empty()) this->element(element.children.front());
        out_ += "<div class=\"v\" hidden=\"hidden\">";
        children(element, 1);
        out_ += "</div></div>";
        break;
      case NodeKind::textField: {
        const std::string value = window_.fieldText(element);
        open("input", element, "", "font:inherit;",
             " type=\"text\" value=\"" + escapeXml(value) + "\" placeholder=\"" + escapeXml(node.prompt) + "\"" +
                 (element.environment.enabled ? "" : " disabled=\"disabled\""));
        out_.back() = '/';
        out_ += ">";
        break;
      }
      case NodeKind::textEditor:
      case NodeKind::hostedText:
        open("textarea", element, "", "font:inherit;flex:1 1 auto;");
        out_ += escapeXml(window_.fieldText(element)) + "</textarea>";
        break;
      case NodeKind::sidebarList:
        open("nav", element, "v", "gap:2px;");
        for (const SidebarSection& section : node.sections) {
          if (!section.title.empty()) out_ += "<div style=\"font-weight:600;color:rgba(0,0,0,0.5)\">" + escapeXml(section.title) + "</div>";
          for (const SidebarItem& item : section.items) {
            const bool selected = item.tag == node.selection;
            out_ += std::string("<div class=\"h\" style=\"gap:6px;padding:3px 6px;border-radius:5px;") +
                    (selected ? "background:rgba(0,0,0,0.1);" : "") + "\" role=\"option\" aria-selected=\"" +
                    (selected ? "true" : "false") + "\">";
            symbol(item.symbol, 14);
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
        if (!element.children.empty()) this->element(element.children.front());
        if (element.children.size() > 1) {
          out_ += "<div class=\"modal\">";
          this->element(element.children[1]);
          out_ += "</div>";
        }
        out_ += "</div>";
        break;
      case NodeKind::timeline:
      case NodeKind::dynamic:
        open("div", element, "v", "");
        children(element);
        out_ += "</div>";
        break;
    }
  }

  void symbol(const std::string& name, double size) {
    if (!options_.symbol) return;
    const auto svg = options_.symbol(name);
    if (!svg) return;
    out_ += fmt::format("<span style=\"display:inline-block;width:{0}px;height:{0}px\">", number(size)) + *svg + "</span>";
  }

  void shape(const Node& node) {
    const Shape& s = node.shape;
    std::string paint;
    std::string defs;
    if (const auto* gradient = std::get_if<LinearGradient>(&node.paint.paint)) {
      defs = "<defs><linearGradient id=\"g\" x1=\"" + number(gradient->start.x) + "\" y1=\"" + number(gradient->start.y) +
             "\" x2=\"" + number(gradient->end.x) + "\" y2=\"" + number(gradient->end.y) + "\">";
      for (const GradientStop& stop : gradient->stops) {
        defs += "<stop offset=\"" + number(stop.location) + "\" stop-color=\"" + cssColor(stop.color) + "\"/>";
      }
      defs += "</linearGradient></defs>";
      paint = "url(#g)";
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
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100%\" height=\"100%\" style=\"overflow:visible\"";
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

std::string renderPage(const ViewWindow& window, const PageOptions& options) { return PageWriter(window, options).page(); }

}  // namespace VelunorPlatform::Views
