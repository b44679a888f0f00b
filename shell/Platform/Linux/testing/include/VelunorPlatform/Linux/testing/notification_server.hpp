#pragma once

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VelunorPlatform/Linux/testing/child_process.hpp"

using GVariant = struct _GVariant;

namespace VelunorPlatform::Linux::testing {

// The desktop's notification server as a test or the run plays it, on the
// session bus it is given: it owns the server's name, keeps each notice it
// is asked to show and each one its sender takes back, and sends the
// signals a person's click or the server's own closing would. It answers
// on a thread and GLib main context of its own, so a caller that waits on
// something else (a pipe, a reply, its own main context) still has its
// notices answered; what it keeps is read from any thread.
class NotificationServer {
 public:
  struct Notice {
    // The id Notify answered: the replaced notice's own when it replaced
    // one, else a new one (numbered from one, as servers do).
    std::uint32_t id = 0;
    std::uint32_t replaces = 0;
    std::string application;
    std::string summary;
    std::string body;
    // Action keys and labels, in pairs.
    std::vector<std::string> actions;
    bool suppressesSound = false;
    std::int32_t expiresInMs = 0;
  };

  // Serving once the bus has given it the name.
  static std::expected<std::unique_ptr<NotificationServer>, std::string> serve(const std::string& busAddress);
  // On the session bus this process's environment names.
  static std::expected<std::unique_ptr<NotificationServer>, std::string> serveOnSessionBus();
  // Gives the name back; the bus has let go of it once this returns.
  ~NotificationServer();
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;

  std::vector<Notice> shown() const;
  // The ids of the notices taken back, in order.
  std::vector<std::uint32_t> closed() const;
  // The notices once `count` were shown, or those shown by the deadline.
  std::vector<Notice> waitForShown(std::size_t count, Deadline deadline) const;
  // The sign-in codes the notices gave, as a person reads them in their
  // summaries, the first first.
  std::vector<std::string> signInCodes() const;
  // Sends the server's signal (ActionInvoked, NotificationClosed) with
  // those parameters (a floating reference is taken) and returns once the
  // bus has it.
  void emit(const char* name, GVariant* parameters);

 private:
  struct State;
  explicit NotificationServer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// A session bus of its own (dbus-daemon on a socket in `folder`, starting
// no service of the machine's) with a notification server on it: where a
// program started outside a desktop session shows its notices. Both end
// when this goes.
class PrivateNotifications {
 public:
  static std::expected<std::unique_ptr<PrivateNotifications>, std::string> start(const std::filesystem::path& folder);
  ~PrivateNotifications();
  PrivateNotifications(const PrivateNotifications&) = delete;
  PrivateNotifications& operator=(const PrivateNotifications&) = delete;

  // DBUS_SESSION_BUS_ADDRESS for the programs that show notices on it.
  const std::string& busAddress() const noexcept { return address_; }
  NotificationServer& server() noexcept { return *server_; }

 private:
  PrivateNotifications(ChildProcess bus, std::string address) : bus_(std::move(bus)), address_(std::move(address)) {}
  ChildProcess bus_;
  std::string address_;
  std::unique_ptr<NotificationServer> server_;
};

}  // namespace VelunorPlatform::Linux::testing
