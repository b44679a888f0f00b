#include "x_window_pictures.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <cairo.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorPlatform/Linux/testing/desktop_session.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using Connection = std::unique_ptr<Display, DisplayCloser>;

Connection connect() {
  Connection display(XOpenDisplay(nullptr));
  if (!display) throw std::runtime_error("no X display");
  return display;
}

}  // namespace

XWindowFacts windowFacts(std::uint64_t window) {
  auto display = connect();
  XWindowFacts facts;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display.get(), window, &attributes) == 0) return facts;
  ::Window child = 0;
  XTranslateCoordinates(display.get(), window, DefaultRootWindow(display.get()), 0, 0, &facts.x, &facts.y, &child);
  facts.width = attributes.width;
  facts.height = attributes.height;
  facts.viewable = attributes.map_state == IsViewable;
  const Atom name = XInternAtom(display.get(), "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display.get(), "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display.get(), window, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    facts.title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  if (XWMHints* hints = XGetWMHints(display.get(), window)) {
    if ((hints->flags & InputHint) != 0) facts.takesFocus = hints->input != 0;
    XFree(hints);
  }
  data = nullptr;
  const Atom state = XInternAtom(display.get(), "_NET_WM_STATE", False);
  const Atom above = XInternAtom(display.get(), "_NET_WM_STATE_ABOVE", False);
  if (XGetWindowProperty(display.get(), window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    const auto* atoms = reinterpret_cast<const unsigned long*>(data);
    const Atom skipTaskbar = XInternAtom(display.get(), "_NET_WM_STATE_SKIP_TASKBAR", False);
    const Atom skipPager = XInternAtom(display.get(), "_NET_WM_STATE_SKIP_PAGER", False);
    for (unsigned long i = 0; i < count; ++i) {
      facts.keptAbove = facts.keptAbove || atoms[i] == above;
      if (atoms[i] == skipTaskbar || atoms[i] == skipPager) facts.listedByTaskbars = false;
    }
    XFree(data);
  }
  data = nullptr;
  const Atom windowType = XInternAtom(display.get(), "_NET_WM_WINDOW_TYPE", False);
  if (XGetWindowProperty(display.get(), window, windowType, 0, 1, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    if (count > 0) {
      char* typeName = XGetAtomName(display.get(), static_cast<Atom>(*reinterpret_cast<const unsigned long*>(data)));
      if (typeName != nullptr) {
        facts.type = typeName;
        XFree(typeName);
      }
    }
    XFree(data);
  }
  return facts;
}

// A bit for each 0xRRGGBB value, set at its first pixel: a set of the
// pixels would make a node for each of a window's hundreds of thousands.
std::size_t XPicture::colours() const {
  std::vector<std::uint64_t> seen(std::size_t{1} << 18);
  std::uint64_t* const bits = seen.data();
  std::size_t count = 0;
  for (const std::uint32_t *pixel = pixels.data(), *end = pixel + pixels.size(); pixel != end; ++pixel) {
    const std::uint32_t colour = *pixel & 0xFFFFFF;
    std::uint64_t& word = bits[colour >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (colour & 63);
    if ((word & bit) == 0) {
      word |= bit;
      ++count;
    }
  }
  return count;
}

void savePicture(const XPicture& picture, const std::filesystem::path& path) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
  cairo_surface_flush(surface);
  unsigned char* rows = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < picture.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(rows + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < picture.width; ++x) row[x] = picture.at(x, y);
  }
  cairo_surface_mark_dirty(surface);
  std::filesystem::create_directories(path.parent_path());
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
}

XPicture pictureOf(std::uint64_t window) {
  auto display = connect();
  XWindowAttributes attributes{};
  XGetWindowAttributes(display.get(), window, &attributes);
  XPicture picture;
  XImage* image = XGetImage(display.get(), window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return picture;
  picture.width = attributes.width;
  picture.height = attributes.height;
  picture.pixels.reserve(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x)
      picture.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
  }
  XDestroyImage(image);
  return picture;
}

XPicture screenshot(std::uint64_t window, const std::filesystem::path& path) {
  XPicture taken = pictureOf(window);
  if (taken.width > 0) savePicture(taken, path);
  return taken;
}

namespace {

// One colour channel of a pixel, by its mask, as eight bits.
std::uint32_t channel(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const std::uint32_t top = mask >> shift;
  return ((pixel & mask) >> shift) * 255 / top;
}

}  // namespace

XPicture toolScreenshot(const std::filesystem::path& path) {
  XPicture picture;
  const std::filesystem::path dump = path.parent_path() / (path.stem().string() + ".xwd");
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::remove(dump);
  const auto& session = desktop();
  auto process = testing::ChildProcess::start({"xwd",
                                               {"xwd", "-root", "-silent", "-out", dump.string()},
                                               session.childEnvironment(),
                                               session.logFor("xwd"),
                                               {},
                                               true});
  if (!process) return picture;
  const auto exited = process->waitForExit(testing::deadlineIn(testing::daemonStartLimit));
  if (!exited || *exited != 0) return picture;
  std::ifstream file(dump, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // The file's header: 25 numbers of 32 bits, most significant byte first.
  const auto number = [&](std::size_t at) -> std::uint32_t {
    if (bytes.size() < (at + 1) * 4) return 0;
    const unsigned char* p = bytes.data() + at * 4;
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
  };
  const std::uint32_t headerSize = number(0), width = number(4), height = number(5), byteOrder = number(7);
  const std::uint32_t bitsPerPixel = number(11), bytesPerLine = number(12), colours = number(19);
  const std::uint32_t red = number(14), green = number(15), blue = number(16);
  const std::size_t start = headerSize + static_cast<std::size_t>(colours) * 12;
  if ((bitsPerPixel != 32 && bitsPerPixel != 24) || bytes.size() < start + std::size_t{bytesPerLine} * height)
    return picture;
  const std::size_t pixelBytes = bitsPerPixel / 8;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.pixels.reserve(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = bytes.data() + start + std::size_t{y} * bytesPerLine + x * pixelBytes;
      std::uint32_t pixel = 0;
      for (std::size_t b = 0; b < pixelBytes; ++b) {
        const std::size_t index = byteOrder == 1 ? b : pixelBytes - 1 - b;  // 1: most significant first
        pixel = pixel << 8 | p[index];
      }
      picture.pixels.push_back(channel(pixel, red) << 16 | channel(pixel, green) << 8 | channel(pixel, blue));
    }
  }
  std::filesystem::remove(dump);
  savePicture(picture, path);
  return picture;
}

std::vector<int> differingBox(const XPicture& a, const XPicture& b) {
  int left = a.width, top = a.height, right = -1, bottom = -1;
  for (int y = 0; y < std::min(a.height, b.height); ++y) {
    for (int x = 0; x < std::min(a.width, b.width); ++x) {
      if (a.at(x, y) == b.at(x, y)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {0, 0, 0, 0};
  return {left, top, right - left + 1, bottom - top + 1};
}

void clickAt(std::uint64_t window, double x, double y) {
  auto display = connect();
  int rootX = 0, rootY = 0;
  ::Window child = 0;
  XTranslateCoordinates(display.get(), window, DefaultRootWindow(display.get()), static_cast<int>(std::lround(x)),
                        static_cast<int>(std::lround(y)), &rootX, &rootY, &child);
  XTestFakeMotionEvent(display.get(), -1, rootX, rootY, CurrentTime);
  XTestFakeButtonEvent(display.get(), 1, True, CurrentTime);
  XTestFakeButtonEvent(display.get(), 1, False, CurrentTime);
  XSync(display.get(), False);
}

void focusWindow(std::uint64_t window) {
  auto display = connect();
  XSetInputFocus(display.get(), window, RevertToParent, CurrentTime);
  XSync(display.get(), False);
}

void typeKeys(std::string_view text) {
  auto display = connect();
  const KeyCode shift = XKeysymToKeycode(display.get(), XK_Shift_L);
  for (const char c : text) {
    // A printable ASCII character's keysym is its own code ('@' is XK_at);
    // its key is pressed with Shift where the layout puts it on the
    // shifted level, as for a capital.
    const KeySym symbol = c == ' '    ? XK_space
                          : c == '\n' ? XK_Return
                                      : static_cast<KeySym>(static_cast<unsigned char>(c));
    const KeyCode code = XKeysymToKeycode(display.get(), symbol);
    if (code == 0) throw std::runtime_error("no key for a character");
    const bool shifted = XkbKeycodeToKeysym(display.get(), code, 0, 0) != symbol;
    if (shifted) XTestFakeKeyEvent(display.get(), shift, True, CurrentTime);
    XTestFakeKeyEvent(display.get(), code, True, CurrentTime);
    XTestFakeKeyEvent(display.get(), code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(display.get(), shift, False, CurrentTime);
  }
  XSync(display.get(), False);
}

void exposeWhole(std::uint64_t window) {
  auto display = connect();
  XClearArea(display.get(), window, 0, 0, 0, 0, True);
  XSync(display.get(), False);
}

void askToClose(std::uint64_t window) {
  auto display = connect();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display.get(), window, False, NoEventMask, &event);
  XSync(display.get(), False);
}

std::uint64_t rootWindow() { return DefaultRootWindow(connect().get()); }

std::vector<long> workArea() {
  auto display = connect();
  const ::Window root = DefaultRootWindow(display.get());
  const Atom area = XInternAtom(display.get(), "_NET_WORKAREA", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display.get(), root, area, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr && count >= 4) {
    const auto* values = reinterpret_cast<const long*>(data);
    std::vector<long> out(values, values + 4);
    XFree(data);
    return out;
  }
  if (data != nullptr) XFree(data);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display.get(), root, &attributes);
  return {0, 0, attributes.width, attributes.height};
}

std::vector<std::array<int, 4>> windowShape(std::uint64_t window, ShapeKind kind) {
  auto display = connect();
  int count = 0, ordering = 0;
  XRectangle* rectangles = XShapeGetRectangles(
      display.get(), window, kind == ShapeKind::input ? ShapeInput : ShapeBounding, &count, &ordering);
  std::vector<std::array<int, 4>> out;
  for (int i = 0; i < count; ++i)
    out.push_back({rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height});
  if (rectangles != nullptr) XFree(rectangles);
  return out;
}

bool inShape(const std::vector<std::array<int, 4>>& shape, int x, int y) {
  for (const auto& r : shape) {
    if (x >= r[0] && y >= r[1] && x < r[0] + r[2] && y < r[1] + r[3]) return true;
  }
  return false;
}

namespace {

// Whether the window has the property, of any type.
bool hasProperty(Display* display, ::Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, window, property, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data);
  if (data != nullptr) XFree(data);
  return type != None;
}

// Watches the connection on the thread's GLib main context: the state
// drains its events as they arrive.
template <typename State>
guint drainedOnTheLoop(Display* display, State* state) {
  return g_unix_fd_add(
      ConnectionNumber(display), G_IO_IN,
      [](gint, GIOCondition, gpointer data) -> gboolean {
        static_cast<State*>(data)->drain();
        return G_SOURCE_CONTINUE;
      },
      state);
}

// A window's ancestor whose parent is the root window: the frame a window
// manager put it in, or the window itself where none frames it.
::Window topLevelOf(Display* display, ::Window window) {
  ::Window at = window, root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  while (XQueryTree(display, at, &root, &parent, &children, &count) != 0) {
    if (children != nullptr) XFree(children);
    children = nullptr;
    if (parent == root || parent == 0) break;
    at = parent;
  }
  return at;
}

}  // namespace

struct PressRecorder::State {
  Connection display = connect();
  ::Window window = 0;
  guint watch = 0;
  std::vector<std::array<int, 2>> presses;

  void drain() {
    while (XPending(display.get()) > 0) {
      XEvent event;
      XNextEvent(display.get(), &event);
      if (event.type == ButtonPress && event.xbutton.button == Button1)
        presses.push_back({event.xbutton.x, event.xbutton.y});
    }
  }
};

PressRecorder::PressRecorder() : state_(std::make_unique<State>()) {
  Display* display = state_->display.get();
  XWindowAttributes root{};
  XGetWindowAttributes(display, DefaultRootWindow(display), &root);
  XSetWindowAttributes attributes{};
  attributes.event_mask = ButtonPressMask | StructureNotifyMask;
  attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
  state_->window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(root.width),
                                 static_cast<unsigned>(root.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWEventMask | CWBackPixel, &attributes);
  // The desktop's own window, which a window manager keeps below every
  // other, undecorated, where it asks to be.
  Atom desktopType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  XChangeProperty(display, state_->window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&desktopType), 1);
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = USPosition | USSize;
  hints->width = root.width;
  hints->height = root.height;
  XSetWMNormalHints(display, state_->window, hints);
  XFree(hints);
  XMapWindow(display, state_->window);
  XFlush(display);
  // A window manager maps it once it has framed it: until then a picture
  // of the screen would not show it.
  const auto deadline = testing::deadlineIn(testing::daemonStartLimit);
  for (bool mapped = false; !mapped;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      mapped = mapped || (event.type == MapNotify && event.xmap.window == state_->window);
    }
    if (mapped) break;
    pollfd watched{ConnectionNumber(display), POLLIN, 0};
    if (::poll(&watched, 1, testing::millisecondsUntil(deadline)) == 0)
      throw std::runtime_error("the white window beneath was never mapped");
  }
  state_->watch = drainedOnTheLoop(display, state_.get());
}

PressRecorder::~PressRecorder() {
  g_source_remove(state_->watch);
  XDestroyWindow(state_->display.get(), state_->window);
  XSync(state_->display.get(), False);
}

std::uint64_t PressRecorder::window() const { return state_->window; }

const std::vector<std::array<int, 2>>& PressRecorder::presses() {
  state_->drain();
  return state_->presses;
}

void PressRecorder::drawAgain() {
  XClearArea(state_->display.get(), state_->window, 0, 0, 0, 0, False);
  XFlush(state_->display.get());
}

struct FrameInput::State {
  Connection display = connect();
  ::Window window = 0;
  ::Window frame = 0;
  guint watch = 0;

  void drain() {
    while (XPending(display.get()) > 0) {
      XEvent event;
      XNextEvent(display.get(), &event);
    }
  }

  // The window's ancestor whose parent is the root window, told of each
  // change of its shape; found again at each read, since a reparenting
  // (which wakes the loop) may have put the window in a new frame.
  void follow() {
    const ::Window at = topLevelOf(display.get(), window);
    if (at == frame) return;
    frame = at;
    XShapeSelectInput(display.get(), frame, ShapeNotifyMask);
    XFlush(display.get());
  }
};

FrameInput::FrameInput(std::uint64_t window) : state_(std::make_unique<State>()) {
  Display* display = state_->display.get();
  state_->window = window;
  // A window manager that takes the window in sets its WM_STATE and puts
  // it in a frame of its own: both are told on this connection.
  XSelectInput(display, window, PropertyChangeMask | StructureNotifyMask);
  state_->follow();
  XSync(display, False);
  state_->watch = drainedOnTheLoop(display, state_.get());
}

FrameInput::~FrameInput() { g_source_remove(state_->watch); }

std::uint64_t FrameInput::frame() const {
  state_->follow();
  return state_->frame;
}

bool FrameInput::managed() const {
  Display* display = state_->display.get();
  return hasProperty(display, state_->window, XInternAtom(display, "WM_STATE", False));
}

std::vector<std::array<int, 4>> FrameInput::shape() const {
  state_->follow();
  int x = 0, y = 0;
  ::Window child = 0;
  XTranslateCoordinates(state_->display.get(), state_->window, state_->frame, 0, 0, &x, &y, &child);
  auto out = windowShape(state_->frame, ShapeKind::input);
  for (auto& r : out) {
    r[0] -= x;
    r[1] -= y;
  }
  return out;
}

struct ScreenChanges::State {
  Connection display = connect();
  std::function<void()> seen;
  int eventBase = 0;
  Damage damage = 0;
  guint watch = 0;

  void drain() {
    while (XPending(display.get()) > 0) {
      XEvent event;
      XNextEvent(display.get(), &event);
      if (event.type == eventBase + XDamageNotify) {
        XDamageSubtract(display.get(), damage, None, None);
        XFlush(display.get());
      } else if (event.type != ConfigureNotify) {
        continue;
      }
      seen();
    }
  }
};

ScreenChanges::ScreenChanges(std::uint64_t window, std::function<void()> seen) : state_(std::make_unique<State>()) {
  Display* display = state_->display.get();
  state_->seen = std::move(seen);
  int error = 0;
  if (XDamageQueryExtension(display, &state_->eventBase, &error) == False)
    throw std::runtime_error("the X server has no DAMAGE extension");
  state_->damage = XDamageCreate(display, DefaultRootWindow(display), XDamageReportNonEmpty);
  if (window != 0) {
    XSelectInput(display, window, StructureNotifyMask);
    const ::Window frame = topLevelOf(display, window);
    if (frame != window) XSelectInput(display, frame, StructureNotifyMask);
  }
  XSync(display, False);
  state_->watch = drainedOnTheLoop(display, state_.get());
}

ScreenChanges::~ScreenChanges() {
  g_source_remove(state_->watch);
  XDamageDestroy(state_->display.get(), state_->damage);
  XSync(state_->display.get(), False);
}

struct ScreenPaints::State {
  ScreenChanges changes{0, [] {}};
};

ScreenPaints::ScreenPaints() : state_(std::make_unique<State>()) {}

ScreenPaints::~ScreenPaints() = default;

namespace {

// Starts a program that takes charge of the screen by owning one of its
// selections, and answers it once the selection is owned (by it, where it
// replaces the owner) and, when one is named, the root window has the
// property the program sets once it serves requests; a line saying why
// when the selection is owned already (or, replacing, is not), the program
// ends first or the wait's limit passes.
std::expected<testing::ChildProcess, std::string> startOwnerOf(const char* selectionName, const std::string& name,
                                                               std::vector<std::string> arguments,
                                                               const char* readyProperty = nullptr,
                                                               bool replacing = false) {
  auto display = connect();
  const Atom selection = XInternAtom(display.get(), selectionName, False);
  const Atom ready = readyProperty != nullptr ? XInternAtom(display.get(), readyProperty, False) : None;
  const auto isReady = [&] {
    return ready == None || hasProperty(display.get(), DefaultRootWindow(display.get()), ready);
  };
  if (ready != None) {
    XDeleteProperty(display.get(), DefaultRootWindow(display.get()), ready);
    XSelectInput(display.get(), DefaultRootWindow(display.get()), PropertyChangeMask);
  }
  const ::Window before = XGetSelectionOwner(display.get(), selection);
  if (!replacing && before != None) return std::unexpected(std::string(selectionName) + " is owned already");
  if (replacing && before == None) return std::unexpected(std::string(selectionName) + " has no owner to replace");
  int event = 0, error = 0;
  if (XFixesQueryExtension(display.get(), &event, &error) == False)
    return std::unexpected("the X server has no XFixes");
  XFixesSelectSelectionInput(display.get(), DefaultRootWindow(display.get()), selection,
                             XFixesSetSelectionOwnerNotifyMask);
  XSync(display.get(), False);
  const auto& session = desktop();
  auto process = testing::ChildProcess::start(
      {name, std::move(arguments), session.childEnvironment(), session.logFor(name), {}, true});
  if (!process) return std::unexpected(process.error());
  const auto deadline = testing::deadlineIn(testing::daemonStartLimit);
  const auto owned = [&] {
    const ::Window owner = XGetSelectionOwner(display.get(), selection);
    return owner != None && owner != before;
  };
  while (!owned() || !isReady()) {
    if (XPending(display.get()) > 0) {
      XEvent next;
      XNextEvent(display.get(), &next);
      continue;
    }
    pollfd watched[2]{{ConnectionNumber(display.get()), POLLIN, 0}, {process->exitDescriptor(), POLLIN, 0}};
    const int waited = ::poll(watched, 2, testing::millisecondsUntil(deadline));
    if (waited == 0) return std::unexpected(process->failure(selectionName));
    if ((watched[1].revents & POLLIN) != 0) return std::unexpected(process->failure(selectionName));
  }
  return process;
}

}  // namespace

struct CompositingManager::State {
  std::optional<testing::ChildProcess> process;
};

CompositingManager::CompositingManager() : state_(std::make_unique<State>()) {}

std::expected<std::unique_ptr<CompositingManager>, std::string> CompositingManager::start() {
  auto process = startOwnerOf("_NET_WM_CM_S0", "xcompmgr", {"xcompmgr"});
  if (!process) return std::unexpected(process.error());
  std::unique_ptr<CompositingManager> made(new CompositingManager());
  made->state_->process.emplace(std::move(*process));
  return made;
}

CompositingManager::~CompositingManager() {
  if (!state_->process) return;
  // The server lets the selection go, and shows the windows as they are
  // again, as it closes the ended program's connection: the object goes
  // once it has, so that what follows sees a screen without a compositor.
  auto display = connect();
  const Atom selection = XInternAtom(display.get(), "_NET_WM_CM_S0", False);
  int event = 0, error = 0;
  const bool told = XFixesQueryExtension(display.get(), &event, &error) != False;
  if (told)
    XFixesSelectSelectionInput(display.get(), DefaultRootWindow(display.get()), selection,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  XSync(display.get(), False);
  state_->process->stop(testing::deadlineIn(std::chrono::seconds(5)));
  const auto deadline = testing::deadlineIn(std::chrono::seconds(5));
  while (told && XGetSelectionOwner(display.get(), selection) != None) {
    if (XPending(display.get()) > 0) {
      XEvent next;
      XNextEvent(display.get(), &next);
      continue;
    }
    pollfd watched{ConnectionNumber(display.get()), POLLIN, 0};
    if (::poll(&watched, 1, testing::millisecondsUntil(deadline)) == 0) break;
  }
}

struct WindowManager::State {
  std::optional<testing::ChildProcess> process;
  // The root window's properties before it started: those it adds (the
  // one naming its own window among them) would tell the session's later
  // programs that a window manager runs, and go with it.
  std::vector<Atom> rootProperties;
};

namespace {

std::vector<Atom> rootPropertiesOf(Display* display) {
  int count = 0;
  Atom* atoms = XListProperties(display, DefaultRootWindow(display), &count);
  std::vector<Atom> out(atoms, atoms + std::max(count, 0));
  if (atoms != nullptr) XFree(atoms);
  return out;
}

}  // namespace

WindowManager::WindowManager() : state_(std::make_unique<State>()) {}

namespace {

std::expected<testing::ChildProcess, std::string> startWindowManager(WindowManager::Kind kind, bool replacing) {
  if (kind == WindowManager::Kind::openbox) {
    // No session manager to register with. It takes the selection before
    // it frames the windows already there; a window mapped in between
    // would not be framed: once it has, its start command marks the root
    // window.
    std::vector<std::string> arguments{"openbox", "--sm-disable", "--startup",
                                       "xprop -root -f _VELUNOR_WM_READY 8s -set _VELUNOR_WM_READY ready"};
    if (replacing) arguments.insert(arguments.begin() + 1, "--replace");
    return startOwnerOf("WM_S0", "openbox", std::move(arguments), "_VELUNOR_WM_READY", replacing);
  }
  // xfwm4 reads its settings from the Xfce settings daemon, which the
  // session bus starts when it is first asked for; without it xfwm4 ends
  // at once. It names its own window on the root window as it starts to
  // serve.
  static constexpr const char* daemon = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd";
  if (!std::filesystem::exists(daemon)) return std::unexpected(std::string("no ") + daemon + " (package xfconf)");
  if (auto offered = desktop().offerService("org.xfce.Xfconf", daemon); !offered)
    return std::unexpected(offered.error());
  std::vector<std::string> arguments{
      "xfwm4", "--sm-client-disable",
      kind == WindowManager::Kind::xfwm4Compositing ? "--compositor=on" : "--compositor=off"};
  if (replacing) arguments.push_back("--replace");
  return startOwnerOf("WM_S0", "xfwm4", std::move(arguments), "_NET_SUPPORTING_WM_CHECK", replacing);
}

}  // namespace

std::expected<std::unique_ptr<WindowManager>, std::string> WindowManager::start(Kind kind) {
  const auto before = rootPropertiesOf(connect().get());
  auto process = startWindowManager(kind, false);
  if (!process) return std::unexpected(process.error());
  std::unique_ptr<WindowManager> made(new WindowManager());
  made->state_->process.emplace(std::move(*process));
  made->state_->rootProperties = before;
  return made;
}

std::expected<void, std::string> WindowManager::replaceWith(Kind kind) {
  auto process = startWindowManager(kind, true);
  if (!process) return std::unexpected(process.error());
  // The one replaced ends once it has let the selection and its windows go.
  if (state_->process) state_->process->waitForExit(testing::deadlineIn(testing::daemonStartLimit));
  state_->process.emplace(std::move(*process));
  return {};
}

WindowManager::~WindowManager() {
  if (!state_->process) return;
  state_->process->stop(testing::deadlineIn(std::chrono::seconds(5)));
  auto display = connect();
  for (const Atom property : rootPropertiesOf(display.get()))
    if (std::ranges::find(state_->rootProperties, property) == state_->rootProperties.end())
      XDeleteProperty(display.get(), DefaultRootWindow(display.get()), property);
  XSync(display.get(), False);
}

}  // namespace VelunorPlatform::Linux::tests
