#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "VelunorPlatform/Linux/x11/Pasteboard/x11_pasteboard.hpp"
#include "common/Pasteboard/clipboard_items.hpp"
#include "common/Pasteboard/clipboard_jobs.hpp"

namespace VelunorPlatform::Linux {

// The X connection of the pasteboard and the thread that alone uses it.
// The calls below run on that thread. The caller waits for the reads of
// the last owner change, which need only the server's answer; the others hand their
// answer over on the thread, without holding the caller: the list of
// targets and a target's bytes come from another program, and a clear or
// a write waits behind whatever read is under way. Each wait for another
// program is bounded by the answer limit.
struct X11Pasteboard::Connection {
  static std::shared_ptr<Connection> open(const std::string& name, std::chrono::milliseconds answerLimit,
                                          const char* selection);
  ~Connection();

  OwnerChange lastOwnerChange();
  void list(std::move_only_function<void(std::optional<ClipboardListing>)> answer);
  void read(std::string target, ClipboardDataAnswer answer);
  void clear(std::move_only_function<void(PasteboardClear)> answer);
  void own(ClipboardOffer offer, std::move_only_function<void(bool)> answer);
  std::int64_t taken();
  bool awaitListingBy(std::int32_t pid);

 private:
  struct Offered {
    Atom target;
    std::shared_ptr<const PasteboardBytes> bytes;
    std::string name;
    std::size_t digest;
  };
  struct Offer {
    Time time = CurrentTime;
    std::vector<Offered> targets;
  };
  // A large target being handed to a requestor in increments.
  struct Transfer {
    ::Window requestor;
    Atom property;
    Atom type;
    std::shared_ptr<const PasteboardBytes> bytes;
    std::size_t offset = 0;
    std::chrono::steady_clock::time_point due;
  };
  // How an owner answered a target: the value's type and item size, and
  // a digest of the value it came with.
  struct ReplyForm {
    Atom type;
    int format;
    std::size_t digest;
  };
  using Clock = std::chrono::steady_clock;

  Connection() = default;
  void runThread();
  void dispatch(XEvent& event);
  void serve(const XSelectionRequestEvent& request);
  void continueTransfer(const XPropertyEvent& event);
  void dropStaleTransfers();
  void handOver();
  // Handles every event up to the server's answer to a round trip.
  void settle();
  // The first event the test accepts before the deadline, handling every
  // other event on the way.
  std::optional<XEvent> await(const std::function<bool(const XEvent&)>& accepts, Clock::time_point deadline);
  std::optional<Time> serverTime();
  std::optional<PasteboardBytes> convert(Atom target);
  // The process whose connection made the window; none where the server
  // has no client list.
  std::optional<std::int32_t> processOf(::Window window);

  Display* display_ = nullptr;
  std::chrono::milliseconds answerLimit_{};
  ::Window window_ = 0;
  int fixesEvent_ = 0;
  Atom clipboard_ = 0;
  Atom targets_ = 0;
  Atom timestamp_ = 0;
  Atom incr_ = 0;
  Atom transferProperty_ = 0;
  Atom timeProperty_ = 0;
  std::vector<Atom> bookkeeping_;

  // The thread's own state.
  std::optional<Offer> offer_;
  std::vector<Transfer> transfers_;
  Time ownTime_ = CurrentTime;
  Time clearTime_ = CurrentTime;
  OwnerChange seen_;
  // The values handed out from the offer of the last write.
  std::int64_t taken_ = 0;
  // The processes that asked for the list of targets of the last write.
  std::set<std::int32_t> listedBy_;
  bool clientList_ = false;
  // The forms the targets read last came in, so that a clipboard put back
  // answers each target with the same value as its owner did (TEXT as
  // COMPOUND_TEXT, say).
  std::map<Atom, ReplyForm> replyForms_;

  ClipboardJobs jobs_;
  std::thread thread_;
};

}  // namespace VelunorPlatform::Linux
