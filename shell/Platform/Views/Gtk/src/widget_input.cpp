#include "view_host_state.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "VelunorPlatform/Events/modifier_flags.hpp"

namespace VelunorPlatform::Views::Gtk {
namespace {

std::uint64_t modifiersOf(GdkModifierType state) {
  std::uint64_t out = 0;
  if ((state & GDK_SHIFT_MASK) != 0) out |= ModifierFlag::shift;
  if ((state & GDK_CONTROL_MASK) != 0) out |= ModifierFlag::control;
  if ((state & GDK_ALT_MASK) != 0) out |= ModifierFlag::option;
  if ((state & (GDK_SUPER_MASK | GDK_META_MASK)) != 0) out |= ModifierFlag::command;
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

void ViewHost::State::connectPress(GtkWidget* button, const std::string& identity) {
  connect(
      button, "clicked",
      +[](GtkButton*, Signal* s) {
        if (!s->state->applying) s->state->window.press(s->identity);
      },
      identity);
}

void ViewHost::State::connectPick(GtkWidget* button, const std::string& identity, const std::string& tag) {
  connect(
      button, "clicked",
      +[](GtkButton*, Signal* s) {
        if (!s->state->applying) s->state->window.pick(s->identity, s->tag);
      },
      identity, tag);
}

GtkWidget* ViewHost::State::makeSwitch(const std::string& identity) {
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

GtkWidget* ViewHost::State::makeCheckbox(const std::string& identity) {
  GtkWidget* toggle = gtk_check_button_new();
  connect(
      toggle, "toggled",
      +[](GtkCheckButton*, Signal* s) {
        if (!s->state->applying) s->state->window.toggle(s->identity);
      },
      identity);
  return toggle;
}

GtkWidget* ViewHost::State::makeDropDown(Shown& one) {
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

void ViewHost::State::connectFocus(GtkWidget* widget, const std::string& identity) {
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

void ViewHost::State::connectField(GtkWidget* entry, const std::string& identity) {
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

void ViewHost::State::connectEditor(GtkWidget* view, const std::string& identity) {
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
void ViewHost::State::applyFocus() {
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

bool ViewHost::State::key(guint keyval, GdkModifierType state) {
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

void ViewHost::State::hover(double x, double y) {
  const LayoutNode* hit = under(laid, x, y);
  std::optional<std::string> now;
  if (hit != nullptr) now = hit->element->identity;
  if (now == hovered) return;
  hovered = now;
  window.hover(now);
}

}  // namespace VelunorPlatform::Views::Gtk
