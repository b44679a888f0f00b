#include "view_host_state.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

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

// A window's content holder as large as the part of the content the window
// shows (`shownBox`, or all of it), the content placed so that this part
// fills it.
struct ShownPart {
  GtkWidget widget;
  GtkWidget* content;
  const std::optional<Rect>* box;
};

GObjectClass* shownPartParent = nullptr;

ShownPart* asShownPart(gpointer instance) { return static_cast<ShownPart*>(instance); }

void initShownPartClass(gpointer klass, gpointer) {
  shownPartParent = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
  G_OBJECT_CLASS(klass)->dispose = +[](GObject* object) {
    ShownPart* self = asShownPart(object);
    if (self->content != nullptr) gtk_widget_unparent(self->content);
    self->content = nullptr;
    shownPartParent->dispose(object);
  };
  GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(klass);
  widgetClass->measure = +[](GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum, int* natural,
                             int* minimumBaseline, int* naturalBaseline) {
    ShownPart* self = asShownPart(widget);
    if (self->content == nullptr) return;
    if (!self->box->has_value()) {
      gtk_widget_measure(self->content, orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
      return;
    }
    const Rect& box = **self->box;
    *minimum = *natural =
        static_cast<int>(std::lround(orientation == GTK_ORIENTATION_HORIZONTAL ? box.width : box.height));
    *minimumBaseline = *naturalBaseline = -1;
  };
  widgetClass->size_allocate = +[](GtkWidget* widget, int width, int height, int baseline) {
    ShownPart* self = asShownPart(widget);
    if (self->content == nullptr) return;
    if (!self->box->has_value()) {
      gtk_widget_allocate(self->content, width, height, baseline, nullptr);
      return;
    }
    // The content keeps its own size; the part shown is moved to the
    // holder's corner.
    const Rect& box = **self->box;
    int contentWidth = 0, contentHeight = 0;
    gtk_widget_measure(self->content, GTK_ORIENTATION_HORIZONTAL, -1, &contentWidth, nullptr, nullptr, nullptr);
    gtk_widget_measure(self->content, GTK_ORIENTATION_VERTICAL, contentWidth, &contentHeight, nullptr, nullptr,
                       nullptr);
    const graphene_point_t shift{static_cast<float>(-box.x), static_cast<float>(-box.y)};
    gtk_widget_allocate(self->content, std::max(contentWidth, static_cast<int>(std::lround(box.maxX()))),
                        std::max(contentHeight, static_cast<int>(std::lround(box.maxY()))), -1,
                        gsk_transform_translate(nullptr, &shift));
  };
  gtk_widget_class_set_accessible_role(widgetClass, GTK_ACCESSIBLE_ROLE_GENERIC);
}

GtkWidget* makeShownPart(GtkWidget* content, const std::optional<Rect>& box) {
  static const GType type =
      g_type_register_static_simple(GTK_TYPE_WIDGET, "VelunorShownPart", sizeof(GtkWidgetClass), initShownPartClass,
                                    sizeof(ShownPart), nullptr, static_cast<GTypeFlags>(0));
  GtkWidget* made = GTK_WIDGET(g_object_new(type, nullptr));
  ShownPart* self = asShownPart(made);
  self->box = &box;
  self->content = content;
  gtk_widget_set_parent(content, made);
  return made;
}

// The host's style sheet, given to the display once for every window.
void addStyleSheet() {
  static bool styled = false;
  if (styled) return;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, styleSheet, -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
  styled = true;
}

}  // namespace

// The least the content takes: a fixed window's whole content, else the
// smallest the user may make it. The window's default size counts a title
// bar the toolkit draws itself (where the compositor draws none), so a
// fixed window held only by it would lose the bar's height from its
// content, its bottom row cut off.
void ViewHost::State::holdContent() {
  const std::optional<Size> least = setup.resizable ? setup.minimum : std::optional<Size>(setup.content);
  if (!least) return;
  gtk_widget_set_size_request(sensor, static_cast<int>(std::lround(least->width)),
                              static_cast<int>(std::lround(least->height)));
}

void ViewHost::State::build() {
  if (!gtk_is_initialized()) gtk_init();
  addStyleSheet();
  makeToplevel();
  GtkWidget* overlay = makeContentHolder();
  relayoutOnResize();
  followKeysAndPointer(overlay);
  followWindowLife();
}

void ViewHost::State::makeToplevel() {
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
}

// The window's child: the sensor that tells the content's size, under the
// fixed layer the widgets are placed on.
GtkWidget* ViewHost::State::makeContentHolder() {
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
  // A transparent window on X11 is only as large as what it draws: a
  // screenshot tool that reads a window of another visual than the
  // screen's from its own pixels (as `xwd -root` does) reads its whole box,
  // where the clear pixels are black. A fixed window's content is laid out
  // at its size all the same, and the window moved so that what it draws
  // stays where it was on the screen. On Wayland the compositor blends the
  // window's clear pixels in every picture it takes.
  if (setup.transparent && !setup.resizable && isX11(gtk_widget_get_display(toplevel))) {
    shownPart = makeShownPart(overlay, shownBox);
    gtk_window_set_child(GTK_WINDOW(toplevel), shownPart);
  } else {
    gtk_window_set_child(GTK_WINDOW(toplevel), overlay);
  }
  return overlay;
}

// A new size of the content lays the widgets out again.
void ViewHost::State::relayoutOnResize() {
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
}

// The keys pressed in the window and the pointer over its content.
void ViewHost::State::followKeysAndPointer(GtkWidget* overlay) {
  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed",
                   G_CALLBACK((+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                                   State* self) -> gboolean { return self->key(keyval, state); })),
                   this);
  gtk_widget_add_controller(toplevel, keys);

  GtkEventController* motion = gtk_event_controller_motion_new();
  g_signal_connect(motion, "motion",
                   G_CALLBACK((+[](GtkEventControllerMotion*, double x, double y, State* self) { self->hover(x, y); })),
                   this);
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
}

// The window's close button, its showing and hiding, and its X or Wayland
// surface coming and going.
void ViewHost::State::followWindowLife() {
  g_signal_connect(toplevel, "close-request", G_CALLBACK((+[](GtkWindow*, State* self) -> gboolean {
                     if (self->closeRequested) self->closeRequested();
                     return TRUE;
                   })),
                   this);
  g_signal_connect(toplevel, "realize", G_CALLBACK((+[](GtkWidget*, State* self) { self->realized(); })), this);
  // A window hidden when it is taken off the screen shows when it comes
  // back, drawn anew.
  g_signal_connect(toplevel, "unmap", G_CALLBACK((+[](GtkWidget*, State* self) {
                     if (self->hiddenForMove) self->endHiding();
                   })),
                   this);
  g_signal_connect(toplevel, "map", G_CALLBACK((+[](GtkWidget*, State* self) {
                     // The shape is set again each time the window is shown, so that a
                     // window manager framing it as it maps it finds it shaped.
                     if (self->setup.transparent) {
                       self->shapeStale = true;
                       self->shape.solid.reset();
                     }
                     // And its place: GTK writes the window's size hints anew as it
                     // shows it, without the position, and a window manager that
                     // read those places the window by its own rule (the screen's
                     // middle).
                     applyX11Setup(gtk_native_get_surface(GTK_NATIVE(self->toplevel)), self->setup.focusable,
                                   self->setup.keepAbove, self->windowCorner());
                     applyWaylandSetup(gtk_native_get_surface(GTK_NATIVE(self->toplevel)), self->setup.title,
                                       self->setup.focusable, self->setup.keepAbove, self->setup.position);
                   })),
                   this);
  g_signal_connect(toplevel, "unrealize", G_CALLBACK((+[](GtkWidget*, State* self) { self->unrealized(); })), this);
}

// What GTK 4 leaves to the X window itself: where it goes, whether it
// takes the keyboard and whether it stays above others.
void ViewHost::State::realized() {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(toplevel));
  clock = gdk_surface_get_frame_clock(surface);
  paintHandler = g_signal_connect(clock, "after-paint", G_CALLBACK((+[](GdkFrameClock*, State* self) {
                                    self->revealDrawn();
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
  applyX11Setup(surface, setup.focusable, setup.keepAbove, windowCorner());
  applyWaylandSetup(surface, setup.title, setup.focusable, setup.keepAbove, setup.position);
  if (shownPart != nullptr) {
    configureHandler = watchX11Configures(
        surface,
        +[](void* data, int width, int height, unsigned long serial) {
          auto* self = static_cast<State*>(data);
          // One told before the server took the move is an earlier one's.
          if (!self->hiddenForMove || serial < self->moveSerial) return;
          self->configuredSize = std::array<int, 2>{width, height};
          self->drawnWhole = false;
          // The look may have been drawn before the move: it is drawn
          // again at the place and size given.
          gtk_widget_queue_draw(self->toplevel);
        },
        this);
    // Told of each drawing of a surface before the toolkit draws.
    revealHook = g_signal_add_emission_hook(
        g_signal_lookup("render", GDK_TYPE_SURFACE), 0,
        +[](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
          auto* self = static_cast<State*>(data);
          if (g_value_get_object(&values[0]) == gtk_native_get_surface(GTK_NATIVE(self->toplevel)))
            self->aboutToDraw(static_cast<cairo_region_t*>(g_value_get_boxed(&values[1])));
          return TRUE;
        },
        this, nullptr);
  }
  if (setup.transparent) {
    exposeX11WhenResized(surface);
    // A compositing manager that starts or ends changes what the X
    // server can show of the window.
    compositedHandler = watchX11Compositor(
        gtk_widget_get_display(toplevel),
        +[](void* data) {
          auto* self = static_cast<State*>(data);
          self->shapeStale = true;
          self->shape.solid.reset();
          gtk_widget_queue_draw(self->toplevel);
        },
        this);
  }
}

// A window with no background of its own takes the pointer only where it
// draws, so that a press beside what it shows reaches the window beneath,
// and without a compositor the X server shows only what it draws solid:
// the clear rest would show black. GTK sets the window's whole box as its
// input region as it allocates it, so the region is set again after each
// paint; it is measured again only after an update.
void ViewHost::State::shapeToDrawing() {
  if (!setup.transparent) return;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(toplevel));
  if (surface == nullptr) return;
  // A window kept to what it draws is measured again once the X server
  // has given it its new size.
  const std::array<int, 2> now{gdk_surface_get_width(surface), gdk_surface_get_height(surface)};
  if (shapeStale || now != shapedAt) {
    shapedAt = now;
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

// Whether the surface has the size the X server told it after the move.
bool ViewHost::State::atConfiguredSize() const {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(toplevel));
  if (surface == nullptr || !configuredSize) return false;
  const int scale = gdk_surface_get_scale_factor(surface);
  return *configuredSize ==
         std::array<int, 2>{gdk_surface_get_width(surface) * scale, gdk_surface_get_height(surface) * scale};
}

// A window hidden for a move shows again once it has drawn its new look at
// the size the X server told it after the move, all of it in that frame
// (the part the toolkit is about to draw is widened to the whole window):
// the toolkit would draw only what it was told changed, and a compositor
// would show the rest as the window held it before.
void ViewHost::State::aboutToDraw(cairo_region_t* region) {
  if (!hiddenForMove || !(atConfiguredSize() || revealAtDraw)) return;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(toplevel));
  const cairo_rectangle_int_t whole{0, 0, gdk_surface_get_width(surface), gdk_surface_get_height(surface)};
  cairo_region_union_rectangle(region, &whole);
  drawnWhole = true;
}

void ViewHost::State::revealDrawn() {
  if (!hiddenForMove || !drawnWhole) return;
  endHiding();
}

void ViewHost::State::endHiding() {
  if (revealLimit != 0) g_source_remove(revealLimit);
  revealLimit = 0;
  hiddenForMove = false;
  drawnWhole = false;
  revealAtDraw = false;
  configuredSize.reset();
  hideX11(gtk_native_get_surface(GTK_NATIVE(toplevel)), false);
}

void ViewHost::State::unrealized() {
  if (clock != nullptr && paintHandler != 0) g_signal_handler_disconnect(clock, paintHandler);
  if (compositedHandler != 0) g_signal_handler_disconnect(gtk_widget_get_display(toplevel), compositedHandler);
  if (configureHandler != 0) g_signal_handler_disconnect(gtk_widget_get_display(toplevel), configureHandler);
  if (revealHook != 0) g_signal_remove_emission_hook(g_signal_lookup("render", GDK_TYPE_SURFACE), revealHook);
  if (revealLimit != 0) g_source_remove(revealLimit);
  revealLimit = 0;
  configureHandler = 0;
  revealHook = 0;
  hiddenForMove = false;
  drawnWhole = false;
  revealAtDraw = false;
  configuredSize.reset();
  clock = nullptr;
  paintHandler = 0;
  compositedHandler = 0;
  shape = {};
  shapeStale = true;
  shapedAt = {0, 0};
}

// The window is kept to the box of what the layout placed (each widget of
// the window's own container), in whole points, and moved and sized in one
// request as that box changes, so that the drawing stays where the layout
// put it on the screen.
void ViewHost::State::keepToDrawing() {
  if (shownPart == nullptr) return;
  std::optional<Rect> box;
  for (const auto& [key, one] : shown) {
    if (one.widget == nullptr || one.parent != fixed || one.box.width <= 0 || one.box.height <= 0) continue;
    if (!box) {
      box = one.box;
      continue;
    }
    const double minX = std::min(box->x, one.box.x), minY = std::min(box->y, one.box.y);
    box = Rect{minX, minY, std::max(box->maxX(), one.box.maxX()) - minX, std::max(box->maxY(), one.box.maxY()) - minY};
  }
  if (box) {
    const double minX = std::max(0.0, std::floor(box->x)), minY = std::max(0.0, std::floor(box->y));
    const double maxX = std::min(size.width, std::ceil(box->maxX())),
                 maxY = std::min(size.height, std::ceil(box->maxY()));
    box = maxX > minX && maxY > minY ? std::optional<Rect>(Rect{minX, minY, maxX - minX, maxY - minY}) : std::nullopt;
  }
  if (box == shownBox) return;
  shownBox = box;
  gtk_widget_queue_resize(shownPart);
  sizeByDefault();
  const auto corner = windowCorner();
  if (!corner || !gtk_widget_get_realized(toplevel)) return;
  // The X server would show the last look's pixels at the window's new
  // corner (a window manager moves its frame with them) until the new look
  // is drawn: where a compositor blends the window, it shows nothing
  // meanwhile.
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(toplevel));
  if (gtk_widget_get_mapped(toplevel)) {
    hiddenForMove = hideX11(surface, true);
    configuredSize.reset();
    drawnWhole = false;
    revealAtDraw = false;
    // Shown again all the same where the move is not answered in time (a
    // window manager that drops the request), or with its next drawing
    // where it is answered but the look not drawn in time: a busy machine
    // may take seconds.
    if (hiddenForMove && revealLimit == 0)
      revealLimit = g_timeout_add(
          5000,
          +[](gpointer data) -> gboolean {
            auto* self = static_cast<State*>(data);
            self->revealLimit = 0;
            if (!self->hiddenForMove) return G_SOURCE_REMOVE;
            if (!self->configuredSize) {
              self->endHiding();
              return G_SOURCE_REMOVE;
            }
            self->revealAtDraw = true;
            gtk_widget_queue_draw(self->toplevel);
            return G_SOURCE_REMOVE;
          },
          this);
  }
  moveSerial = placeX11(surface, {corner->x, corner->y, shownBox ? shownBox->width : size.width,
                                  shownBox ? shownBox->height : size.height});
}

// Where the window's top-leading corner goes: the content's corner, moved
// to the corner of the part the window shows.
std::optional<Point> ViewHost::State::windowCorner() const {
  if (!setup.position) return std::nullopt;
  if (!shownBox) return setup.position;
  return Point{setup.position->x + shownBox->x, setup.position->y + shownBox->y};
}

void ViewHost::State::sizeByDefault() {
  const Size shownSize = shownBox ? Size{shownBox->width, shownBox->height} : setup.content;
  gtk_window_set_default_size(GTK_WINDOW(toplevel), static_cast<int>(std::lround(shownSize.width)),
                              static_cast<int>(std::lround(shownSize.height)));
}

}  // namespace VelunorPlatform::Views::Gtk
