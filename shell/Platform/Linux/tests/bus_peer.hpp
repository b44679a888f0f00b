#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VelunorPlatform::Linux::tests {

// Another client of the session bus, as a separate process on the desktop
// would be: the tests' own tray and notification server speak through it,
// on the GLib main context of the test's thread.
class BusPeer {
 public:
  BusPeer();
  ~BusPeer();
  BusPeer(const BusPeer&) = delete;
  BusPeer& operator=(const BusPeer&) = delete;

  GDBusConnection* connection() const noexcept { return connection_; }
  // Takes the well-known name and waits until the bus granted it.
  bool own(const std::string& name);
  // Gives the name back; the bus has let go of it when this returns.
  void release();

  using Handler = std::function<void(std::string_view method, GVariant* parameters, GDBusMethodInvocation*)>;
  // Serves the one interface of the introspection document at the path,
  // every method call answered by the handler, until the peer goes.
  void serve(const char* path, const char* xml, Handler handler);

 private:
  GDBusConnection* connection_ = nullptr;
  guint owner_ = 0;
  bool acquired_ = false;
  struct Served {
    GDBusNodeInfo* info = nullptr;
    guint object = 0;
    std::unique_ptr<Handler> handler;
  };
  std::vector<Served> served_;
};

// The process that owns the well-known name on the session bus, as the
// bus tells it; none when nobody owns it.
std::optional<pid_t> sessionNameOwner(const char* name);

}  // namespace VelunorPlatform::Linux::tests
