// The clipboard's X side. Xlib and XFixes rather than the toolkit's
// clipboard: the owner must answer other programs' requests promptly even
// while the main thread is busy, so a connection and a thread of the
// pasteboard's own carry the selection, large targets go in increments both
// ways, and every wait for another program has a time-out.
#include "x11/Pasteboard/x11_clipboard_connection.hpp"

#include "VelunorPlatform/Linux/x11/XServer/quiet_x_errors.hpp"
#include "VelunorPlatform/Linux/x11/XServer/selection_property.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <set>
#include <cstring>
#include <string_view>

namespace VelunorPlatform::Linux {

namespace {

// A target of this size or more goes in increments of this size: well
// below the smallest request the server must accept.
constexpr std::size_t incrementBytes = 128 * 1024;
// A requestor that takes no increment for this long has gone.
constexpr std::chrono::seconds transferLimit{5};
// No single target is read beyond this; the pasteboard's users bound their
// own copies far lower.
constexpr std::size_t readLimit = std::size_t{1} << 30;
// The longest wait at the end for a clipboard manager to take what this
// process offers.
constexpr std::chrono::seconds handOverLimit{1};

// Format-32 items reach the client as longs; on the wire they are 32 bits.
std::vector<long> wideItems(const PasteboardBytes& bytes) {
  std::vector<long> items(bytes.size() / 4);
  for (std::size_t index = 0; index < items.size(); ++index) {
    std::uint32_t item = 0;
    std::memcpy(&item, bytes.data() + index * 4, 4);
    items[index] = static_cast<long>(item);
  }
  return items;
}

std::size_t digestOf(const PasteboardBytes& bytes) {
  return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

std::shared_ptr<X11Pasteboard::Connection> X11Pasteboard::Connection::open(const std::string& name,
                                                                           std::chrono::milliseconds answerLimit,
                                                                           const char* selection) {
  Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (display == nullptr) return nullptr;
  int fixesEvent = 0;
  int fixesError = 0;
  if (!XFixesQueryExtension(display, &fixesEvent, &fixesError)) {
    XCloseDisplay(display);
    return nullptr;
  }
  std::shared_ptr<Connection> connection(new Connection());
  auto& self = *connection;
  if (!self.jobs_.ready()) {
    XCloseDisplay(display);
    return nullptr;
  }
  self.display_ = display;
  self.answerLimit_ = answerLimit;
  self.fixesEvent_ = fixesEvent;
  quieten(display);
  self.window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(display, self.window_, PropertyChangeMask);
  self.clipboard_ = XInternAtom(display, selection, False);
  self.targets_ = XInternAtom(display, "TARGETS", False);
  self.timestamp_ = XInternAtom(display, "TIMESTAMP", False);
  self.incr_ = XInternAtom(display, "INCR", False);
  self.transferProperty_ = XInternAtom(display, "VELUNOR_CLIPBOARD", False);
  self.timeProperty_ = XInternAtom(display, "VELUNOR_CLIPBOARD_TIME", False);
  for (const char* target :
       {"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY"})
    self.bookkeeping_.push_back(XInternAtom(display, target, False));
  int resEvent = 0;
  int resError = 0;
  self.clientList_ = XResQueryExtension(display, &resEvent, &resError) != 0;
  XFixesSelectSelectionInput(display, self.window_, self.clipboard_,
                             XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  XSync(display, False);
  self.thread_ = std::thread([&self] { self.runThread(); });
  return connection;
}

X11Pasteboard::Connection::~Connection() {
  // What this process offers would go with its connection: a clipboard
  // manager, where the session has one, keeps it instead.
  jobs_.call([this] { handOver(); });
  jobs_.stop();
  if (thread_.joinable()) thread_.join();
  offer_.reset();
  XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
  unquieten(display_);
}

void X11Pasteboard::Connection::runThread() {
  for (;;) {
    auto jobs = jobs_.take();
    if (!jobs) return;
    for (auto& job : *jobs) job();
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      dispatch(event);
    }
    dropStaleTransfers();
    std::array<pollfd, 2> waits{{{ConnectionNumber(display_), POLLIN, 0}, {jobs_.wakeFd(), POLLIN, 0}}};
    ::poll(waits.data(), waits.size(), transfers_.empty() ? -1 : 1000);
  }
}

void X11Pasteboard::Connection::dispatch(XEvent& event) {
  if (event.type == fixesEvent_ + XFixesSelectionNotify) {
    const auto& notice = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
    if (notice.selection != clipboard_) return;
    const bool ownWrite = notice.subtype == XFixesSetSelectionOwnerNotify && notice.owner == window_ &&
                          notice.selection_timestamp == ownTime_;
    const bool ownClear = notice.subtype == XFixesSetSelectionOwnerNotify && notice.owner == None &&
                          notice.selection_timestamp == clearTime_;
    if (!ownWrite && !ownClear) seen_ = seen_.next();
    if (notice.owner != window_) offer_.reset();
    return;
  }
  switch (event.type) {
    case SelectionRequest:
      serve(event.xselectionrequest);
      break;
    case SelectionClear:
      // Every change of this process's own is settled before the next, so a
      // clear is always another program's copy (or this process's clear).
      if (event.xselectionclear.selection == clipboard_) offer_.reset();
      break;
    case PropertyNotify:
      if (event.xproperty.state == PropertyDelete) continueTransfer(event.xproperty);
      break;
    default:
      break;
  }
}

void X11Pasteboard::Connection::serve(const XSelectionRequestEvent& request) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = display_;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.property = None;
  reply.time = request.time;
  // Clients of the oldest convention name no property.
  const Atom property = request.property == None ? request.target : request.property;
  // The server sends requests to the owner only; a requestor's time stamp
  // older than the ownership (toolkits stamp with their last event) is
  // still answered.
  const bool owned = request.selection == clipboard_ && offer_.has_value();
  if (owned && request.target == targets_) {
    if (const auto asking = processOf(request.requestor)) listedBy_.insert(*asking);
    std::vector<long> atoms{static_cast<long>(targets_), static_cast<long>(timestamp_)};
    for (const auto& offered : offer_->targets) atoms.push_back(static_cast<long>(offered.target));
    XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    reply.property = property;
  } else if (owned && request.target == timestamp_) {
    const long time = static_cast<long>(offer_->time);
    XChangeProperty(display_, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&time), 1);
    reply.property = property;
  } else if (owned) {
    const auto found = std::ranges::find(offer_->targets, request.target, &Offered::target);
    if (found != offer_->targets.end()) {
      ++taken_;
      const auto& bytes = *found->bytes;
      const auto form = replyForms_.find(found->target);
      const ReplyForm answered = form != replyForms_.end() && form->second.digest == found->digest
                                     ? form->second
                                     : ReplyForm{found->target, 8, 0};
      if (answered.format == 32 && bytes.size() % 4 == 0 && bytes.size() < incrementBytes) {
        const auto items = wideItems(bytes);
        XChangeProperty(display_, request.requestor, property, answered.type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
      } else if (bytes.size() < incrementBytes) {
        XChangeProperty(display_, request.requestor, property, answered.format == 8 ? answered.type : found->target, 8,
                        PropModeReplace, bytes.data(), static_cast<int>(bytes.size()));
      } else {
        // The requestor deletes the property for each next increment.
        XSelectInput(display_, request.requestor, PropertyChangeMask);
        const long size = static_cast<long>(bytes.size());
        XChangeProperty(display_, request.requestor, property, incr_, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        transfers_.push_back({request.requestor, property, answered.format == 8 ? answered.type : found->target,
                              found->bytes, 0, Clock::now() + transferLimit});
      }
      reply.property = property;
    }
  }
  XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  XFlush(display_);
}

std::optional<std::int32_t> X11Pasteboard::Connection::processOf(::Window window) {
  if (!clientList_) return std::nullopt;
  XResClientIdSpec asked{window, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* values = nullptr;
  if (XResQueryClientIds(display_, 1, &asked, &count, &values) != Success) return std::nullopt;
  std::optional<std::int32_t> pid;
  for (long index = 0; index < count; ++index) {
    const auto found = XResGetClientPid(&values[index]);
    if (found > 0) pid = static_cast<std::int32_t>(found);
  }
  XResClientIdsDestroy(count, values);
  return pid;
}

void X11Pasteboard::Connection::continueTransfer(const XPropertyEvent& event) {
  const auto found = std::ranges::find_if(transfers_, [&](const Transfer& transfer) {
    return transfer.requestor == event.window && transfer.property == event.atom;
  });
  if (found == transfers_.end()) return;
  auto& transfer = *found;
  const auto& bytes = *transfer.bytes;
  const auto size = std::min(incrementBytes, bytes.size() - transfer.offset);
  // The last increment is empty.
  XChangeProperty(display_, transfer.requestor, transfer.property, transfer.type, 8, PropModeReplace,
                  bytes.data() + transfer.offset, static_cast<int>(size));
  transfer.offset += size;
  transfer.due = Clock::now() + transferLimit;
  if (size == 0) {
    const auto requestor = transfer.requestor;
    transfers_.erase(found);
    if (std::ranges::none_of(transfers_, [&](const Transfer& other) { return other.requestor == requestor; }))
      XSelectInput(display_, requestor, NoEventMask);
  }
  XFlush(display_);
}

void X11Pasteboard::Connection::dropStaleTransfers() {
  const auto now = Clock::now();
  std::erase_if(transfers_, [&](const Transfer& transfer) { return transfer.due < now; });
}

void X11Pasteboard::Connection::settle() {
  XSync(display_, False);
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    dispatch(event);
  }
}

std::optional<XEvent> X11Pasteboard::Connection::await(const std::function<bool(const XEvent&)>& accepts,
                                                       Clock::time_point deadline) {
  for (;;) {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (accepts(event)) return event;
      dispatch(event);
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd wait{ConnectionNumber(display_), POLLIN, 0};
    ::poll(&wait, 1, static_cast<int>(left));
  }
}

std::optional<Time> X11Pasteboard::Connection::serverTime() {
  // An empty append changes nothing but is stamped with the server's time.
  XChangeProperty(display_, window_, timeProperty_, XA_STRING, 8, PropModeAppend, nullptr, 0);
  const auto stamped = await(
      [&](const XEvent& event) {
        return event.type == PropertyNotify && event.xproperty.window == window_ &&
               event.xproperty.atom == timeProperty_;
      },
      Clock::now() + answerLimit_);
  if (!stamped) return std::nullopt;
  return stamped->xproperty.time;
}

std::optional<PasteboardBytes> X11Pasteboard::Connection::convert(Atom target) {
  const auto time = serverTime();
  if (!time) return std::nullopt;
  XDeleteProperty(display_, window_, transferProperty_);
  XConvertSelection(display_, clipboard_, target, transferProperty_, window_, *time);
  const auto converted = await(
      [&](const XEvent& event) {
        return event.type == SelectionNotify && event.xselection.requestor == window_ &&
               event.xselection.selection == clipboard_ && event.xselection.target == target &&
               event.xselection.time == *time;
      },
      Clock::now() + answerLimit_);
  if (!converted || converted->xselection.property == None) return std::nullopt;
  // Each next increment within the answer limit of the one before.
  auto received = receiveSelection(
      display_, window_, transferProperty_,
      [&] {
        return await(
                   [&](const XEvent& event) {
                     return event.type == PropertyNotify && event.xproperty.window == window_ &&
                            event.xproperty.atom == transferProperty_ && event.xproperty.state == PropertyNewValue;
                   },
                   Clock::now() + answerLimit_)
            .has_value();
      },
      readLimit);
  if (!received) return std::nullopt;
  replyForms_[target] = {received->type, received->format, digestOf(received->bytes)};
  return std::move(received->bytes);
}

void X11Pasteboard::Connection::handOver() {
  settle();
  // A clipboard manager keeps the CLIPBOARD only: a selection of text that
  // was last selected goes with its owner.
  if (clipboard_ != XInternAtom(display_, "CLIPBOARD", False)) return;
  const Atom manager = XInternAtom(display_, "CLIPBOARD_MANAGER", False);
  if (!offer_ || XGetSelectionOwner(display_, manager) == None) return;
  const auto time = serverTime();
  if (!time) return;
  // No list of targets: the manager saves them all, asking for each while
  // this thread answers.
  const Atom save = XInternAtom(display_, "SAVE_TARGETS", False);
  XConvertSelection(display_, manager, save, None, window_, *time);
  await(
      [&](const XEvent& event) {
        return event.type == SelectionNotify && event.xselection.selection == manager &&
               event.xselection.target == save;
      },
      Clock::now() + handOverLimit);
}

OwnerChange X11Pasteboard::Connection::lastOwnerChange() {
  return jobs_.call([this] {
    settle();
    return seen_;
  });
}

void X11Pasteboard::Connection::list(std::move_only_function<void(std::optional<ClipboardListing>)> answer) {
  jobs_.post(
      [this]() -> std::optional<ClipboardListing> {
        settle();
        if (offer_) {
          ClipboardOffer own;
          for (const auto& offered : offer_->targets) own.emplace_back(offered.name, *offered.bytes);
          return ClipboardListing{std::move(own), {}};
        }
        if (XGetSelectionOwner(display_, clipboard_) == None) return ClipboardListing{};
        const auto listed = convert(targets_);
        if (!listed) return std::nullopt;
        auto atoms = wideItems(*listed);
        std::vector<Atom> offered;
        for (const auto atom : atoms) {
          const auto target = static_cast<Atom>(atom);
          if (target == None || std::ranges::find(bookkeeping_, target) != bookkeeping_.end()) continue;
          if (std::ranges::find(offered, target) == offered.end()) offered.push_back(target);
        }
        ClipboardListing listing;
        if (offered.empty()) return listing;
        std::vector<char*> names(offered.size(), nullptr);
        if (!XGetAtomNames(display_, offered.data(), static_cast<int>(offered.size()), names.data()))
          return std::nullopt;
        for (auto* name : names) {
          listing.targets.emplace_back(name);
          XFree(name);
        }
        return listing;
      },
      std::move(answer));
}

void X11Pasteboard::Connection::read(std::string target, ClipboardDataAnswer answer) {
  jobs_.post(
      [this, target = std::move(target)]() -> std::optional<PasteboardBytes> {
        settle();
        if (offer_) {
          const auto found = std::ranges::find(offer_->targets, target, &Offered::name);
          if (found == offer_->targets.end()) return std::nullopt;
          return *found->bytes;
        }
        return convert(XInternAtom(display_, target.c_str(), False));
      },
      std::move(answer));
}

bool X11Pasteboard::Connection::awaitListingBy(std::int32_t pid) {
  if (!clientList_) return false;
  return jobs_.call([this, pid] {
    const auto deadline = Clock::now() + answerLimit_;
    settle();
    for (;;) {
      if (!offer_) return false;
      if (listedBy_.contains(pid)) {
        // The list it asked for is on its way, but the keystroke goes out
        // on another connection: the X server takes each connection's
        // requests in its own order, so a busy one could hand the program
        // the press before the list, and a program that turns its paste on
        // once it has the list would drop the press. A round trip here has
        // the list queued to it first.
        settle();
        return true;
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd wait{ConnectionNumber(display_), POLLIN, 0};
      ::poll(&wait, 1, static_cast<int>(left));
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        dispatch(event);
      }
    }
  });
}

std::int64_t X11Pasteboard::Connection::taken() {
  return jobs_.call([this] {
    settle();
    return taken_;
  });
}

void X11Pasteboard::Connection::clear(std::move_only_function<void(PasteboardClear)> answer) {
  jobs_.post(
      [this] {
        offer_.reset();
        // The server's time is a round trip: every change of owner the
        // server made before it has been seen, so the one replaced is known.
        const auto time = serverTime();
        const auto replaced = seen_;
        clearTime_ = time.value_or(CurrentTime);
        XSetSelectionOwner(display_, clipboard_, None, clearTime_);
        seen_ = seen_.next();
        const PasteboardClear cleared{replaced, seen_};
        settle();
        return cleared;
      },
      std::move(answer));
}

void X11Pasteboard::Connection::own(ClipboardOffer offer, std::move_only_function<void(bool)> answer) {
  jobs_.post(
      [this, offer = std::move(offer)]() mutable {
        const auto time = serverTime();
        if (!time) return false;
        Offer made{*time, {}};
        for (auto& [name, bytes] : offer) {
          const auto digest = digestOf(bytes);
          made.targets.push_back({XInternAtom(display_, name.c_str(), False),
                                  std::make_shared<const PasteboardBytes>(std::move(bytes)), name, digest});
        }
        ownTime_ = *time;
        taken_ = 0;
        listedBy_.clear();
        XSetSelectionOwner(display_, clipboard_, window_, *time);
        if (XGetSelectionOwner(display_, clipboard_) != window_) return false;
        offer_ = std::move(made);
        settle();
        return offer_.has_value();
      },
      std::move(answer));
}

}  // namespace VelunorPlatform::Linux
