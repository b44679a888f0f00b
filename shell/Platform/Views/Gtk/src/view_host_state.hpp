#pragma once

#include <gtk/gtk.h>

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VelunorPlatform/Views/Gtk/view_host.hpp"
#include "VelunorPlatform/Views/Measure/layout.hpp"
#include "VelunorPlatform/Views/Runtime/element.hpp"
#include "drawn_area.hpp"
#include "paint.hpp"
#include "pango_text_metrics.hpp"

namespace VelunorPlatform::Views::Gtk {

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

// The text of an element's runs and of its children's, in order.
std::string labelText(const Element& element);

// A host's window and what it shows: the view's laid-out node tree mirrored
// in GTK widgets updated in place by identity (widget_mirror.cpp, and the
// controls' own widgets in widget_controls.cpp), the input those widgets
// take back to the view (widget_input.cpp), and the window itself, its
// realization and its shape (host_window.cpp).
struct ViewHost::State {
  State(ViewWindow& w, HostedWindowSetup s) : window(w), setup(std::move(s)), size(setup.content) {}

  ViewWindow& window;
  HostedWindowSetup setup;
  Size size;
  PangoTextMetrics metrics;
  GtkWidget* toplevel = nullptr;
  GtkWidget* sensor = nullptr;  // fills the window and tells its size
  GtkWidget* fixed = nullptr;   // where the widgets are placed
  // A transparent window's content holder on X11: as large as the part of
  // the content it shows, `shownBox`.
  GtkWidget* shownPart = nullptr;
  // The part of the content such a window shows, in content points: the
  // box of what it draws; none shows the whole content.
  std::optional<Rect> shownBox;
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
  gulong configureHandler = 0;
  gulong revealHook = 0;  // an emission hook of the surfaces' render signal
  // A window kept to what it draws that a compositor blends shows nothing
  // from the moment it is moved and sized for a new look until it has drawn
  // that look at the size the X server told it after the move.
  bool hiddenForMove = false;
  unsigned long moveSerial = 0;                      // the move's request
  std::optional<std::array<int, 2>> configuredSize;  // device pixels, told after the move
  bool drawnWhole = false;                           // the new look, whole, at that size
  // Shows a window hidden for a move that the server told nothing of (a
  // window manager that kept it as it was) after five seconds. One whose
  // move was told but whose new look took longer to draw (a busy machine)
  // shows with its next drawing, whatever size that is drawn at: shown
  // before it, the last look would show at the window's new corner, and a
  // bar left hidden would be worse than one drawn a frame out of place.
  guint revealLimit = 0;
  bool revealAtDraw = false;
  void endHiding();
  GdkFrameClock* clock = nullptr;
  // A transparent window's shape: what it drew when last measured, and
  // whether an update may have changed that since.
  DrawnArea shape;
  bool shapeStale = true;
  // The surface's size when the shape was measured.
  std::array<int, 2> shapedAt{0, 0};

  // The node tree's mirror.
  void update();
  void remove(Shown& one);
  Shown& widget(const std::string& key, WidgetKind kind, GtkWidget* parent, const Rect& box, Point origin,
                const std::function<GtkWidget*(Shown&)>& make);
  GtkWidget* drawing(Shown& one, const Paint& p);
  void paintAt(const std::string& key, const Paint& p, GtkWidget* parent, const Rect& box, Point origin, double opacity,
               bool targets = false);
  void unread(std::size_t from);
  static Inherited inherit(const Element& element, Inherited in);
  void describe(GtkWidget* widget, const Element& element, const std::string& label);
  void place(const LayoutNode& node, GtkWidget* parent, Point origin, Inherited in);
  void children(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in,
                std::size_t skip = static_cast<std::size_t>(-1));
  void body(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in);
  void symbolAt(const std::string& key, const std::string& name, const Color& color, GtkWidget* parent, const Rect& box,
                Point origin, double opacity);
  // A shape painted in its paint; the primary level takes the inherited
  // foreground.
  void paintShape(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in);
  // A spinner turning, which no click reaches.
  void spinner(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in);
  // A sheet's or dialog's content, then its modal child on a card over a
  // dimming that takes the clicks meant for what is under it.
  void modal(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in);

  // The controls' widgets.
  static void nameDetached(Element& element, const std::string& identity);
  void inlineText(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in);
  Shown& label(const std::string& key, GtkWidget* parent, const Rect& box, Point origin, const std::string& markup);
  void text(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in);
  static std::string labelOfTag(const Element& picker, const std::string& tag);
  // A button in its style, named by its label and pressed when the view
  // marks it selected, its label or custom body drawn over it.
  void button(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in);
  // A switch or checkbox at its state, its label beside it.
  void toggle(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in);
  void picker(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in);
  void menu(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in);
  void field(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in);
  static void echo(GtkWidget* entry, const std::string& text);
  void editor(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in);
  void sidebar(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited&);
  void scroll(const LayoutNode& node, GtkWidget* parent, Point origin, const Inherited& in);

  // Input.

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
  void connectPress(GtkWidget* button, const std::string& identity);
  void connectPick(GtkWidget* button, const std::string& identity, const std::string& tag);
  GtkWidget* makeSwitch(const std::string& identity);
  GtkWidget* makeCheckbox(const std::string& identity);
  GtkWidget* makeDropDown(Shown& one);
  void connectFocus(GtkWidget* widget, const std::string& identity);
  void connectField(GtkWidget* entry, const std::string& identity);
  void connectEditor(GtkWidget* view, const std::string& identity);
  void applyFocus();
  bool key(guint keyval, GdkModifierType state);
  void hover(double x, double y);

  // The window.
  void holdContent();
  void build();
  void makeToplevel();
  GtkWidget* makeContentHolder();
  void relayoutOnResize();
  void followKeysAndPointer(GtkWidget* overlay);
  void followWindowLife();
  void realized();
  void shapeToDrawing();
  bool atConfiguredSize() const;
  void aboutToDraw(cairo_region_t* region);
  void revealDrawn();
  void keepToDrawing();
  std::optional<Point> windowCorner() const;
  void sizeByDefault();
  void unrealized();
};

}  // namespace VelunorPlatform::Views::Gtk
