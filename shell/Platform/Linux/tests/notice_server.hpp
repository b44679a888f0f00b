#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bus_peer.hpp"

namespace VelunorPlatform::Linux::tests {

// The desktop's notification server as the test plays it: it numbers the
// notices it shows, keeps the calls it got, and sends the signals a person's
// click or the server's own closing would.
class NoticeServer {
 public:
  struct Shown {
    std::uint32_t replaces = 0;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
    bool suppressesSound = false;
  };

  NoticeServer();
  // Takes org.freedesktop.Notifications on the session bus.
  bool start();
  void emit(const char* name, GVariant* parameters);

  std::vector<Shown> shown;
  // The id each Notify answered, in order.
  std::vector<std::uint32_t> ids;
  std::vector<std::uint32_t> closed;

 private:
  void answer(std::string_view method, GVariant* parameters, GDBusMethodInvocation* invocation);

  BusPeer peer_;
  std::uint32_t next_ = 40;
};

}  // namespace VelunorPlatform::Linux::tests
