#include "VelunorPlatform/Views/Gtk/view_host.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "VelunorPlatform/Events/keyboard_events.hpp"
#include "VelunorPlatform/Views/Measure/layout.hpp"
#include "VelunorPlatform/Views/Runtime/element.hpp"
#include "control_look.hpp"
#include "drawn_area.hpp"
#include "paint.hpp"
#include "pango_text_metrics.hpp"

#include "wayland/wayland_window.hpp"
#include "x11/x11_window.hpp"

namespace VelunorPlatform::Views::Gtk {
namespace {

// The controls' looks, drawn as the page renderer draws them: the host's
// labels and drawing areas carry the content, the controls only their box.
// GTK's own controls (a pop-up's choice, a field's text) write in the
// family and size the layout measures texts in (PangoTextMetrics::family,
// 13 px), not in the desktop's interface font, which was measured by no
// one: at a desktop's 11 pt a pop-up grew past the box laid for it.
constexpr const char* styleSheet =
    "window.velunor-view-host{background:#ececec;font-family:Sans;font-size:13px;}"
    "window.velunor-view-host.velunor-transparent{background:transparent;}"
    "button.velunor-bordered{border:1px solid #bbb;border-radius:6px;background:#fff;padding:0;min-height:0;min-width:0;"
    "box-shadow:none;}"
    "button.velunor-prominent{border:none;border-radius:6px;background:#0a64d8;padding:0;min-height:0;min-width:0;box-shadow:none;}"
    "button.velunor-plain,button.velunor-segment{border:none;background:none;padding:0;min-height:0;min-width:0;box-shadow:none;}"
    "entry.velunor-field{min-height:0;padding:0 4px;}"
    "entry.velunor-plain-field{min-height:0;padding:0;border:none;background:none;box-shadow:none;outline:none;}"
    "switch.velunor-switch{min-height:0;min-width:0;padding:0;border:none;border-radius:8px;}"
    // Two slider widths make the switch's width: it keeps to the box the
    // layout gives it.
    "switch.velunor-switch slider{min-width:9px;min-height:11px;margin:2px;border:none;}"
    // The switch's on and off glyphs drawn at all: GTK looks an icon of no
    // size up with a critical each time. At one pixel and transparent they
    // take next to no room and show nothing.
    "switch.velunor-switch image{-gtk-icon-size:1px;opacity:0;margin:0;}"
    // Pop-up pickers and menus keep to the control's box the layout gave
    // them, as the page draws them, not GTK's taller default button.
    "dropdown.velunor-popup>button{min-height:0;min-width:0;padding:0 3px;}"
    "dropdown.velunor-popup>button>box{border-spacing:2px;}"
    "dropdown.velunor-popup>button image{-gtk-icon-size:10px;}"
    "menubutton.velunor-plain>button{min-height:0;min-width:0;padding:0;border:none;background:none;box-shadow:none;}"
    // A menu shows its label alone, as the layout measured it: GTK's arrow
    // would be drawn over the middle of the label.
    "menubutton.velunor-plain>button arrow{-gtk-icon-size:1px;min-width:1px;min-height:1px;opacity:0;margin:0;}"
    "button.velunor-sidebar-item{border:none;background:none;padding:3px 6px;min-height:0;box-shadow:none;}"
    // Section headings start where their rows' texts start, with room
    // above; the list keeps off the window's top edge.
    "label.velunor-sidebar-heading{padding:10px 6px 2px 6px;font-size:smaller;font-weight:bold;color:alpha(currentColor,0.55);}"
    "box.velunor-sidebar{padding:8px 8px 0 8px;}"
    "button.velunor-sidebar-item.velunor-selected{background:rgba(0,0,0,0.1);}";

enum class WidgetKind {
  label,
  drawing,
  button,
  segment,
  toggleSwitch,
  checkbox,
  dropDown,
  entry,
  textView,
  spinner,
  scroll,
  sidebar,
  menu
};

struct HostState;

// One widget the host shows, under the key of the element part it draws.
struct Shown {
  GtkWidget* widget = nullptr;
  WidgetKind kind = WidgetKind::label;
  GtkWidget* parent = nullptr;  // the fixed container it sits in
  GtkWidget* inner = nullptr;   // a scroll view's own container; a text view in its scroller
  std::shared_ptr<Paint> paint;
  std::string identity;              // the element whose input it takes
  std::string tag;                   // a segment's or option's tag
  std::vector<std::string> options;  // a drop-down's tags
  std::string markup;                // a label's last text and attributes
  Rect box;                          // where the layout put it, in its container's points
  bool seen = false;
};

// What a subtree inherits while the host walks it.
struct Inherited {
  Foreground foreground = HierarchicalLevel::primary;
  Font font;
  bool fontSet = false;
  double opacity = 1;
};

void drawPaint(GtkDrawingArea*, cairo_t* cairo, int width, int height, gpointer data) {
  paint(cairo, *static_cast<std::shared_ptr<Paint>*>(data)->get(), width, height);
}

void deletePaint(gpointer data) { delete static_cast<std::shared_ptr<Paint>*>(data); }

std::string escapeMarkup(const std::string& text) {
  gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  std::string out(escaped);
  g_free(escaped);
  return out;
}

std::string hexColor(const Color& c) {
  const auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", byte(c.red), byte(c.green), byte(c.blue));
  return buffer;
}

// The span attributes of one piece of text.
std::string span(const std::string& text, const Color& color, FontWeight weight, double size, const Font& font) {
  std::string family = font.monospaced ? "Monospace" : font.family.empty() ? PangoTextMetrics::family : font.family;
  // Sizes are in pixels, as the layout measured them.
  char pixels[32];
  std::snprintf(pixels, sizeof pixels, " %.2fpx", size);
  return "<span font_desc=\"" + escapeMarkup(family + pixels) + "\" weight=\"" + std::to_string(weightNumber(weight)) +
         "\" foreground=\"" + hexColor(color) + "\" fgalpha=\"" +
         std::to_string(std::clamp(static_cast<int>(std::lround(color.alpha * 100)), 1, 100)) + "%\">" +
         escapeMarkup(text) + "</span>";
}

std::string labelText(const Element& element) {
  std::string out;
  for (const TextRun& run : element.node.runs) out += run.text;
  for (const Element& child : element.children) out += labelText(child);
  return out;
}

std::uint64_t modifiersOf(GdkModifierType state) {
  std::uint64_t out = 0;
  if ((state & GDK_SHIFT_MASK) != 0) out |= EventFlag::shift;
  if ((state & GDK_CONTROL_MASK) != 0) out |= EventFlag::control;
  if ((state & GDK_ALT_MASK) != 0) out |= EventFlag::option;
  if ((state & (GDK_SUPER_MASK | GDK_META_MASK)) != 0) out |= EventFlag::command;
  return out;
}

bool contains(const Rect& r, double x, double y) {
  return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// The innermost laid-out element under a window point.
const LayoutNode* under(const LayoutNode& node, double x, double y) {
  if (!contains(node.frame, x, y)) return nullptr;
  if (node.modalChild < node.children.size()) {
    if (const LayoutNode* hit = under(node.children[node.modalChild], x, y)) return hit;
    return &node;
  }
  for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) {
    if (const LayoutNode* hit = under(*child, x, y)) return hit;
  }
  if (node.overlay) {
    if (const LayoutNode* hit = under(*node.overlay, x, y)) return hit;
  }
  return &node;
}

}  // namespace

struct ViewHost::State {
  State(ViewWindow& w, HostedWindowSetup s) : window(w), setup(std::move(s)), size(setup.content) {}

  ViewWindow& window;
  HostedWindowSetup setup;
  Size size;
  PangoTextMetrics metrics;
  GtkWidget* toplevel = nullptr;
  GtkWidget* sensor = nullptr;  // fills the window and tells its size
  GtkWidget* fixed = nullptr;   // where the widgets are placed
  std::map<std::string, Shown> shown;
  std::vector<GtkWidget*> order;  // this update's widgets per container, in drawing order
  // The widgets this update keeps from assistive technology: those that
  // draw a control's label or a text's picture, and those of what the view
  // hides; the latter as the last update had them too.
  std::set<GtkWidget*> unreadNow, hiddenByView, hiddenByViewBefore;
  LayoutNode laid;
  bool applying = false;
  bool relayoutQueued = false;
  guint relayout = 0;  // the queued layout's idle source, which must not outlive the host
  std::size_t made = 0;
  std::size_t updates = 0;
  std::size_t draws = 0;
  std::optional<std::string> hovered;
  std::function<void()> drawn;
  std::function<void()> closeRequested;
  std::function<void(bool)> pointer;
  gulong paintHandler = 0;
  gulong compositedHandler = 0;
  GdkFrameClock* clock = nullptr;
  // A transparent window's shape: what it drew when last measured, and
  // whether an update may have changed that since.
  DrawnArea shape;
  bool shapeStale = true;

  // --- Updating -----------------------------------------------------------

  void update() {
    ++updates;
    laid = layOut(window.root(), size, metrics);
    for (auto& [key, one] : shown) one.seen = false;
    applying = true;
    order.clear();
    unreadNow.clear();
    hiddenByViewBefore = std::exchange(hiddenByView, {});
    place(laid, fixed, {0, 0}, Inherited{});
    // A widget the view no longer hides is met again, unless it is a
    // picture or a label read as a control's name.
    for (GtkWidget* widget : order) {
      if (hiddenByViewBefore.contains(widget) && !hiddenByView.contains(widget) && !unreadNow.contains(widget) &&
          !GTK_IS_DRAWING_AREA(widget)) {
        gtk_accessible_reset_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_HIDDEN);
      }
    }
    hiddenByViewBefore.clear();
    // Drawing order is the walk's order: each widget goes last in its
    // container as the walk meets it.
    for (GtkWidget* widget : order) {
      GtkWidget* parent = gtk_widget_get_parent(widget);
      if (parent != nullptr) gtk_widget_insert_before(widget, parent, nullptr);
    }
    for (auto it = shown.begin(); it != shown.end();) {
      if (!it->second.seen) {
        remove(it->second);
        it = shown.erase(it);
      } else {
        ++it;
      }
    }
    applyFocus();
    applying = false;
    shapeStale = true;
  }

  // Each shown widget holds a reference of the host's, so that a widget
  // whose container went first is still there to let go of.
  void remove(Shown& one) {
    if (one.widget == nullptr) return;
    if (gtk_widget_get_parent(one.widget) != nullptr) gtk_fixed_remove(GTK_FIXED(one.parent), one.widget);
    g_object_unref(one.widget);
    one.widget = nullptr;
  }

  // The widget under `key`, made when it is new or of another kind, placed
  // at `box` (window points) in `parent` whose origin is at `origin`.
  Shown& widget(const std::string& key, WidgetKind kind, GtkWidget* parent, const Rect& box, Point origin,
                const std::function<GtkWidget*(Shown&)>& make) {
    auto found = shown.find(key);
    if (found != shown.end() && (found->second.kind != kind || found->second.parent != parent || found->second.seen)) {
      if (!found->second.seen) remove(found->second);
      if (found->second.seen) {
        // Two parts under one key: keep the first, give the second a key of its own.
        return widget(key + "+", kind, parent, box, origin, make);
      }
      shown.erase(found);
      found = shown.end();
    }
    if (found == shown.end()) {
      Shown one;
      one.kind = kind;
      one.parent = parent;
      found = shown.emplace(key, std::move(one)).first;
      found->second.widget = GTK_WIDGET(g_object_ref_sink(make(found->second)));
      ++made;
      gtk_fixed_put(GTK_FIXED(parent), found->second.widget, box.x - origin.x, box.y - origin.y);
    } else {
      gtk_fixed_move(GTK_FIXED(parent), found->second.widget, box.x - origin.x, box.y - origin.y);
    }
    Shown& one = found->second;
    one.seen = true;
    one.box = {box.x - origin.x, box.y - origin.y, box.width, box.height};
    gtk_widget_set_size_request(one.widget, std::max(0, static_cast<int>(std::lround(box.width))),
                                std::max(0, static_cast<int>(std::lround(box.height))));
    order.push_back(one.widget);
    return one;
  }

  GtkWidget* drawing(Shown& one, const Paint& p) {
    GtkWidget* area = gtk_drawing_area_new();
    one.paint = std::make_shared<Paint>(p);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), drawPaint, new std::shared_ptr<Paint>(one.paint),
                                   deletePaint);
    gtk_widget_set_can_target(area, FALSE);
    // Shapes and fills are looks, not things a screen reader names.
    gtk_accessible_update_state(GTK_ACCESSIBLE(area), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    return area;
  }

  void paintAt(const std::string& key, const Paint& p, GtkWidget* parent, const Rect& box, Point origin, double opacity,
               bool targets = false) {
    Shown& one = widget(key, WidgetKind::drawing, parent, box, origin, [&](Shown& s) { return drawing(s, p); });
    if (!samePaint(*one.paint, p)) {
      *one.paint = p;
      gtk_widget_queue_draw(one.widget);
    }
    gtk_widget_set_can_target(one.widget, targets);
    gtk_widget_set_opacity(one.widget, opacity);
  }

  // What was drawn since `from` for a control's label, or a text's inline
  // picture, is read as the control's or text's name, not again on its own.
  void unread(std::size_t from) {
    for (std::size_t i = from; i < order.size(); ++i) {
      gtk_accessible_update_state(GTK_ACCESSIBLE(order[i]), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
      unreadNow.insert(order[i]);
    }
  }

  static Inherited inherit(const Element& element, Inherited in) {
    const Modifiers& m = element.node.modifiers;
    if (m.foreground) in.foreground = *m.foreground;
    if (m.font) {
      in.font = *m.font;
      in.fontSet = true;
    }
    if (m.opacity) in.opacity *= *m.opacity;
    return in;
  }

  void describe(GtkWidget* widget, const Element& element, const std::string& label) {
    const Modifiers& m = element.node.modifiers;
    const std::string name = m.accessibilityLabel ? *m.accessibilityLabel : label;
    if (!name.empty())
      gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
    // A description is read aloud after the name: only a hint the view
    // gives is one. A program that drives the application over the
    // accessibility bus finds a control as a person does, by its role and
    // name.
    if (m.accessibilityHint) {
      gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                     m.accessibilityHint->c_str(), -1);
    } else {
      gtk_accessible_reset_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
    }
    // The identifier is the widget's name, which GTK's inspector and
    // style sheets see and a screen reader never reads: GTK 4.8's
    // accessibility has no identifier of its own.
    if (m.accessibilityIdentifier) gtk_widget_set_name(widget, m.accessibilityIdentifier->c_str());
  }

  void place(const LayoutNode& node, GtkWidget* parent, Point origin, Inherited in) {
    const Element& element = *node.element;
    in = inherit(element, in);
    const std::size_t drawnFrom = order.size();
    if (node.background) place(*node.background, parent, origin, in);
    body(node, parent, origin, in);
    if (node.overlay) place(*node.overlay, parent, origin, in);
    // What the view hides from assistive technology (a picture of a field
    // drawn over it, a decoration) is shown, and clicked, but never met by
    // a screen reader, whatever widgets draw it.
    if (element.node.modifiers.accessibilityHidden) {
      for (std::size_t i = drawnFrom; i < order.size(); ++i) {
        gtk_accessible_update_state(GTK_ACCESSIBLE(order[i]), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
        hiddenByView.insert(order[i]);
      }
    }
  }

  void children(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in,
                std::size_t skip = static_cast<std::size_t>(-1)) {
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      if (i != skip) place(node.children[i], parent, origin, in);
    }
  }

  void body(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in) {
    const Element& element = *node.element;
    const Node& n = element.node;
    const std::string& id = element.identity;
    const bool enabled = element.environment.enabled;
    switch (n.kind) {
      case NodeKind::text:
        text(node, parent, origin, in);
        break;
      case NodeKind::shape: {
        Paint p;
        p.kind = Paint::Kind::shape;
        p.shape = n.shape;
        p.paint = n.paint;
        if (const auto* foreground = std::get_if<Foreground>(&n.paint.paint)) {
          // A shape painted in the primary level takes the inherited foreground.
          const bool primary = std::holds_alternative<HierarchicalLevel>(*foreground) &&
                               std::get<HierarchicalLevel>(*foreground) == HierarchicalLevel::primary;
          p.color = resolve(primary ? in.foreground : *foreground);
        }
        paintAt(id + "#shape", p, parent, node.content, origin, in.opacity);
        break;
      }
      case NodeKind::colorFill: {
        Paint p;
        p.kind = Paint::Kind::fill;
        p.color = n.color;
        paintAt(id + "#fill", p, parent, node.content, origin, in.opacity);
        break;
      }
      case NodeKind::gradient: {
        Paint p;
        p.kind = Paint::Kind::gradient;
        p.gradient = n.gradient;
        paintAt(id + "#gradient", p, parent, node.content, origin, in.opacity);
        break;
      }
      case NodeKind::divider: {
        Paint p;
        p.kind = Paint::Kind::divider;
        paintAt(id + "#divider", p, parent, node.content, origin, in.opacity);
        break;
      }
      case NodeKind::image:
        if (!n.symbol.empty())
          symbolAt(id + "#symbol", n.symbol, resolve(in.foreground), parent, node.content, origin, in.opacity);
        else if (!node.children.empty())
          place(node.children.front(), parent, origin, in);
        break;
      case NodeKind::spinner: {
        Shown& one = widget(id + "#spinner", WidgetKind::spinner, parent, node.content, origin, [](Shown&) {
          GtkWidget* spinner = gtk_spinner_new();
          gtk_spinner_start(GTK_SPINNER(spinner));
          gtk_widget_set_can_target(spinner, FALSE);
          return spinner;
        });
        gtk_widget_set_opacity(one.widget, in.opacity);
        break;
      }
      case NodeKind::button: {
        Shown& one = widget(id + "#button", WidgetKind::button, parent, node.content, origin, [&](Shown& s) {
          s.identity = id;
          GtkWidget* button = gtk_button_new();
          // A click leaves the keyboard where it is, as the views expect: a
          // button that hands the caret to a field must not take it back.
          gtk_widget_set_focus_on_click(button, FALSE);
          connectPress(button, id);
          return button;
        });
        const ButtonStyleKind style = n.modifiers.buttonStyle;
        const char* look = style == ButtonStyleKind::borderedProminent                           ? "velunor-prominent"
                           : style == ButtonStyleKind::plain || style == ButtonStyleKind::custom ? "velunor-plain"
                                                                                                 : "velunor-bordered";
        for (const char* css : {"velunor-prominent", "velunor-plain", "velunor-bordered"}) {
          if (css == look)
            gtk_widget_add_css_class(one.widget, css);
          else
            gtk_widget_remove_css_class(one.widget, css);
        }
        gtk_widget_set_sensitive(one.widget, enabled);
        gtk_widget_set_opacity(one.widget, in.opacity * (enabled || style == ButtonStyleKind::custom ? 1 : 0.5));
        // A custom style's body is drawn in place of the label, and holds
        // the label's words again: the button is named once, by its label.
        const bool custom = style == ButtonStyleKind::custom && element.children.size() > 1;
        describe(one.widget, element, labelText(custom ? element.children.front() : element));
        // A button the view marks selected (a chosen key cap or option row)
        // shows it only by its look: assistive technology is told it is
        // pressed, as a segment's chosen button is, and a screen reader
        // says which one is taken.
        if (std::ranges::find(n.modifiers.accessibilityTraits, AccessibilityTrait::selected) !=
            n.modifiers.accessibilityTraits.end()) {
          gtk_accessible_update_state(GTK_ACCESSIBLE(one.widget), GTK_ACCESSIBLE_STATE_PRESSED,
                                      GTK_ACCESSIBLE_TRISTATE_TRUE, -1);
        } else {
          gtk_accessible_reset_state(GTK_ACCESSIBLE(one.widget), GTK_ACCESSIBLE_STATE_PRESSED);
        }
        Inherited inner = in;
        if (style == ButtonStyleKind::borderedProminent) inner.foreground = Color{1, 1, 1, 1};
        // A custom style's body stands for its label.
        const std::size_t drawnFrom = order.size();
        if (style == ButtonStyleKind::custom && node.children.size() > 1)
          place(node.children.back(), parent, origin, inner);
        else
          children(node, parent, origin, inner);
        unread(drawnFrom);
        break;
      }
      case NodeKind::toggle: {
        const bool isSwitch = n.toggleStyle == ToggleStyle::switchStyle;
        Shown& one = widget(id + "#toggle", isSwitch ? WidgetKind::toggleSwitch : WidgetKind::checkbox, parent,
                            node.control, origin, [&](Shown& s) {
                              s.identity = id;
                              return isSwitch ? makeSwitch(id) : makeCheckbox(id);
                            });
        if (isSwitch) {
          gtk_switch_set_active(GTK_SWITCH(one.widget), n.isOn);
          gtk_switch_set_state(GTK_SWITCH(one.widget), n.isOn);
        } else {
          gtk_check_button_set_active(GTK_CHECK_BUTTON(one.widget), n.isOn);
        }
        gtk_widget_set_sensitive(one.widget, enabled);
        gtk_widget_set_opacity(one.widget, in.opacity);
        describe(one.widget, element, labelText(element));
        const std::size_t drawnFrom = order.size();
        children(node, parent, origin, in);
        unread(drawnFrom);
        break;
      }
      case NodeKind::picker:
        picker(node, parent, origin, in);
        break;
      case NodeKind::menu:
        menu(node, parent, origin, in);
        break;
      case NodeKind::textField:
        field(node, parent, origin, in);
        break;
      case NodeKind::textEditor:
      case NodeKind::hostedText:
        editor(node, parent, origin, in);
        break;
      case NodeKind::sidebarList:
        sidebar(node, parent, origin, in);
        break;
      case NodeKind::scroll:
        scroll(node, parent, origin, in);
        break;
      case NodeKind::sheet:
      case NodeKind::confirmationDialog:
        children(node, parent, origin, in, node.modalChild);
        if (node.modalChild < node.children.size()) {
          const LayoutNode& modal = node.children[node.modalChild];
          Paint dim;
          dim.kind = Paint::Kind::modalDim;
          // The dimming takes the clicks meant for what is under it.
          paintAt(id + "#dim", dim, parent, node.content, origin, 1, true);
          Paint card;
          card.kind = Paint::Kind::modalCard;
          const double inset = ControlLook::modalInset;
          paintAt(id + "#card", card, parent,
                  {modal.frame.x - inset, modal.frame.y - inset, modal.frame.width + 2 * inset,
                   modal.frame.height + 2 * inset},
                  origin, 1);
          place(modal, parent, origin, in);
        }
        break;
      default:
        children(node, parent, origin, in);
        break;
    }
  }

  // A named symbol drawn into a box; a name the symbols do not know (or a
  // window without symbols) draws nothing.
  void symbolAt(const std::string& key, const std::string& name, const Color& color, GtkWidget* parent, const Rect& box,
                Point origin, double opacity) {
    const auto svg = setup.symbols != nullptr ? setup.symbols->svg(name) : std::nullopt;
    if (!svg) return;
    Paint p;
    p.kind = Paint::Kind::symbol;
    p.svg = *svg;
    p.color = color;
    paintAt(key, p, parent, box, origin, opacity);
  }

  static void nameDetached(Element& element, const std::string& identity) {
    element.identity = identity;
    for (std::size_t i = 0; i < element.children.size(); ++i)
      nameDetached(element.children[i], identity + "." + std::to_string(i));
    if (element.background) nameDetached(*element.background, identity + ".background");
    if (element.overlay) nameDetached(*element.overlay, identity + ".overlay");
  }

  // A text whose runs hold inline pictures or symbols: each stretch of
  // characters between them is a label of its own at the place the layout
  // gave it, so that nothing after a picture slides under it. The first
  // label speaks for the whole text; the others are not read again.
  void inlineText(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in) {
    const Element& element = *node.element;
    const Node& n = element.node;
    const Color base = resolve(in.foreground);
    const FontWeight weight = in.fontSet ? in.font.weight : FontWeight::regular;
    const double opacity = in.opacity * (element.environment.enabled ? 1 : 0.5);
    std::size_t labels = 0, drawn = 0;
    for (const TextLine& line : node.lines) {
      const Point at{node.content.x + line.x, node.content.y + line.y};
      std::string markup;
      double from = 0, to = 0;
      const auto flush = [&] {
        if (markup.empty()) return;
        const std::string key =
            element.identity + "#text" + (labels == 0 ? std::string{} : ":" + std::to_string(labels));
        Shown& one = label(key, parent, {at.x + from, at.y, to - from, line.height}, origin, markup);
        gtk_label_set_justify(GTK_LABEL(one.widget), GTK_JUSTIFY_LEFT);
        // Characters sit in the middle of a line a picture made taller, as
        // they do in a page's line box.
        gtk_label_set_yalign(GTK_LABEL(one.widget), 0.5F);
        gtk_widget_set_opacity(one.widget, opacity);
        if (labels == 0)
          describe(one.widget, element, labelText(element));
        else
          gtk_accessible_update_state(GTK_ACCESSIBLE(one.widget), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
        ++labels;
        markup.clear();
      };
      for (const TextPiece& piece : line.pieces) {
        if (piece.run >= n.runs.size()) continue;
        const TextRun& run = n.runs[piece.run];
        if (run.picture) {
          flush();
          Element picture = detachedElement(*run.picture, element.environment);
          nameDetached(picture, element.identity + "#picture:" + std::to_string(drawn++));
          // Laid out at its own size: in an unbounded window it would be
          // centred at infinity.
          const Rect unbounded = layOut(picture, {INFINITY, INFINITY}, metrics).frame;
          const Size own{unbounded.width, unbounded.height};
          const LayoutNode laid = layOut(picture, own, metrics);
          const Point placed{at.x + piece.x, at.y + line.height - laid.frame.height - run.baselineOffset};
          const std::size_t drawnFrom = order.size();
          place(laid, parent, {origin.x - placed.x + laid.frame.x, origin.y - placed.y + laid.frame.y}, in);
          unread(drawnFrom);
          continue;
        }
        if (!run.symbol.empty()) {
          flush();
          const double side = node.fontSize * 1.2;
          symbolAt(element.identity + "#symbol:" + std::to_string(drawn++), run.symbol, run.color ? *run.color : base,
                   parent, {at.x + piece.x, at.y + line.height - side - run.baselineOffset, side, side}, origin,
                   opacity);
          continue;
        }
        if (piece.text.empty()) continue;
        if (markup.empty()) from = piece.x;
        to = piece.x + piece.width;
        markup +=
            span(piece.text, run.color ? *run.color : base, run.weight ? *run.weight : weight, node.fontSize, in.font);
      }
      flush();
    }
  }

  Shown& label(const std::string& key, GtkWidget* parent, const Rect& box, Point origin, const std::string& markup) {
    Shown& one = widget(key, WidgetKind::label, parent, box, origin, [](Shown&) {
      GtkWidget* label = gtk_label_new(nullptr);
      gtk_label_set_xalign(GTK_LABEL(label), 0);
      gtk_label_set_yalign(GTK_LABEL(label), 0);
      gtk_widget_set_can_target(label, FALSE);
      return label;
    });
    if (one.markup != markup) {
      one.markup = markup;
      gtk_label_set_markup(GTK_LABEL(one.widget), markup.c_str());
    }
    return one;
  }

  void text(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in) {
    const Element& element = *node.element;
    const Node& n = element.node;
    if (node.lines.empty()) return;
    if (std::ranges::any_of(n.runs, [](const TextRun& run) { return run.picture != nullptr || !run.symbol.empty(); })) {
      inlineText(node, parent, origin, in);
      return;
    }
    const Color base = resolve(in.foreground);
    const FontWeight weight = in.fontSet ? in.font.weight : FontWeight::regular;
    std::string markup;
    double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
    for (std::size_t i = 0; i < node.lines.size(); ++i) {
      const TextLine& line = node.lines[i];
      if (i > 0) markup += "\n";
      left = std::min(left, line.x);
      right = std::max(right, line.x + line.width);
      top = std::min(top, line.y);
      bottom = std::max(bottom, line.y + line.height);
      for (const TextPiece& piece : line.pieces) {
        if (piece.text.empty() || piece.run >= n.runs.size()) continue;
        const TextRun& run = n.runs[piece.run];
        markup +=
            span(piece.text, run.color ? *run.color : base, run.weight ? *run.weight : weight, node.fontSize, in.font);
      }
    }
    const Rect box{node.content.x + left, node.content.y + top, std::max(0.0, right - left),
                   std::max(0.0, bottom - top)};
    Shown& one = label(element.identity + "#text", parent, box, origin, markup);
    // Lines sit where the layout broke and aligned them.
    const bool centred =
        node.lines.size() > 1 && node.lines.front().x > left + 0.5 &&
        std::abs((node.lines.front().x - left) - (right - node.lines.front().x - node.lines.front().width)) < 1;
    gtk_label_set_justify(GTK_LABEL(one.widget), centred ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
    gtk_widget_set_opacity(one.widget, in.opacity * (element.environment.enabled ? 1 : 0.5));
    describe(one.widget, element, labelText(element));
  }

  // What an option of a picker shows for its tag: the option's own text,
  // or the tag when it shows none.
  static std::string labelOfTag(const Element& picker, const std::string& tag) {
    const auto at = std::ranges::find(picker.node.tags, tag);
    const std::size_t option = static_cast<std::size_t>(at - picker.node.tags.begin()) + 1;
    if (at == picker.node.tags.end() || option >= picker.children.size()) return tag;
    std::string shown = labelText(picker.children[option]);
    return shown.empty() ? tag : shown;
  }

  void picker(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in) {
    const Element& element = *node.element;
    const Node& n = element.node;
    const std::string& id = element.identity;
    if (n.pickerStyle == PickerStyle::popUp) {
      std::vector<std::string> labels;
      for (std::size_t i = 0; i < n.tags.size(); ++i) {
        labels.push_back(i + 1 < element.children.size() ? labelText(element.children[i + 1]) : n.tags[i]);
      }
      Shown& one = widget(id + "#popup", WidgetKind::dropDown, parent, node.control, origin, [&](Shown& s) {
        s.identity = id;
        return makeDropDown(s);
      });
      if (one.options != n.tags) {
        std::vector<const char*> strings;
        for (const std::string& label : labels) strings.push_back(label.c_str());
        strings.push_back(nullptr);
        gtk_drop_down_set_model(GTK_DROP_DOWN(one.widget), G_LIST_MODEL(gtk_string_list_new(strings.data())));
        one.options = n.tags;
      }
      const auto at = std::ranges::find(n.tags, n.selection);
      gtk_drop_down_set_selected(GTK_DROP_DOWN(one.widget), at == n.tags.end()
                                                                ? GTK_INVALID_LIST_POSITION
                                                                : static_cast<guint>(at - n.tags.begin()));
      gtk_widget_set_sensitive(one.widget, element.environment.enabled);
      describe(one.widget, element, node.children.empty() ? std::string{} : labelText(*node.children.front().element));
      const std::size_t drawnFrom = order.size();
      if (!node.children.empty()) place(node.children.front(), parent, origin, in);
      unread(drawnFrom);
      return;
    }
    Paint look;
    look.kind = Paint::Kind::segments;
    std::vector<std::pair<Rect, std::string>> segments;
    for (std::size_t i = 1; i < node.children.size(); ++i) {
      const Rect& option = node.children[i].frame;
      const Rect segment{option.x - ControlLook::segmentInset, node.control.y + 1,
                         option.width + 2 * ControlLook::segmentInset, node.control.height - 2};
      if (i - 1 < n.tags.size()) {
        segments.emplace_back(segment, n.tags[i - 1]);
        if (n.tags[i - 1] == n.selection) {
          look.selected = std::array<double, 4>{segment.x - node.control.x, segment.y - node.control.y, segment.width,
                                                segment.height};
        }
      }
    }
    paintAt(id + "#segments", look, parent, node.control, origin, in.opacity);
    const std::size_t drawnFrom = order.size();
    if (!node.children.empty()) place(node.children.front(), parent, origin, in);
    for (std::size_t i = 1; i < node.children.size(); ++i) place(node.children[i], parent, origin, in);
    unread(drawnFrom);
    for (const auto& [segment, tag] : segments) {
      Shown& one = widget(id + "#segment:" + tag, WidgetKind::segment, parent, segment, origin, [&](Shown& s) {
        s.identity = id;
        s.tag = tag;
        GtkWidget* button = gtk_button_new();
        gtk_widget_add_css_class(button, "velunor-segment");
        connectPick(button, id, tag);
        return button;
      });
      gtk_widget_set_sensitive(one.widget, element.environment.enabled);
      const std::string shownLabel = labelOfTag(element, tag);
      gtk_accessible_update_property(GTK_ACCESSIBLE(one.widget), GTK_ACCESSIBLE_PROPERTY_LABEL, shownLabel.c_str(), -1);
      gtk_accessible_update_state(GTK_ACCESSIBLE(one.widget), GTK_ACCESSIBLE_STATE_PRESSED,
                                  tag == n.selection ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE,
                                  -1);
    }
  }

  void menu(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in) {
    const Element& element = *node.element;
    const std::string& id = element.identity;
    Shown& one = widget(id + "#menu", WidgetKind::menu, parent, node.content, origin, [&](Shown& s) {
      s.identity = id;
      GtkWidget* button = gtk_menu_button_new();
      gtk_widget_add_css_class(button, "velunor-plain");
      GtkWidget* popover = gtk_popover_new();
      gtk_popover_set_child(GTK_POPOVER(popover), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
      gtk_menu_button_set_popover(GTK_MENU_BUTTON(button), popover);
      return button;
    });
    // The entries, made afresh when the menu's entries change.
    GtkWidget* popover = GTK_WIDGET(gtk_menu_button_get_popover(GTK_MENU_BUTTON(one.widget)));
    GtkWidget* box = gtk_popover_get_child(GTK_POPOVER(popover));
    std::vector<std::string> entries;
    for (std::size_t i = 1; i < element.children.size(); ++i) {
      if (element.children[i].node.kind == NodeKind::button)
        entries.push_back(element.children[i].identity + "\n" + labelText(element.children[i]));
    }
    if (one.options != entries) {
      while (GtkWidget* child = gtk_widget_get_first_child(box)) gtk_box_remove(GTK_BOX(box), child);
      for (const std::string& entry : entries) {
        const auto split = entry.find('\n');
        GtkWidget* button = gtk_button_new_with_label(entry.substr(split + 1).c_str());
        gtk_widget_add_css_class(button, "flat");
        connectPress(button, entry.substr(0, split));
        gtk_box_append(GTK_BOX(box), button);
      }
      one.options = entries;
    }
    gtk_widget_set_sensitive(one.widget, element.environment.enabled);
    describe(one.widget, element, node.children.empty() ? std::string{} : labelText(*node.children.front().element));
    const std::size_t drawnFrom = order.size();
    if (!node.children.empty()) place(node.children.front(), parent, origin, in);
    unread(drawnFrom);
  }

  void field(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in) {
    const Element& element = *node.element;
    const Node& n = element.node;
    const std::string& id = element.identity;
    Shown& one = widget(id + "#field", WidgetKind::entry, parent, node.content, origin, [&](Shown& s) {
      s.identity = id;
      GtkWidget* entry = gtk_entry_new();
      connectField(entry, id);
      return entry;
    });
    const bool plain = n.modifiers.textFieldStyle == TextFieldStyle::plain;
    gtk_widget_add_css_class(one.widget, plain ? "velunor-plain-field" : "velunor-field");
    gtk_widget_remove_css_class(one.widget, plain ? "velunor-field" : "velunor-plain-field");
    gtk_entry_set_placeholder_text(GTK_ENTRY(one.widget), n.prompt.c_str());
    gtk_entry_set_visibility(GTK_ENTRY(one.widget), n.contentType != ContentType::password);
    echo(one.widget, window.fieldText(element));
    gtk_widget_set_sensitive(one.widget, element.environment.enabled);
    gtk_widget_set_opacity(one.widget, in.opacity);
    describe(one.widget, element, n.prompt);
  }

  // The view's text shown in the field when it differs from what the field
  // holds (an edit the view changed or refused), the caret kept where it
  // was or at the end of a shorter text.
  static void echo(GtkWidget* entry, const std::string& text) {
    const char* now = gtk_editable_get_text(GTK_EDITABLE(entry));
    if (text == now) return;
    const int caret = gtk_editable_get_position(GTK_EDITABLE(entry));
    gtk_editable_set_text(GTK_EDITABLE(entry), text.c_str());
    const int length = static_cast<int>(g_utf8_strlen(text.c_str(), -1));
    gtk_editable_set_position(GTK_EDITABLE(entry), std::min(caret, length));
  }

  void editor(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in) {
    const Element& element = *node.element;
    const std::string& id = element.identity;
    Shown& one = widget(id + "#editor", WidgetKind::textView, parent, node.content, origin, [&](Shown& s) {
      s.identity = id;
      GtkWidget* scroller = gtk_scrolled_window_new();
      GtkWidget* view = gtk_text_view_new();
      gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
      gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), view);
      s.inner = view;
      connectEditor(view, id);
      return scroller;
    });
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(one.inner));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* now = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
    const std::string text = window.fieldText(element);
    if (text != now) gtk_text_buffer_set_text(buffer, text.c_str(), static_cast<int>(text.size()));
    g_free(now);
    gtk_text_view_set_editable(GTK_TEXT_VIEW(one.inner), element.environment.enabled);
    gtk_widget_set_opacity(one.widget, in.opacity);
    describe(one.inner, element, {});
  }

  void sidebar(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited&) {
    const Element& element = *node.element;
    const Node& n = element.node;
    const std::string& id = element.identity;
    Shown& one = widget(id + "#sidebar", WidgetKind::sidebar, parent, node.content, origin, [&](Shown& s) {
      s.identity = id;
      // The rows are a list to a screen reader, each row a button named by
      // what it shows.
      GtkWidget* list = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_VERTICAL, "spacing", 2,
                                                "accessible-role", GTK_ACCESSIBLE_ROLE_LIST, nullptr));
      gtk_widget_add_css_class(list, "velunor-sidebar");
      return list;
    });
    std::vector<std::string> rows;
    for (const SidebarSection& section : n.sections) {
      rows.push_back("\x01" + section.title);
      for (const SidebarItem& item : section.items)
        rows.push_back(item.tag + "\n" + item.label + "\n" + item.badge.value_or(""));
    }
    if (one.options != rows) {
      while (GtkWidget* child = gtk_widget_get_first_child(one.widget)) gtk_box_remove(GTK_BOX(one.widget), child);
      for (const SidebarSection& section : n.sections) {
        if (!section.title.empty()) {
          GtkWidget* title = GTK_WIDGET(g_object_new(GTK_TYPE_LABEL, "label", section.title.c_str(), "xalign", 0.0F,
                                                     "accessible-role", GTK_ACCESSIBLE_ROLE_HEADING, nullptr));
          gtk_widget_add_css_class(title, "velunor-sidebar-heading");
          gtk_box_append(GTK_BOX(one.widget), title);
        }
        for (const SidebarItem& item : section.items) {
          GtkWidget* button = gtk_button_new();
          GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
          GtkWidget* label = gtk_label_new(item.label.c_str());
          gtk_label_set_xalign(GTK_LABEL(label), 0);
          gtk_widget_set_hexpand(label, TRUE);
          gtk_box_append(GTK_BOX(row), label);
          if (item.badge) gtk_box_append(GTK_BOX(row), gtk_label_new(item.badge->c_str()));
          gtk_button_set_child(GTK_BUTTON(button), row);
          // The button is named by its row's texts, which are not read again.
          const std::string name = item.badge ? item.label + ", " + *item.badge : item.label;
          gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
          gtk_accessible_update_state(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
          gtk_widget_add_css_class(button, "velunor-sidebar-item");
          gtk_widget_set_name(button, item.tag.c_str());
          connectPick(button, id, item.tag);
          gtk_box_append(GTK_BOX(one.widget), button);
        }
      }
      one.options = rows;
    }
    for (GtkWidget* child = gtk_widget_get_first_child(one.widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      if (!GTK_IS_BUTTON(child)) continue;
      const bool chosen = n.selection == gtk_widget_get_name(child);
      if (chosen)
        gtk_widget_add_css_class(child, "velunor-selected");
      else
        gtk_widget_remove_css_class(child, "velunor-selected");
      gtk_accessible_update_state(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_STATE_PRESSED,
                                  chosen ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
    }
  }

  void scroll(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in) {
    const Element& element = *node.element;
    Shown& one = widget(element.identity + "#scroll", WidgetKind::scroll, parent, node.content, origin, [](Shown& s) {
      GtkWidget* scroller = gtk_scrolled_window_new();
      gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
      s.inner = gtk_fixed_new();
      gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), s.inner);
      return scroller;
    });
    GtkWidget* inner = one.inner;
    children(node, inner, {node.content.x, node.content.y}, in);
    if (element.node.scrollTarget && *element.node.scrollTarget == "bottom") {
      GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(one.widget));
      gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment));
    }
  }

  // --- Input --------------------------------------------------------------

  struct Signal {
    State* state;
    std::string identity;
    std::string tag;
  };
  static void deleteSignal(gpointer data, GClosure*) { delete static_cast<Signal*>(data); }

  template <typename Handler>
  void connect(gpointer instance, const char* name, Handler handler, std::string identity, std::string tag = {}) {
    g_signal_connect_data(instance, name, G_CALLBACK(handler), new Signal{this, std::move(identity), std::move(tag)},
                          deleteSignal, GConnectFlags{});
  }

  void connectPress(GtkWidget* button, const std::string& identity) {
    connect(
        button, "clicked",
        +[](GtkButton*, Signal* s) {
          if (!s->state->applying) s->state->window.press(s->identity);
        },
        identity);
  }

  void connectPick(GtkWidget* button, const std::string& identity, const std::string& tag) {
    connect(
        button, "clicked",
        +[](GtkButton*, Signal* s) {
          if (!s->state->applying) s->state->window.pick(s->identity, s->tag);
        },
        identity, tag);
  }

  GtkWidget* makeSwitch(const std::string& identity) {
    GtkWidget* toggle = gtk_switch_new();
    gtk_widget_add_css_class(toggle, "velunor-switch");
    // The view decides: the switch shows its state when the view renders it.
    connect(
        toggle, "state-set",
        +[](GtkSwitch*, gboolean, Signal* s) -> gboolean {
          if (!s->state->applying) s->state->window.toggle(s->identity);
          return TRUE;
        },
        identity);
    return toggle;
  }

  GtkWidget* makeCheckbox(const std::string& identity) {
    GtkWidget* toggle = gtk_check_button_new();
    connect(
        toggle, "toggled",
        +[](GtkCheckButton*, Signal* s) {
          if (!s->state->applying) s->state->window.toggle(s->identity);
        },
        identity);
    return toggle;
  }

  GtkWidget* makeDropDown(Shown& one) {
    GtkWidget* dropDown = gtk_drop_down_new(nullptr, nullptr);
    gtk_widget_add_css_class(dropDown, "velunor-popup");
    connect(
        dropDown, "notify::selected",
        +[](GtkDropDown* widget, GParamSpec*, Signal* s) {
          if (s->state->applying) return;
          const guint at = gtk_drop_down_get_selected(widget);
          const auto found = s->state->shown.find(s->tag);
          if (found == s->state->shown.end() || at >= found->second.options.size()) return;
          s->state->window.pick(s->identity, found->second.options[at]);
        },
        one.identity, one.identity + "#popup");
    return dropDown;
  }

  void connectFocus(GtkWidget* widget, const std::string& identity) {
    GtkEventController* focus = gtk_event_controller_focus_new();
    connect(
        focus, "enter",
        +[](GtkEventControllerFocus*, Signal* s) {
          if (!s->state->applying && s->state->window.focusedIdentity() != s->identity)
            s->state->window.focus(s->identity);
        },
        identity);
    gtk_widget_add_controller(widget, focus);
  }

  void connectField(GtkWidget* entry, const std::string& identity) {
    connect(
        entry, "changed",
        +[](GtkEditable* editable, Signal* s) {
          if (!s->state->applying) s->state->window.edit(s->identity, gtk_editable_get_text(editable));
        },
        identity);
    connect(
        entry, "activate",
        +[](GtkEntry*, Signal* s) {
          if (!s->state->applying) s->state->window.submit(s->identity);
        },
        identity);
    connectFocus(entry, identity);
  }

  void connectEditor(GtkWidget* view, const std::string& identity) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    connect(
        buffer, "changed",
        +[](GtkTextBuffer* changed, Signal* s) {
          if (s->state->applying) return;
          GtkTextIter start, end;
          gtk_text_buffer_get_bounds(changed, &start, &end);
          gchar* text = gtk_text_buffer_get_text(changed, &start, &end, TRUE);
          s->state->window.edit(s->identity, text);
          g_free(text);
        },
        identity);
    connectFocus(view, identity);
  }

  // The view's focus shown by GTK's: a field the view focused takes the
  // keyboard unless it already has it.
  void applyFocus() {
    const auto focused = window.focusedIdentity();
    if (!focused) return;
    for (const auto& [key, one] : shown) {
      if (one.identity != *focused || (one.kind != WidgetKind::entry && one.kind != WidgetKind::textView)) continue;
      GtkWidget* target = one.inner != nullptr ? one.inner : one.widget;
      GtkWidget* now = gtk_root_get_focus(GTK_ROOT(toplevel));
      if (now == nullptr || (now != target && !gtk_widget_is_ancestor(now, target))) gtk_widget_grab_focus(target);
      return;
    }
  }

  bool key(guint keyval, GdkModifierType state) {
    KeyPress press;
    press.modifiers = modifiersOf(state);
    if (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter) {
      press.key = "return";
    } else if (keyval == GDK_KEY_Escape) {
      press.key = "escape";
    } else {
      const gunichar c = gdk_keyval_to_unicode(keyval);
      if (c == 0) return false;
      char buffer[8] = {};
      g_unichar_to_utf8(g_unichar_tolower(c), buffer);
      press.key = buffer;
    }
    if (window.key(press)) return true;
    return press.key == "escape" && press.modifiers == 0 && window.dismiss();
  }

  void hover(double x, double y) {
    const LayoutNode* hit = under(laid, x, y);
    std::optional<std::string> now;
    if (hit != nullptr) now = hit->element->identity;
    if (now == hovered) return;
    hovered = now;
    window.hover(now);
  }

  // --- The window ---------------------------------------------------------

  // The least the content takes: a fixed window's whole content, else the
  // smallest the user may make it. The window's default size counts a title
  // bar the toolkit draws itself (where the compositor draws none), so a
  // fixed window held only by it would lose the bar's height from its
  // content, its bottom row cut off.
  void holdContent() {
    const std::optional<Size> least = setup.resizable ? setup.minimum : std::optional<Size>(setup.content);
    if (!least) return;
    gtk_widget_set_size_request(sensor, static_cast<int>(std::lround(least->width)),
                                static_cast<int>(std::lround(least->height)));
  }

  void build() {
    if (!gtk_is_initialized()) gtk_init();
    static bool styled = false;
    if (!styled) {
      GtkCssProvider* provider = gtk_css_provider_new();
      gtk_css_provider_load_from_data(provider, styleSheet, -1);
      gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      g_object_unref(provider);
      styled = true;
    }
    // The window's role given as it is made: left to the class, GTK 4.8
    // announces a window made after a floating panel of the process has
    // come and gone as a plain filler, not as a window.
    toplevel = GTK_WIDGET(g_object_new(GTK_TYPE_WINDOW, "accessible-role", GTK_ACCESSIBLE_ROLE_WINDOW, nullptr));
    g_object_ref_sink(toplevel);
    gtk_widget_add_css_class(toplevel, "velunor-view-host");
    if (setup.transparent) gtk_widget_add_css_class(toplevel, "velunor-transparent");
    gtk_window_set_title(GTK_WINDOW(toplevel), setup.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(toplevel), static_cast<int>(std::lround(setup.content.width)),
                                static_cast<int>(std::lround(setup.content.height)));
    gtk_window_set_resizable(GTK_WINDOW(toplevel), setup.resizable);
    gtk_window_set_decorated(GTK_WINDOW(toplevel), setup.decorated);

    GtkWidget* overlay = gtk_overlay_new();
    sensor = gtk_drawing_area_new();
    gtk_accessible_update_state(GTK_ACCESSIBLE(sensor), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    gtk_widget_set_hexpand(sensor, TRUE);
    gtk_widget_set_vexpand(sensor, TRUE);
    holdContent();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), sensor);
    fixed = gtk_fixed_new();
    gtk_widget_set_halign(fixed, GTK_ALIGN_START);
    gtk_widget_set_valign(fixed, GTK_ALIGN_START);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), fixed);
    // The window's size is its content's: the placed widgets never make it
    // larger.
    gtk_overlay_set_clip_overlay(GTK_OVERLAY(overlay), fixed, TRUE);
    gtk_window_set_child(GTK_WINDOW(toplevel), overlay);

    g_signal_connect(sensor, "resize", G_CALLBACK((+[](GtkDrawingArea*, int width, int height, State* self) {
                       const Size now{static_cast<double>(width), static_cast<double>(height)};
                       if (now == self->size || self->relayoutQueued) return;
                       self->size = now;
                       // Widgets are not added while GTK allocates: the new layout waits
                       // for the allocation to end.
                       self->relayoutQueued = true;
                       self->relayout = g_idle_add_full(
                           G_PRIORITY_HIGH_IDLE,
                           +[](gpointer data) -> gboolean {
                             auto* me = static_cast<State*>(data);
                             me->relayoutQueued = false;
                             me->relayout = 0;
                             me->update();
                             return G_SOURCE_REMOVE;
                           },
                           self, nullptr);
                     })),
                     this);

    GtkEventController* keys = gtk_event_controller_key_new();
    g_signal_connect(keys, "key-pressed",
                     G_CALLBACK((+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                                     State* self) -> gboolean { return self->key(keyval, state); })),
                     this);
    gtk_widget_add_controller(toplevel, keys);

    GtkEventController* motion = gtk_event_controller_motion_new();
    g_signal_connect(
        motion, "motion",
        G_CALLBACK((+[](GtkEventControllerMotion*, double x, double y, State* self) { self->hover(x, y); })), this);
    g_signal_connect(motion, "enter", G_CALLBACK((+[](GtkEventControllerMotion*, double x, double y, State* self) {
                       if (self->pointer) self->pointer(true);
                       self->hover(x, y);
                     })),
                     this);
    g_signal_connect(motion, "leave", G_CALLBACK((+[](GtkEventControllerMotion*, State* self) {
                       if (self->pointer) self->pointer(false);
                       if (!self->hovered) return;
                       self->hovered.reset();
                       self->window.hover(std::nullopt);
                     })),
                     this);
    gtk_widget_add_controller(overlay, motion);

    g_signal_connect(toplevel, "close-request", G_CALLBACK((+[](GtkWindow*, State* self) -> gboolean {
                       if (self->closeRequested) self->closeRequested();
                       return TRUE;
                     })),
                     this);
    g_signal_connect(toplevel, "realize", G_CALLBACK((+[](GtkWidget*, State* self) { self->realized(); })), this);
    g_signal_connect(toplevel, "map", G_CALLBACK((+[](GtkWidget*, State* self) {
                       applyX11Setup(gtk_native_get_surface(GTK_NATIVE(self->toplevel)), self->setup.focusable,
                                     self->setup.keepAbove, std::nullopt);
                       applyWaylandSetup(gtk_native_get_surface(GTK_NATIVE(self->toplevel)), self->setup.title,
                                         self->setup.focusable, self->setup.keepAbove, self->setup.position);
                     })),
                     this);
    g_signal_connect(toplevel, "unrealize", G_CALLBACK((+[](GtkWidget*, State* self) { self->unrealized(); })), this);
  }

  // What GTK 4 leaves to the X window itself: where it goes, whether it
  // takes the keyboard and whether it stays above others.
  void realized() {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(toplevel));
    clock = gdk_surface_get_frame_clock(surface);
    paintHandler = g_signal_connect(clock, "after-paint", G_CALLBACK((+[](GdkFrameClock*, State* self) {
                                      self->shapeToDrawing();
                                      // What was drawn is on the X server before anyone is told.
                                      gdk_display_sync(gtk_widget_get_display(self->toplevel));
                                      // On Wayland the compositor may only now have said how a window asks
                                      // for its place.
                                      GdkSurface* drawnOn = gtk_native_get_surface(GTK_NATIVE(self->toplevel));
                                      if (!waylandPlaced(drawnOn))
                                        applyWaylandSetup(drawnOn, self->setup.title, self->setup.focusable,
                                                          self->setup.keepAbove, self->setup.position);
                                      ++self->draws;
                                      if (self->drawn) self->drawn();
                                    })),
                                    this);
    applyX11Setup(surface, setup.focusable, setup.keepAbove, setup.position);
    applyWaylandSetup(surface, setup.title, setup.focusable, setup.keepAbove, setup.position);
    if (setup.transparent) {
      // A compositing manager that starts or ends changes what the X
      // server can show of the window.
      compositedHandler = g_signal_connect(gtk_widget_get_display(toplevel), "notify::composited",
                                           G_CALLBACK((+[](GdkDisplay*, GParamSpec*, State* self) {
                                             self->shapeStale = true;
                                             self->shape.solid.reset();
                                             gtk_widget_queue_draw(self->toplevel);
                                           })),
                                           this);
    }
  }

  // A window with no background of its own takes the pointer only where it
  // draws, so that a press beside what it shows reaches the window beneath,
  // and without a compositor the X server shows only what it draws solid:
  // the clear rest would show black. GTK sets the window's whole box as its
  // input region as it allocates it, so the region is set again after each
  // paint; it is measured again only after an update.
  void shapeToDrawing() {
    if (!setup.transparent) return;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(toplevel));
    if (surface == nullptr) return;
    if (shapeStale) {
      std::vector<DrawnPiece> pieces;
      for (const auto& [key, one] : shown) {
        if (one.widget == nullptr || !gtk_widget_get_mapped(one.widget)) continue;
        graphene_rect_t bounds;
        if (!gtk_widget_compute_bounds(one.widget, toplevel, &bounds)) continue;
        // What a widget draws is seen through every container it sits in.
        double opacity = 1;
        for (GtkWidget* at = one.widget; at != nullptr && at != toplevel; at = gtk_widget_get_parent(at)) {
          opacity *= gtk_widget_get_opacity(at);
        }
        pieces.push_back({{bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height},
                          one.kind == WidgetKind::drawing ? one.paint.get() : nullptr,
                          opacity});
      }
      DrawnArea measured = drawnArea(pieces, gdk_surface_get_width(surface), gdk_surface_get_height(surface));
      shapeStale = false;
      const bool solidChanged = !sameRegion(measured.solid.get(), shape.solid.get());
      shape = std::move(measured);
      if (solidChanged) applyX11BoundingShape(surface, shape.solid.get());
    }
    gdk_surface_set_input_region(surface, shape.touched.get());
  }

  void unrealized() {
    if (clock != nullptr && paintHandler != 0) g_signal_handler_disconnect(clock, paintHandler);
    if (compositedHandler != 0) g_signal_handler_disconnect(gtk_widget_get_display(toplevel), compositedHandler);
    clock = nullptr;
    paintHandler = 0;
    compositedHandler = 0;
    shape = {};
    shapeStale = true;
  }
};

ViewHost::ViewHost(ViewWindow& window, HostedWindowSetup setup)
    : state_(std::make_unique<State>(window, std::move(setup))) {
  state_->build();
  state_->update();
  window.setRenderObserver([state = state_.get()] { state->update(); });
}

ViewHost::~ViewHost() {
  state_->window.setRenderObserver({});
  // A window resized just before it goes has its new layout queued.
  if (state_->relayout != 0) g_source_remove(state_->relayout);
  state_->applying = true;
  gtk_window_destroy(GTK_WINDOW(state_->toplevel));
  state_->unrealized();
  for (auto& [key, one] : state_->shown) {
    if (one.widget != nullptr) g_object_unref(one.widget);
  }
  g_object_unref(state_->toplevel);
}

void ViewHost::show(const std::string& activationToken) {
  GtkWindow* window = GTK_WINDOW(state_->toplevel);
  if (activationToken.empty()) {
    gtk_window_present(window);
    return;
  }
  // The token's time, when it carries one, is the request's: a window
  // manager that prevents focus stealing compares it with the person's
  // last input.
  guint32 time = GDK_CURRENT_TIME;
  if (const auto at = activationToken.rfind("_TIME"); at != std::string::npos) {
    time = static_cast<guint32>(std::strtoul(activationToken.c_str() + at + 5, nullptr, 10));
  }
  gtk_window_set_startup_id(window, activationToken.c_str());
  gtk_window_present_with_time(window, time);
}
void ViewHost::place(Point topLeading, Size content) {
  state_->setup.position = topLeading;
  state_->setup.content = content;
  gtk_window_set_default_size(GTK_WINDOW(state_->toplevel), static_cast<int>(std::lround(content.width)),
                              static_cast<int>(std::lround(content.height)));
  state_->holdContent();
  if (gtk_widget_get_realized(state_->toplevel)) {
    applyX11Setup(gtk_native_get_surface(GTK_NATIVE(state_->toplevel)), state_->setup.focusable,
                  state_->setup.keepAbove, topLeading);
    applyWaylandSetup(gtk_native_get_surface(GTK_NATIVE(state_->toplevel)), state_->setup.title,
                      state_->setup.focusable, state_->setup.keepAbove, topLeading);
  }
}

void ViewHost::hide() { gtk_widget_set_visible(state_->toplevel, FALSE); }

void ViewHost::setModalFor(ViewHost* parent) {
  gtk_window_set_transient_for(GTK_WINDOW(state_->toplevel),
                               parent != nullptr ? GTK_WINDOW(parent->state_->toplevel) : nullptr);
  gtk_window_set_modal(GTK_WINDOW(state_->toplevel), parent != nullptr);
}

bool ViewHost::isMapped() const { return gtk_widget_get_mapped(state_->toplevel); }
void ViewHost::setDrawnHandler(std::function<void()> handler) { state_->drawn = std::move(handler); }
void ViewHost::setPointerHandler(std::function<void(bool)> handler) { state_->pointer = std::move(handler); }
void ViewHost::setCloseHandler(std::function<void()> handler) { state_->closeRequested = std::move(handler); }
std::size_t ViewHost::drawCount() const { return state_->draws; }

std::uint64_t ViewHost::xWindow() const {
  if (!gtk_widget_get_realized(state_->toplevel)) return 0;
  return x11Window(gtk_native_get_surface(GTK_NATIVE(state_->toplevel)));
}

Size ViewHost::contentSize() const { return state_->size; }
std::size_t ViewHost::widgetsMade() const { return state_->made; }
std::size_t ViewHost::widgetsShown() const { return state_->shown.size(); }
std::size_t ViewHost::updates() const { return state_->updates; }

std::optional<std::string> ViewHost::shownText(const std::string& identity) const {
  for (const char* part : {"#text", "#field", "#editor"}) {
    const auto found = state_->shown.find(identity + part);
    if (found == state_->shown.end()) continue;
    GtkWidget* widget = found->second.widget;
    if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
    if (GTK_IS_EDITABLE(widget)) return gtk_editable_get_text(GTK_EDITABLE(widget));
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(found->second.inner));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
    std::string out(text);
    g_free(text);
    return out;
  }
  return std::nullopt;
}

std::vector<std::string> ViewHost::shownTexts() const {
  std::vector<std::string> out;
  for (GtkWidget* widget : state_->order) {
    if (!GTK_IS_LABEL(widget)) continue;
    std::string text = gtk_label_get_text(GTK_LABEL(widget));
    std::ranges::replace(text, '\n', ' ');
    out.push_back(std::move(text));
  }
  return out;
}

std::vector<ViewHost::Misplaced> ViewHost::misplaced() const {
  std::vector<Misplaced> out;
  for (const auto& [key, one] : state_->shown) {
    if (one.widget == nullptr || !gtk_widget_get_mapped(one.widget)) continue;
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(one.widget, one.parent, &bounds)) continue;
    const Rect drawn{bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height};
    const double dx = std::max(one.box.x - drawn.x, 0.0) + std::max(drawn.maxX() - one.box.maxX(), 0.0);
    const double dy = std::max(one.box.y - drawn.y, 0.0) + std::max(drawn.maxY() - one.box.maxY(), 0.0);
    const double grown = std::max(drawn.width - one.box.width, 0.0) + std::max(drawn.height - one.box.height, 0.0);
    if (std::max({dx, dy, grown}) > 1.5) out.push_back({key, one.box, drawn});
  }
  return out;
}

std::optional<Rect> ViewHost::frameOf(const std::string& accessibilityIdentifier) const {
  const LayoutNode* found = findIdentified(state_->laid, accessibilityIdentifier);
  if (found == nullptr) return std::nullopt;
  return found->frame;
}

bool ViewHost::hasFocus(const std::string& identity) const {
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(state_->toplevel));
  if (focus == nullptr) return false;
  for (const auto& [key, one] : state_->shown) {
    if (one.identity != identity) continue;
    GtkWidget* target = one.inner != nullptr ? one.inner : one.widget;
    if (focus == target || gtk_widget_is_ancestor(focus, target)) return true;
  }
  return false;
}

namespace {

bool named(GtkWidget* widget, const std::string& name) {
  if (name == gtk_widget_get_name(widget)) return true;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (named(child, name)) return true;
  }
  return false;
}

}  // namespace

bool ViewHost::hasWidgetNamed(const std::string& accessibilityIdentifier) const {
  return named(state_->toplevel, accessibilityIdentifier);
}

}  // namespace VelunorPlatform::Views::Gtk
