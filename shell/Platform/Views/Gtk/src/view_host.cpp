#include "VelunorPlatform/Views/Gtk/view_host.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "view_host_state.hpp"
#include "wayland/wayland_window.hpp"
#include "x11/x11_window.hpp"

namespace VelunorPlatform::Views::Gtk {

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
  state_->sizeByDefault();
  state_->holdContent();
  if (gtk_widget_get_realized(state_->toplevel)) {
    applyX11Setup(gtk_native_get_surface(GTK_NATIVE(state_->toplevel)), state_->setup.focusable,
                  state_->setup.keepAbove, state_->windowCorner());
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
  if (!state_->shownBox) return found->frame;
  return Rect{found->frame.x - state_->shownBox->x, found->frame.y - state_->shownBox->y, found->frame.width,
              found->frame.height};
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
