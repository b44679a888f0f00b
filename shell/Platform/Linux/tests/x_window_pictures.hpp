#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VelunorPlatform::Linux::tests {

// What the X server knows of a window: where it is on the root window, its
// size, its title, and whether it is viewable.
struct XWindowFacts {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::string title;
  bool viewable = false;
  bool takesFocus = true;        // its WM hints' input field
  bool keptAbove = false;        // _NET_WM_STATE holds _NET_WM_STATE_ABOVE
  bool listedByTaskbars = true;  // _NET_WM_STATE holds neither _NET_WM_STATE_SKIP_TASKBAR nor _SKIP_PAGER
  std::string type;              // the first atom of _NET_WM_WINDOW_TYPE, by name; empty without one
};
XWindowFacts windowFacts(std::uint64_t window);

// A window's pixels as the X server holds them, 0xRRGGBB each, row by row.
struct XPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
  // How many colours it has: one for a blank picture.
  std::size_t colours() const;
};
// The window's pixels as the X server holds them now; an empty picture
// when there are none to read.
XPicture pictureOf(std::uint64_t window);
// Writes a picture as a PNG at `path`, its folder made.
void savePicture(const XPicture& picture, const std::filesystem::path& path);
// Takes the picture and writes it as a PNG at `path` (its folder made).
XPicture screenshot(std::uint64_t window, const std::filesystem::path& path);
// The whole screen as a person's screenshot tool takes it: `xwd -root`,
// which reads each window of another visual than the screen's (one with an
// alpha channel) from that window's own pixels over its whole box, and the
// rest from the screen. Written as a PNG at `path`; an empty picture when
// xwd failed.
XPicture toolScreenshot(const std::filesystem::path& path);
// The pixels that differ between two pictures of one size, as a box: x, y,
// width, height; all zero when none differ.
std::vector<int> differingBox(const XPicture& a, const XPicture& b);

// Real input through XTest: a click of the first button at a point of the
// window, and keys typed (printable ASCII, with Shift where the layout
// puts the character on the shifted level, and Return for a line break) into whatever has
// the X focus, which `focus` gives the window.
void clickAt(std::uint64_t window, double x, double y);
void focusWindow(std::uint64_t window);
void typeKeys(std::string_view text);

// The whole window exposed, as one uncovered is: its toolkit draws all of
// it again.
void exposeWhole(std::uint64_t window);

// What a window manager sends when the user clicks a window's close button:
// WM_DELETE_WINDOW through WM_PROTOCOLS.
void askToClose(std::uint64_t window);

// A window's shape as the X server holds it, of the kind asked for (what
// takes the pointer, or what is shown): its rectangles, each x, y, width,
// height in the window's pixels. An unshaped window has one, its whole box.
enum class ShapeKind { input, bounding };
std::vector<std::array<int, 4>> windowShape(std::uint64_t window, ShapeKind kind);
// Whether a pixel of the window lies in those rectangles.
bool inShape(const std::vector<std::array<int, 4>>& shape, int x, int y);

// The input shape a window manager gives the frame it puts a window in
// (the window's ancestor whose parent is the root window, as it is now;
// the window itself where none frames it), as rectangles in the window's
// own pixels: the window manager takes a new window in, and copies its
// shape to its frame, in its own time, and the X server gives the pointer
// to the window only where both take it. Each change of the frame's shape,
// of the window's parent or of its properties wakes the thread's GLib main
// context while the object lives.
class FrameInput {
 public:
  explicit FrameInput(std::uint64_t window);
  ~FrameInput();
  FrameInput(const FrameInput&) = delete;
  FrameInput& operator=(const FrameInput&) = delete;
  std::vector<std::array<int, 4>> shape() const;
  // Whether a window manager has taken the window in (its WM_STATE is set).
  bool managed() const;
  // The window's ancestor whose parent is the root window, as it is now.
  std::uint64_t frame() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A plain white window of the test's own covering the whole screen, a
// desktop's window that a window manager keeps below every other (mapped
// below whatever is mapped after it where none runs), shown once made,
// that keeps the presses of the first button
// it receives, at its own points. Its X connection wakes the thread's GLib
// main context when an event arrives; presses() reads what has arrived.
class PressRecorder {
 public:
  PressRecorder();
  ~PressRecorder();
  PressRecorder(const PressRecorder&) = delete;
  PressRecorder& operator=(const PressRecorder&) = delete;
  std::uint64_t window() const;
  const std::vector<std::array<int, 2>>& presses();
  // Paints the window white again, as a desktop's window draws itself
  // again: a compositing manager shows a window only once it has seen it
  // drawn, and one that took this window in only after the X server first
  // painted it shows the screen's bare background instead.
  void drawAgain();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// What the screen shows anew: the X server's reports of drawing on the
// root window (a compositing manager's paints, or a window's own drawing
// without one), on a connection of its own that wakes the thread's GLib
// main context when a report arrives, so that a wait for what the screen
// shows is served as the screen changes.
class ScreenPaints {
 public:
  ScreenPaints();
  ~ScreenPaints();
  ScreenPaints(const ScreenPaints&) = delete;
  ScreenPaints& operator=(const ScreenPaints&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Calls `seen` for each move or resize of a window and of the frame a
// window manager put it in (its ancestor whose parent is the root window
// as the object is made; none for window 0), and each drawing on the screen (a compositing
// manager's paints, or a window's own drawing without one), as the X
// server tells them on a connection of its own, read as they arrive on
// the thread's GLib main context: a picture taken then shows the screen
// before the window's toolkit has had a turn to answer the change.
class ScreenChanges {
 public:
  ScreenChanges(std::uint64_t window, std::function<void()> seen);
  ~ScreenChanges();
  ScreenChanges(const ScreenChanges&) = delete;
  ScreenChanges& operator=(const ScreenChanges&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A compositing manager (xcompmgr) on the session's X server, running
// once it owns the screen's _NET_WM_CM_S0 selection; ended, and the
// selection given up, when the object goes. The start fails with a line
// saying why.
class CompositingManager {
 public:
  static std::expected<std::unique_ptr<CompositingManager>, std::string> start();
  ~CompositingManager();
  CompositingManager(const CompositingManager&) = delete;
  CompositingManager& operator=(const CompositingManager&) = delete;

 private:
  struct State;
  CompositingManager();
  std::unique_ptr<State> state_;
};

// A reparenting window manager on the session's X server, as every
// desktop has one: it frames each window it manages in a window of its
// own. openbox as Debian configures it, or xfwm4 with its compositor on or
// off (its settings served by the Xfce settings daemon it reads them
// from, on the session bus). Running once it owns the screen's WM_S0
// selection; one started to replace the one running (as `--replace` does,
// or a session restarting its window manager) once it has taken the
// selection from it. Ended, its windows' frames gone, when the object goes.
// The start fails with a line saying why.
class WindowManager {
 public:
  enum class Kind { openbox, xfwm4, xfwm4Compositing };
  static std::expected<std::unique_ptr<WindowManager>, std::string> start(Kind kind = Kind::openbox);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  // Starts another window manager in this one's place, as `--replace`
  // does; this one has ended once it answers, and the object holds the
  // new one.
  std::expected<void, std::string> replaceWith(Kind kind);

 private:
  struct State;
  WindowManager();
  std::unique_ptr<State> state_;
};

// The first screen's root window: its picture is what the screen shows.
std::uint64_t rootWindow();

// The work area of the first screen as _NET_WORKAREA gives it: x, y,
// width, height; the whole root window when the property is not there.
std::vector<long> workArea();

}  // namespace VelunorPlatform::Linux::tests
