// The clipboard's Wayland side. The toolkit's clipboard is the seat's
// selection as seen by a focused window, which this process never has when
// it pastes into another: the data-control protocol gives it the selection
// without focus. A queue of the process's compositor connection and a
// thread of the pasteboard's own answer other programs' reads at once, and
// every wait has a time-out.
#include "VelunorPlatform/Linux/wayland/Pasteboard/data_control_pasteboard.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <thread>

#include "VelunorPlatform/Linux/wayland/Compositor/wayland_connection.hpp"
#include "VelunorPlatform/Linux/wayland/Compositor/wayland_event_queue.hpp"
#include "common/Pasteboard/clipboard_items.hpp"
#include "common/Pasteboard/clipboard_jobs.hpp"
#include "wlr-data-control-unstable-v1-client.h"

namespace VelunorPlatform::Linux {

namespace {

// No single type is read beyond this; the pasteboard's users bound their
// own copies far lower.
constexpr std::size_t readLimit = std::size_t{1} << 30;
// A reader that takes nothing of what this process offers for this long
// has gone.
constexpr std::chrono::seconds transferLimit{5};
constexpr std::size_t chunkBytes = 64 * 1024;

}  // namespace

struct DataControlPasteboard::Connection {
  using Clock = std::chrono::steady_clock;
  // What this process hands a reader through the pipe it gave.
  struct Transfer {
    int fd;
    std::shared_ptr<const PasteboardBytes> bytes;
    std::size_t offset = 0;
    Clock::time_point due;
  };

  std::unique_ptr<WaylandEventQueue> wayland;
  std::chrono::milliseconds answerLimit{};
  zwlr_data_control_manager_v1* manager = nullptr;
  zwlr_data_control_device_v1* device = nullptr;
  // The offers announced and the types each has announced so far.
  std::map<zwlr_data_control_offer_v1*, std::vector<std::string>> announced;
  zwlr_data_control_offer_v1* selection = nullptr;
  std::vector<std::string> selectionTypes;
  zwlr_data_control_source_v1* source = nullptr;
  std::vector<std::pair<std::string, std::shared_ptr<const PasteboardBytes>>> own;
  bool owning = false;
  std::vector<Transfer> transfers;
  OwnerChange seen;
  // The values handed out from the source of the last write.
  std::int64_t taken = 0;
  // Set while this process's own change is on its way: its announcement
  // is not another program's.
  bool ownChangePending = false;
  bool finished = false;
  ClipboardJobs jobs;
  std::thread thread;

  ~Connection() {
    jobs.stop();
    if (thread.joinable()) thread.join();
    for (const auto& transfer : transfers) ::close(transfer.fd);
    for (const auto& offer : announced) zwlr_data_control_offer_v1_destroy(offer.first);
    if (selection != nullptr) zwlr_data_control_offer_v1_destroy(selection);
    if (source != nullptr) zwlr_data_control_source_v1_destroy(source);
    if (device != nullptr) zwlr_data_control_device_v1_destroy(device);
    if (manager != nullptr) zwlr_data_control_manager_v1_destroy(manager);
    if (wayland) wayland->flush();
  }

  // The thread: what the compositor sends, the main thread's calls and the
  // transfers to readers, until the pasteboard ends.
  void run() {
    // A reader that closes its end early makes a write raise SIGPIPE, which
    // would end the process: on this thread it stays blocked, and each one
    // raised is taken at the write that failed.
    sigset_t broken;
    sigemptyset(&broken);
    sigaddset(&broken, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &broken, nullptr);
    for (;;) {
      auto queued = jobs.take();
      if (!queued) return;
      for (auto& job : *queued) job();
      std::vector<pollfd> others{{jobs.wakeFd(), POLLIN, 0}};
      for (const auto& transfer : transfers) others.push_back({transfer.fd, POLLOUT, 0});
      const auto deadline =
          transfers.empty() ? std::optional<Clock::time_point>{} : Clock::now() + std::chrono::seconds(1);
      if (!wayland->pass(others, deadline)) {
        // The compositor has gone: only the calls are answered from here on.
        pollfd wake{jobs.wakeFd(), POLLIN, 0};
        ::poll(&wake, 1, -1);
        continue;
      }
      serveTransfers(std::span(others).subspan(1));
    }
  }

  bool roundtrip() { return wayland->roundtrip(answerLimit); }

  void serveTransfers(std::span<pollfd> ready) {
    const auto now = Clock::now();
    std::vector<Transfer> kept;
    for (std::size_t index = 0; index < transfers.size(); ++index) {
      auto& transfer = transfers[index];
      bool done = false;
      if (index < ready.size() && ready[index].revents != 0) {
        const auto left = transfer.bytes->size() - transfer.offset;
        const auto written = ::write(transfer.fd, transfer.bytes->data() + transfer.offset, std::min(left, chunkBytes));
        const int failure = written < 0 ? errno : 0;
        if (written > 0) {
          transfer.offset += static_cast<std::size_t>(written);
          transfer.due = now + transferLimit;
        }
        if (failure == EPIPE) {
          sigset_t broken;
          sigemptyset(&broken);
          sigaddset(&broken, SIGPIPE);
          const timespec atOnce{};
          sigtimedwait(&broken, nullptr, &atOnce);
        }
        done = transfer.offset == transfer.bytes->size() || (failure != 0 && failure != EAGAIN && failure != EINTR);
      }
      if (done || now >= transfer.due)
        ::close(transfer.fd);
      else
        kept.push_back(transfer);
    }
    transfers = std::move(kept);
  }

  // The compositor's events.
  static void onOfferType(void* data, zwlr_data_control_offer_v1* offer, const char* type) {
    auto& self = *static_cast<Connection*>(data);
    if (const auto found = self.announced.find(offer); found != self.announced.end()) found->second.emplace_back(type);
  }
  static constexpr zwlr_data_control_offer_v1_listener offerListener{onOfferType};

  static void onDataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    auto& self = *static_cast<Connection*>(data);
    self.announced.emplace(offer, std::vector<std::string>{});
    zwlr_data_control_offer_v1_add_listener(offer, &offerListener, &self);
  }
  // The announced offer, taken out of those announced; its types.
  std::vector<std::string> take(zwlr_data_control_offer_v1* offer) {
    std::vector<std::string> types;
    if (const auto found = announced.find(offer); found != announced.end()) {
      types = std::move(found->second);
      announced.erase(found);
    }
    return types;
  }
  static void onSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    auto& self = *static_cast<Connection*>(data);
    if (self.selection != nullptr) zwlr_data_control_offer_v1_destroy(self.selection);
    self.selection = offer;
    self.selectionTypes = self.take(offer);
    if (self.ownChangePending)
      self.ownChangePending = false;
    else
      self.seen = self.seen.next();
  }
  static void onFinished(void* data, zwlr_data_control_device_v1*) { static_cast<Connection*>(data)->finished = true; }
  static void onPrimarySelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    // The primary selection is not the pasteboard's.
    auto& self = *static_cast<Connection*>(data);
    if (offer == nullptr) return;
    self.take(offer);
    zwlr_data_control_offer_v1_destroy(offer);
  }
  static constexpr zwlr_data_control_device_v1_listener deviceListener{onDataOffer, onSelection, onFinished,
                                                                       onPrimarySelection};

  static void onSend(void* data, zwlr_data_control_source_v1* source, const char* type, std::int32_t fd) {
    auto& self = *static_cast<Connection*>(data);
    const auto found = std::ranges::find(self.own, std::string_view(type), &decltype(own)::value_type::first);
    if (source != self.source || found == self.own.end() || found->second->empty()) {
      ::close(fd);
      return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ++self.taken;
    self.transfers.push_back({fd, found->second, 0, Clock::now() + transferLimit});
  }
  static void onCancelled(void* data, zwlr_data_control_source_v1* source) {
    // Another program owns the clipboard now.
    auto& self = *static_cast<Connection*>(data);
    zwlr_data_control_source_v1_destroy(source);
    if (source != self.source) return;
    self.source = nullptr;
    self.own.clear();
    self.owning = false;
  }
  static constexpr zwlr_data_control_source_v1_listener sourceListener{onSend, onCancelled};

  // The calls, on the thread.
  std::optional<ClipboardListing> list() {
    if (!roundtrip()) return std::nullopt;
    if (owning) {
      ClipboardOffer offer;
      for (const auto& [type, bytes] : own) offer.emplace_back(type, *bytes);
      return ClipboardListing{std::move(offer), {}};
    }
    if (selection == nullptr) return ClipboardListing{};
    return ClipboardListing{std::nullopt, selectionTypes};
  }

  std::optional<PasteboardBytes> read(const std::string& type) {
    if (selection == nullptr || std::ranges::find(selectionTypes, type) == selectionTypes.end()) return std::nullopt;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return std::nullopt;
    zwlr_data_control_offer_v1_receive(selection, type.c_str(), ends[1]);
    wayland->flush();
    ::close(ends[1]);
    PasteboardBytes bytes;
    bool ended = false;
    bool broken = false;
    auto deadline = Clock::now() + answerLimit;
    const auto drain = [&] {
      std::uint8_t chunk[chunkBytes];
      for (;;) {
        const auto got = ::read(ends[0], chunk, sizeof chunk);
        if (got > 0) {
          bytes.insert(bytes.end(), chunk, chunk + got);
          deadline = Clock::now() + answerLimit;
          if (bytes.size() > readLimit) broken = true;
          if (broken) return;
          continue;
        }
        if (got == 0)
          ended = true;
        else if (errno != EAGAIN && errno != EINTR)
          broken = true;
        return;
      }
    };
    // The readers of this process's own offer are served meanwhile.
    while (!ended && !broken && Clock::now() < deadline) {
      std::vector<pollfd> fds{{ends[0], POLLIN, 0}};
      for (const auto& transfer : transfers) fds.push_back({transfer.fd, POLLOUT, 0});
      if (!wayland->pass(fds, deadline)) broken = true;
      serveTransfers(std::span(fds).subspan(1));
      if (fds[0].revents != 0) drain();
    }
    ::close(ends[0]);
    if (!ended || broken) return std::nullopt;
    return bytes;
  }

  PasteboardClear clear() {
    // Every selection announced before the clear is seen first, so the one
    // replaced is known.
    roundtrip();
    const auto replaced = seen;
    ownChangePending = true;
    zwlr_data_control_device_v1_set_selection(device, nullptr);
    if (source != nullptr) zwlr_data_control_source_v1_destroy(source);
    source = nullptr;
    own.clear();
    owning = false;
    roundtrip();
    ownChangePending = false;
    seen = seen.next();
    return {replaced, seen};
  }

  bool ownWith(ClipboardOffer offer) {
    auto* made = zwlr_data_control_manager_v1_create_data_source(manager);
    zwlr_data_control_source_v1_add_listener(made, &sourceListener, this);
    decltype(own) held;
    for (auto& [type, bytes] : offer) {
      zwlr_data_control_source_v1_offer(made, type.c_str());
      held.emplace_back(std::move(type), std::make_shared<const PasteboardBytes>(std::move(bytes)));
    }
    ownChangePending = true;
    zwlr_data_control_device_v1_set_selection(device, made);
    if (source != nullptr) zwlr_data_control_source_v1_destroy(source);
    source = made;
    taken = 0;
    own = std::move(held);
    owning = true;
    const bool answered = roundtrip();
    ownChangePending = false;
    return answered && !wayland->failed();
  }
};

std::unique_ptr<DataControlPasteboard> DataControlPasteboard::connect(const std::filesystem::path& socket,
                                                                      std::chrono::milliseconds answerLimit) {
  return connect(WaylandConnection::connect(socket), answerLimit);
}

std::unique_ptr<DataControlPasteboard> DataControlPasteboard::connect(std::shared_ptr<WaylandConnection> compositor,
                                                                      std::chrono::milliseconds answerLimit) {
  const auto startLimit = std::max<std::chrono::milliseconds>(answerLimit, connectLimit);
  if (!compositor || !compositor->listed(startLimit)) return nullptr;
  const auto manager = compositor->global(zwlr_data_control_manager_v1_interface.name);
  auto* seat = compositor->seat();
  if (!manager || seat == nullptr) return nullptr;
  auto connection = std::make_shared<Connection>();
  if (!connection->jobs.ready()) return nullptr;
  auto& self = *connection;
  self.answerLimit = answerLimit;
  self.wayland = std::make_unique<WaylandEventQueue>(std::move(compositor));
  self.manager = static_cast<zwlr_data_control_manager_v1*>(
      self.wayland->bind(*manager, zwlr_data_control_manager_v1_interface, 2));
  if (self.manager == nullptr) return nullptr;
  self.device = zwlr_data_control_manager_v1_get_data_device(self.manager, seat);
  zwlr_data_control_device_v1_add_listener(self.device, &Connection::deviceListener, &self);
  // The selection the seat holds now is announced at once; it is no change.
  if (!self.wayland->roundtrip(startLimit) || self.finished) return nullptr;
  self.seen = {};
  self.thread = std::thread([&self] { self.run(); });
  return std::unique_ptr<DataControlPasteboard>(new DataControlPasteboard(std::move(connection)));
}

DataControlPasteboard::DataControlPasteboard(std::shared_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

DataControlPasteboard::~DataControlPasteboard() = default;

OwnerChange DataControlPasteboard::lastOwnerChange() {
  return connection_->jobs.call([this] {
    connection_->roundtrip();
    return connection_->seen;
  });
}

void DataControlPasteboard::readItems(std::move_only_function<void(Items)> answer) {
  auto& self = *connection_;
  self.jobs.post(
      [&self] { return self.list(); },
      [connection = std::weak_ptr(connection_),
       answer = std::move(answer)](std::optional<ClipboardListing> listing) mutable {
        if (!listing) return answer(std::nullopt);
        answer(clipboardItems(std::move(*listing), [connection](const std::string& type, ClipboardDataAnswer read) {
          const auto open = connection.lock();
          if (!open) return read(std::nullopt);
          auto& reader = *open;
          reader.jobs.post([&reader, type] { return reader.read(type); }, std::move(read));
        }));
      });
}

void DataControlPasteboard::clear(std::move_only_function<void(PasteboardClear)> answer) {
  auto& self = *connection_;
  self.jobs.post([&self] { return self.clear(); }, std::move(answer));
}

std::shared_ptr<PasteboardItem> DataControlPasteboard::makeItem() { return writableClipboardItem(); }

void DataControlPasteboard::write(std::vector<std::shared_ptr<PasteboardItem>> items,
                                  std::move_only_function<void(bool)> answer) {
  auto offer = clipboardOffer(items);
  if (!offer) return answer(false);
  auto& self = *connection_;
  self.jobs.post([&self, offer = std::move(*offer)]() mutable { return self.ownWith(std::move(offer)); },
                 std::move(answer));
}

std::optional<std::int64_t> DataControlPasteboard::takenSinceWrite() {
  return connection_->jobs.call([this] {
    connection_->roundtrip();
    return connection_->taken;
  });
}

}  // namespace VelunorPlatform::Linux
