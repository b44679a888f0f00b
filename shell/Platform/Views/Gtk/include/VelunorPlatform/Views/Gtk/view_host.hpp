#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Symbols/system_symbols.hpp"
#include "VelunorPlatform/Views/Layout/geometry.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"
#include "VelunorPlatform/Windows/rect.hpp"

namespace VelunorPlatform::Views::Gtk {

// How the desktop window around a window of views looks and behaves.
struct HostedWindowSetup {
  std::string title;
  Size content{480, 320};         // the content's size in points
  std::optional<Size> minimum{};  // the smallest the user may make it
  bool resizable = true;
  // A window without the title bar and border, for a panel that draws its
  // own edge.
  bool decorated = true;
  // False: the window never takes the keyboard focus (clicks still reach it).
  bool focusable = true;
  bool keepAbove = false;
  // Where nothing is drawn the desktop shows through, when a compositor
  // composes windows. On X11 such a window of fixed size is only as large
  // as what it draws, moved so that it draws where its content's corner
  // puts it.
  bool transparent = false;
  // The window's top-leading corner on the screen; the window manager
  // places it when absent.
  std::optional<Point> position{};
  // Where the named symbols the views draw come from; without them no
  // symbol is drawn.
  const SystemSymbols* symbols = nullptr;
};

// Shows a window of views in a GTK window: each laid-out element becomes a
// widget placed at the frame the layout gave it (stacks and other containers
// place nothing themselves), texts become labels, shapes and fills drawing
// areas painted with cairo, controls GTK's own controls. After each render
// of the window the host lays it out again and updates the widgets in place
// by the elements' identities; a widget is made only for an element it did
// not show before, so a text field keeps its caret and focus across an
// update. User input reaches the window through its input entry points, as
// the test probe's does. GTK is initialised on the first host; main thread.
class ViewHost {
 public:
  ViewHost(ViewWindow& window, HostedWindowSetup setup);
  ~ViewHost();
  ViewHost(const ViewHost&) = delete;
  ViewHost& operator=(const ViewHost&) = delete;

  // Shows it (and draws it) or hides it; a shown host draws each update.
  // An activation token (a startup notification id, or "_TIME" and an X
  // server time) lets it take the focus as the launch that the token was
  // given to.
  void show(const std::string& activationToken = {});
  void hide();
  // Moves the window's top-leading corner to a point of the screen and
  // sizes its content.
  void place(Point topLeading, Size content);
  // Makes this window modal over `parent`: it stays above it and the
  // parent takes no input while this one is shown.
  void setModalFor(ViewHost* parent);
  bool isMapped() const;
  // Told each time the window has been drawn on screen.
  void setDrawnHandler(std::function<void()> handler);
  // Told when the pointer enters (true) or leaves (false) the whole window.
  void setPointerHandler(std::function<void(bool inside)> handler);
  // Told when the user asks to close the window (its close button); the
  // window stays until hidden.
  void setCloseHandler(std::function<void()> handler);
  std::size_t drawCount() const;
  // The X window of the toplevel once it is mapped; 0 before.
  std::uint64_t xWindow() const;
  // The content size it is laid out in now.
  Size contentSize() const;

  // How many widgets it has made since it was created, and how many it
  // shows now: an update that changes nothing but values makes none.
  std::size_t widgetsMade() const;
  std::size_t widgetsShown() const;
  // How many times it laid the window out.
  std::size_t updates() const;
  // What the widget of the element with this identity shows now: a text's
  // characters, a field's or editor's text; none when it shows no such
  // widget.
  std::optional<std::string> shownText(const std::string& identity) const;
  // Every text its labels show now, in drawing order, each label's lines
  // joined by spaces.
  std::vector<std::string> shownTexts() const;
  // Where the element carrying this accessibility identifier was laid out,
  // in window points (a transparent window on X11 is only as large as what
  // it draws, and starts where that does); none when no element carries it.
  std::optional<Rect> frameOf(const std::string& accessibilityIdentifier) const;
  // Whether that element's widget has the keyboard focus.
  bool hasFocus(const std::string& identity) const;
  // Whether some widget of the window carries this accessibility
  // identifier as its name.
  bool hasWidgetNamed(const std::string& accessibilityIdentifier) const;
  // The widgets GTK drew away from the box the layout gave them (moved, or
  // grown past it by more than a pixel and a half), by the part they draw;
  // boxes are in the points of the widget's container (the window, or a
  // scroll view's content).
  struct Misplaced {
    std::string part;
    Rect laid;
    Rect drawn;
  };
  std::vector<Misplaced> misplaced() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace VelunorPlatform::Views::Gtk
