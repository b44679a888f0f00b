#include "clipboard_client.hpp"

// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
// clang-format on
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "VelunorPlatform/Linux/x11/XServer/selection_property.hpp"

namespace VelunorPlatform::Linux::tests {

namespace {

// A failure limit only: every wait ends at the server's or owner's answer.
constexpr std::chrono::seconds clientLimit{30};
// No value the tests copy comes near this.
constexpr std::size_t readLimit = std::size_t{1} << 28;

// The first event the test accepts, within the failure limit.
bool awaitEvent(Display* display, XEvent& event, const std::function<bool(const XEvent&)>& accepts) {
  const auto deadline = std::chrono::steady_clock::now() + clientLimit;
  for (;;) {
    while (XPending(display) > 0) {
      XNextEvent(display, &event);
      if (accepts(event)) return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{ConnectionNumber(display), POLLIN, 0};
    ::poll(&wait, 1, static_cast<int>(left.count()));
  }
}

}  // namespace

// A connection of its own and a thread that answers the selection
// requests it receives, until it ends.
struct AnsweringConnection {
  using Answer = std::function<void(const XSelectionRequestEvent&, XSelectionEvent&)>;

  Display* display = nullptr;
  ::Window window = 0;
  int wakeRead = -1;
  int wakeWrite = -1;
  std::thread thread;

  bool open(const std::string& name) {
    display = XOpenDisplay(name.c_str());
    int ends[2];
    if (display == nullptr || ::pipe2(ends, O_CLOEXEC) != 0) return false;
    wakeRead = ends[0];
    wakeWrite = ends[1];
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    return true;
  }
  // From here on the thread alone uses the connection. The answer fills in
  // the reply's property when it carried the request out.
  void start(Answer answer) {
    thread = std::thread([this, answer = std::move(answer)] {
      for (;;) {
        while (XPending(display) > 0) {
          XEvent event;
          XNextEvent(display, &event);
          if (event.type != SelectionRequest) continue;
          const auto& request = event.xselectionrequest;
          XSelectionEvent reply{};
          reply.type = SelectionNotify;
          reply.requestor = request.requestor;
          reply.selection = request.selection;
          reply.target = request.target;
          reply.time = request.time;
          reply.property = None;
          answer(request, reply);
          XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
          XFlush(display);
        }
        pollfd waits[2]{{ConnectionNumber(display), POLLIN, 0}, {wakeRead, POLLIN, 0}};
        ::poll(waits, 2, -1);
        if ((waits[1].revents & POLLIN) != 0) return;
      }
    });
  }
  ~AnsweringConnection() {
    if (thread.joinable()) {
      const char byte = 1;
      [[maybe_unused]] const auto written = ::write(wakeWrite, &byte, 1);
      thread.join();
    }
    if (display != nullptr) XCloseDisplay(display);
    if (wakeRead >= 0) ::close(wakeRead);
    if (wakeWrite >= 0) ::close(wakeWrite);
  }
};

struct ClipboardClient::Held {
  std::string target;
  std::function<void()> asked;
  std::mutex mutex;
  std::condition_variable answering;
  bool released = false;

  // On the copy's thread: whether the test let the answer go within the
  // failure limit.
  bool await() {
    asked();
    std::unique_lock lock(mutex);
    return answering.wait_for(lock, clientLimit, [&] { return released; });
  }
};

struct ClipboardClient::Copy {
  AnsweringConnection connection;
  std::shared_ptr<Held> held;
  ClipboardTargets targets;
  std::vector<std::pair<Atom, std::size_t>> atoms;
  mutable std::mutex mutex;
  std::vector<std::string> asked;

  void answer(const XSelectionRequestEvent& request, XSelectionEvent& reply) {
    auto* display = connection.display;
    const Atom property = request.property == None ? request.target : request.property;
    const Atom listing = XInternAtom(display, "TARGETS", False);
    if (request.target == listing) {
      std::vector<long> offered{static_cast<long>(listing)};
      for (const auto& [atom, index] : atoms) offered.push_back(static_cast<long>(atom));
      XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered.data()), static_cast<int>(offered.size()));
      reply.property = property;
      return;
    }
    const auto found = std::ranges::find(atoms, request.target, &std::pair<Atom, std::size_t>::first);
    if (found == atoms.end()) return;
    // A held answer never let go is refused.
    if (held && held->target == targets[found->second].first && !held->await()) return;
    const auto& bytes = targets[found->second].second;
    {
      const std::lock_guard lock(mutex);
      asked.push_back(targets[found->second].first);
    }
    XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace, bytes.data(),
                    static_cast<int>(bytes.size()));
    reply.property = property;
  }
};

ClipboardClient::ClipboardClient(std::string display, std::string selection)
    : display_(std::move(display)), selection_(std::move(selection)) {}

ClipboardClient::~ClipboardClient() = default;

bool ClipboardClient::copy(ClipboardTargets targets) {
  auto made = std::make_unique<Copy>();
  made->held = held_;
  if (!made->connection.open(display_)) return false;
  auto* display = made->connection.display;
  const auto window = made->connection.window;
  const Atom clipboard = XInternAtom(display, selection_.c_str(), False);
  made->targets = std::move(targets);
  for (std::size_t index = 0; index < made->targets.size(); ++index)
    made->atoms.emplace_back(XInternAtom(display, made->targets[index].first.c_str(), False), index);
  // A time of the server's for the ownership: an empty append's stamp.
  XSelectInput(display, window, PropertyChangeMask);
  const Atom stamp = XInternAtom(display, "CLIENT_STAMP", False);
  XChangeProperty(display, window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent stamped;
  if (!awaitEvent(display, stamped,
                  [&](const XEvent& event) { return event.type == PropertyNotify && event.xproperty.atom == stamp; }))
    return false;
  XSetSelectionOwner(display, clipboard, window, stamped.xproperty.time);
  if (XGetSelectionOwner(display, clipboard) != window) return false;
  auto* self = made.get();
  made->connection.start(
      [self](const XSelectionRequestEvent& request, XSelectionEvent& reply) { self->answer(request, reply); });
  // The older copy ends after the newer one owns the clipboard.
  copy_ = std::move(made);
  return true;
}

void ClipboardClient::holdBack(std::string target, std::function<void()> asked) {
  held_ = std::make_shared<Held>();
  held_->target = std::move(target);
  held_->asked = std::move(asked);
}

void ClipboardClient::answerHeld() {
  if (!held_) return;
  {
    const std::lock_guard lock(held_->mutex);
    held_->released = true;
  }
  held_->answering.notify_all();
}

void ClipboardClient::exit() { copy_.reset(); }

bool ClipboardClient::owns() const {
  if (!copy_) return false;
  Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return false;
  const bool owner =
      XGetSelectionOwner(display, XInternAtom(display, selection_.c_str(), False)) == copy_->connection.window;
  XCloseDisplay(display);
  return owner;
}

std::vector<std::string> ClipboardClient::asked() const {
  if (!copy_) return {};
  const std::lock_guard lock(copy_->mutex);
  return copy_->asked;
}

bool ClipboardClient::awaitOwner() const {
  Display* display = XOpenDisplay(display_.c_str());
  int fixesEvent = 0;
  int fixesError = 0;
  if (display == nullptr || !XFixesQueryExtension(display, &fixesEvent, &fixesError)) {
    if (display != nullptr) XCloseDisplay(display);
    return false;
  }
  const Atom clipboard = XInternAtom(display, selection_.c_str(), False);
  const ::Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  // Told of every change from here on, before the owner is asked.
  XFixesSelectSelectionInput(display, window, clipboard, XFixesSetSelectionOwnerNotifyMask);
  bool owned = XGetSelectionOwner(display, clipboard) != None;
  XEvent event;
  if (!owned)
    owned = awaitEvent(display, event, [&](const XEvent& candidate) {
      return candidate.type == fixesEvent + XFixesSelectionNotify &&
             reinterpret_cast<const XFixesSelectionNotifyEvent&>(candidate).owner != None;
    });
  XCloseDisplay(display);
  return owned;
}

namespace {

// A connection's window that reads a selection, told of its property's
// changes, for an owner that sends a large value in increments.
struct SelectionReader {
  Display* display = nullptr;
  ::Window window = 0;
  Atom selection = None;
  Atom into = None;

  SelectionReader(const std::string& displayName, const std::string& selectionName)
      : display(XOpenDisplay(displayName.c_str())) {
    if (display == nullptr) return;
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    selection = XInternAtom(display, selectionName.c_str(), False);
    into = XInternAtom(display, "CLIENT_READ", False);
    XSelectInput(display, window, PropertyChangeMask);
  }
  ~SelectionReader() {
    if (display == nullptr) return;
    XDestroyWindow(display, window);
    XCloseDisplay(display);
  }
  SelectionReader(const SelectionReader&) = delete;
  SelectionReader& operator=(const SelectionReader&) = delete;

  // One target's value, whole, with its type; none for no answer.
  std::optional<std::pair<Atom, std::vector<std::uint8_t>>> convert(Atom target) const {
    XConvertSelection(display, selection, target, into, window, CurrentTime);
    XEvent event;
    if (!awaitEvent(display, event,
                    [&](const XEvent& candidate) {
                      return candidate.type == SelectionNotify && candidate.xselection.target == target;
                    }) ||
        event.xselection.property == None)
      return std::nullopt;
    auto value = receiveSelection(
        display, window, into,
        [&] {
          XEvent next;
          return awaitEvent(display, next, [&](const XEvent& candidate) {
            return candidate.type == PropertyNotify && candidate.xproperty.atom == into &&
                   candidate.xproperty.state == PropertyNewValue;
          });
        },
        readLimit);
    if (!value) return std::nullopt;
    return std::pair{value->type, std::move(value->bytes)};
  }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> ClipboardClient::readTarget(const std::string& target) const {
  const SelectionReader reader(display_, selection_);
  if (reader.display == nullptr || XGetSelectionOwner(reader.display, reader.selection) == None) return std::nullopt;
  auto value = reader.convert(XInternAtom(reader.display, target.c_str(), False));
  if (!value) return std::nullopt;
  return std::move(value->second);
}

std::optional<ClipboardTargets> ClipboardClient::read() const {
  const SelectionReader reader(display_, selection_);
  if (reader.display == nullptr) return std::nullopt;
  Display* display = reader.display;
  const Atom clipboard = reader.selection;
  const auto convert = [&](Atom target) { return reader.convert(target); };
  std::optional<ClipboardTargets> answer;
  readTypes_.clear();
  const Atom listing = XInternAtom(display, "TARGETS", False);
  if (XGetSelectionOwner(display, clipboard) == None) {
    answer.emplace();
  } else if (const auto listed = convert(listing)) {
    answer.emplace();
    const char* bookkeeping[] = {"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS"};
    for (std::size_t offset = 0; offset + 4 <= listed->second.size() && answer; offset += 4) {
      std::uint32_t atom = 0;
      std::memcpy(&atom, listed->second.data() + offset, 4);
      char* name = XGetAtomName(display, atom);
      const std::string target = name != nullptr ? name : "";
      if (name != nullptr) XFree(name);
      if (std::ranges::find(bookkeeping, target) != std::end(bookkeeping)) continue;
      auto value = convert(atom);
      if (!value) {
        answer.reset();
        continue;
      }
      answer->emplace_back(target, std::move(value->second));
      char* type = XGetAtomName(display, value->first);
      readTypes_.emplace_back(type != nullptr ? type : "");
      if (type != nullptr) XFree(type);
    }
  }
  return answer;
}

ClipboardManager::ClipboardManager(std::string display)
    : display_(display), keeper_(std::move(display)), connection_(std::make_unique<AnsweringConnection>()) {}

ClipboardManager::~ClipboardManager() = default;

bool ClipboardManager::start() {
  if (!connection_->open(display_)) return false;
  auto* display = connection_->display;
  const Atom manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
  XSetSelectionOwner(display, manager, connection_->window, CurrentTime);
  if (XGetSelectionOwner(display, manager) != connection_->window) return false;
  const Atom save = XInternAtom(display, "SAVE_TARGETS", False);
  connection_->start([this, save](const XSelectionRequestEvent& request, XSelectionEvent& reply) {
    if (request.target != save) return;
    ++saves_;
    // The owner answers from its own thread while it waits for this.
    if (const auto saved = keeper_.read(); saved && keeper_.copy(*saved)) reply.property = request.property;
  });
  return true;
}

int ClipboardManager::saves() const { return saves_.load(); }

}  // namespace VelunorPlatform::Linux::tests
