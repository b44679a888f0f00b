#include "view_host_state.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "control_look.hpp"

namespace VelunorPlatform::Views::Gtk {
namespace {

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

}  // namespace

void ViewHost::State::nameDetached(Element& element, const std::string& identity) {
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
void ViewHost::State::inlineText(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in) {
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
      const std::string key = element.identity + "#text" + (labels == 0 ? std::string{} : ":" + std::to_string(labels));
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
                 parent, {at.x + piece.x, at.y + line.height - side - run.baselineOffset, side, side}, origin, opacity);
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

Shown& ViewHost::State::label(const std::string& key, GtkWidget* parent, const Rect& box, Point origin,
                              const std::string& markup) {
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

void ViewHost::State::text(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in) {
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
  const Rect box{node.content.x + left, node.content.y + top, std::max(0.0, right - left), std::max(0.0, bottom - top)};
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
std::string ViewHost::State::labelOfTag(const Element& picker, const std::string& tag) {
  const auto at = std::ranges::find(picker.node.tags, tag);
  const std::size_t option = static_cast<std::size_t>(at - picker.node.tags.begin()) + 1;
  if (at == picker.node.tags.end() || option >= picker.children.size()) return tag;
  std::string shown = labelText(picker.children[option]);
  return shown.empty() ? tag : shown;
}

void ViewHost::State::button(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in) {
  const Element& element = *node.element;
  const Node& n = element.node;
  const std::string& id = element.identity;
  const bool enabled = element.environment.enabled;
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
    gtk_accessible_update_state(GTK_ACCESSIBLE(one.widget), GTK_ACCESSIBLE_STATE_PRESSED, GTK_ACCESSIBLE_TRISTATE_TRUE,
                                -1);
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
}

void ViewHost::State::toggle(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in) {
  const Element& element = *node.element;
  const Node& n = element.node;
  const std::string& id = element.identity;
  const bool enabled = element.environment.enabled;
  const bool isSwitch = n.toggleStyle == ToggleStyle::switchStyle;
  Shown& one = widget(id + "#toggle", isSwitch ? WidgetKind::toggleSwitch : WidgetKind::checkbox, parent, node.control,
                      origin, [&](Shown& s) {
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
}

void ViewHost::State::picker(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in) {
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
    gtk_drop_down_set_selected(GTK_DROP_DOWN(one.widget), at == n.tags.end() ? GTK_INVALID_LIST_POSITION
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
                                tag == n.selection ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
  }
}

void ViewHost::State::menu(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in) {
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

void ViewHost::State::field(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in) {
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
void ViewHost::State::echo(GtkWidget* entry, const std::string& text) {
  const char* now = gtk_editable_get_text(GTK_EDITABLE(entry));
  if (text == now) return;
  const int caret = gtk_editable_get_position(GTK_EDITABLE(entry));
  gtk_editable_set_text(GTK_EDITABLE(entry), text.c_str());
  const int length = static_cast<int>(g_utf8_strlen(text.c_str(), -1));
  gtk_editable_set_position(GTK_EDITABLE(entry), std::min(caret, length));
}

void ViewHost::State::editor(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in) {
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

void ViewHost::State::sidebar(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited&) {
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

void ViewHost::State::scroll(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in) {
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

}  // namespace VelunorPlatform::Views::Gtk
