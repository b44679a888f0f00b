#include "view_host_state.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "control_look.hpp"

namespace VelunorPlatform::Views::Gtk {
namespace {

void drawPaint(GtkDrawingArea*, cairo_t* cairo, int width, int height, gpointer data) {
  paint(cairo, *static_cast<std::shared_ptr<Paint>*>(data)->get(), width, height);
}

void deletePaint(gpointer data) { delete static_cast<std::shared_ptr<Paint>*>(data); }

}  // namespace

std::string labelText(const Element& element) {
  std::string out;
  for (const TextRun& run : element.node.runs) out += run.text;
  for (const Element& child : element.children) out += labelText(child);
  return out;
}

void ViewHost::State::update() {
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
  keepToDrawing();
}

// Each shown widget holds a reference of the host's, so that a widget
// whose container went first is still there to let go of.
void ViewHost::State::remove(Shown& one) {
  if (one.widget == nullptr) return;
  if (gtk_widget_get_parent(one.widget) != nullptr) gtk_fixed_remove(GTK_FIXED(one.parent), one.widget);
  g_object_unref(one.widget);
  one.widget = nullptr;
}

// The widget under `key`, made when it is new or of another kind, placed
// at `box` (window points) in `parent` whose origin is at `origin`.
Shown& ViewHost::State::widget(const std::string& key, WidgetKind kind, GtkWidget* parent, const Rect& box,
                               Point origin, const std::function<GtkWidget*(Shown&)>& make) {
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

GtkWidget* ViewHost::State::drawing(Shown& one, const Paint& p) {
  GtkWidget* area = gtk_drawing_area_new();
  one.paint = std::make_shared<Paint>(p);
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), drawPaint, new std::shared_ptr<Paint>(one.paint), deletePaint);
  gtk_widget_set_can_target(area, FALSE);
  // Shapes and fills are looks, not things a screen reader names.
  gtk_accessible_update_state(GTK_ACCESSIBLE(area), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
  return area;
}

void ViewHost::State::paintAt(const std::string& key, const Paint& p, GtkWidget* parent, const Rect& box, Point origin,
                              double opacity, bool targets) {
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
void ViewHost::State::unread(std::size_t from) {
  for (std::size_t i = from; i < order.size(); ++i) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(order[i]), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    unreadNow.insert(order[i]);
  }
}

Inherited ViewHost::State::inherit(const Element& element, Inherited in) {
  const Modifiers& m = element.node.modifiers;
  if (m.foreground) in.foreground = *m.foreground;
  if (m.font) {
    in.font = *m.font;
    in.fontSet = true;
  }
  if (m.opacity) in.opacity *= *m.opacity;
  return in;
}

void ViewHost::State::describe(GtkWidget* widget, const Element& element, const std::string& label) {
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

void ViewHost::State::place(const LayoutNode& node, GtkWidget* parent, Point origin, Inherited in) {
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

void ViewHost::State::children(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in,
                               std::size_t skip) {
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    if (i != skip) place(node.children[i], parent, origin, in);
  }
}

void ViewHost::State::paintShape(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in) {
  const Element& element = *node.element;
  const Node& n = element.node;
  const std::string& id = element.identity;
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
}

void ViewHost::State::spinner(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in) {
  Shown& one =
      widget(node.element->identity + "#spinner", WidgetKind::spinner, parent, node.content, origin, [](Shown&) {
        GtkWidget* spinner = gtk_spinner_new();
        gtk_spinner_start(GTK_SPINNER(spinner));
        gtk_widget_set_can_target(spinner, FALSE);
        return spinner;
      });
  gtk_widget_set_opacity(one.widget, in.opacity);
}

void ViewHost::State::modal(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in) {
  const std::string& id = node.element->identity;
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
    paintAt(
        id + "#card", card, parent,
        {modal.frame.x - inset, modal.frame.y - inset, modal.frame.width + 2 * inset, modal.frame.height + 2 * inset},
        origin, 1);
    place(modal, parent, origin, in);
  }
}

void ViewHost::State::body(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in) {
  const Element& element = *node.element;
  const Node& n = element.node;
  const std::string& id = element.identity;
  switch (n.kind) {
    case NodeKind::text:
      text(node, parent, origin, in);
      break;
    case NodeKind::shape:
      paintShape(node, parent, origin, in);
      break;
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
    case NodeKind::spinner:
      spinner(node, parent, origin, in);
      break;
    case NodeKind::button:
      button(node, parent, origin, in);
      break;
    case NodeKind::toggle:
      toggle(node, parent, origin, in);
      break;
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
      modal(node, parent, origin, in);
      break;
    default:
      children(node, parent, origin, in);
      break;
  }
}

// A named symbol drawn into a box; a name the symbols do not know (or a
// window without symbols) draws nothing.
void ViewHost::State::symbolAt(const std::string& key, const std::string& name, const Color& color, GtkWidget* parent,
                               const Rect& box, Point origin, double opacity) {
  const auto svg = setup.symbols != nullptr ? setup.symbols->svg(name) : std::nullopt;
  if (!svg) return;
  Paint p;
  p.kind = Paint::Kind::symbol;
  p.svg = *svg;
  p.color = color;
  paintAt(key, p, parent, box, origin, opacity);
}

}  // namespace VelunorPlatform::Views::Gtk
