#include <glib-unix.h>
#include <rapidjson/reader.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorPlatform/Linux/Workspace/wayland_active_windows.hpp"

namespace VelunorPlatform::Linux {

namespace {

// sway's IPC messages: the magic, the payload's length and the message's
// type (native byte order), then the payload. Events have the high bit.
constexpr char kSwayMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t kSwayHeader = sizeof kSwayMagic + 8;
constexpr std::uint32_t kSwaySubscribe = 2;
constexpr std::uint32_t kSwayGetTree = 4;
constexpr std::uint32_t kSwayWindowEvent = 0x80000003;
// More than any tree of a person's windows: a peer that says more is not sway.
constexpr std::uint32_t kSwayLongestPayload = 64u << 20;

// What one of sway's messages says of the windows, read as it is parsed:
// the process of the first focused node (a tree lists every node with its
// focus and its process, their children under "nodes" and
// "floating_nodes"), and for a window event its change and its
// container's process. Strings are read in place, which keeps the reader
// to the message's own buffer.
struct SwayFacts : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, SwayFacts> {
  struct Level {
    bool focused = false;
    std::optional<std::int32_t> pid;
    bool container = false;
  };
  std::vector<Level> objects;
  std::string key;
  std::string change;
  std::optional<std::int32_t> focusedPid;
  std::optional<std::int32_t> containerPid;

  bool StartObject() {
    objects.push_back({false, std::nullopt, objects.size() == 1 && key == "container"});
    key.clear();
    return true;
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    key.assign(text, length);
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    const auto level = objects.back();
    objects.pop_back();
    if (level.focused && level.pid && !focusedPid) focusedPid = level.pid;
    if (level.container) containerPid = level.pid;
    key.clear();
    return true;
  }
  bool Bool(bool value) {
    if (!objects.empty() && key == "focused") objects.back().focused = value;
    return Default();
  }
  bool Uint(unsigned value) {
    if (!objects.empty() && key == "pid" && value > 0 && value <= 0x7fffffffu)
      objects.back().pid = static_cast<std::int32_t>(value);
    return Default();
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    if (objects.size() == 1 && key == "change") change.assign(text, length);
    return Default();
  }
  bool Default() {
    key.clear();
    return true;
  }
};

class SwayActiveWindow final : public ActiveWindow {
 public:
  SwayActiveWindow(int socket, std::function<void()> activated) : socket_(socket), activated_(std::move(activated)) {
    watch_ = g_unix_fd_add(
        socket_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](gint, GIOCondition, gpointer data) -> gboolean {
          return static_cast<SwayActiveWindow*>(data)->readable() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        this);
  }
  ~SwayActiveWindow() override {
    if (watch_ != 0) g_source_remove(watch_);
    ::close(socket_);
  }
  SwayActiveWindow(const SwayActiveWindow&) = delete;
  SwayActiveWindow& operator=(const SwayActiveWindow&) = delete;

  std::optional<std::int32_t> activePid() override { return pid_; }

  // Writes a request whole; false when sway does not take it.
  static bool send(int socket, std::uint32_t type, std::string_view payload) {
    std::string message(kSwayMagic, sizeof kSwayMagic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    message.append(payload);
    std::size_t sent = 0;
    while (sent < message.size()) {
      const auto wrote = ::send(socket, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
      if (wrote <= 0) return false;
      sent += static_cast<std::size_t>(wrote);
    }
    return true;
  }

 private:
  // Reads what the socket holds now; false once sway went or broke the
  // protocol, after which nothing is active.
  bool readable() {
    char chunk[16384];
    const auto got = ::recv(socket_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return stop();
    if (got > 0) buffer_.append(chunk, static_cast<std::size_t>(got));
    while (buffer_.size() >= kSwayHeader) {
      if (std::memcmp(buffer_.data(), kSwayMagic, sizeof kSwayMagic) != 0) return stop();
      std::uint32_t length = 0, type = 0;
      std::memcpy(&length, buffer_.data() + sizeof kSwayMagic, 4);
      std::memcpy(&type, buffer_.data() + sizeof kSwayMagic + 4, 4);
      if (length > kSwayLongestPayload) return stop();
      if (buffer_.size() < kSwayHeader + length) break;
      std::string payload = buffer_.substr(kSwayHeader, length);
      buffer_.erase(0, kSwayHeader + length);
      message(type, std::move(payload));
    }
    return true;
  }

  bool stop() {
    watch_ = 0;
    pid_.reset();
    return false;
  }

  void message(std::uint32_t type, std::string payload) {
    if (type != kSwayGetTree && type != kSwayWindowEvent) return;
    SwayFacts facts;
    rapidjson::InsituStringStream stream(payload.data());
    rapidjson::Reader reader;
    if (reader.Parse<rapidjson::kParseInsituFlag>(stream, facts).IsError()) return;
    if (type == kSwayGetTree) {
      named(facts.focusedPid);
    } else if (facts.change == "focus") {
      named(facts.containerPid);
    } else if (facts.change == "close" && facts.containerPid == pid_) {
      // The focus moves on with its own event, if anything is left.
      pid_.reset();
    }
  }

  void named(std::optional<std::int32_t> pid) {
    if (pid == pid_) return;
    pid_ = pid;
    // A handler may end the watch.
    const auto handler = activated_;
    if (pid && handler) handler();
  }

  int socket_;
  std::function<void()> activated_;
  guint watch_ = 0;
  std::string buffer_;
  std::optional<std::int32_t> pid_;
};

}  // namespace

std::unique_ptr<ActiveWindow> openSwayActiveWindow(std::function<void()> activated) {
  const char* path = std::getenv("SWAYSOCK");
  if (path == nullptr || *path == '\0') return nullptr;
  sockaddr_un address{};
  if (std::strlen(path) >= sizeof address.sun_path) return nullptr;
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return nullptr;
  // A local socket's connect and short writes do not wait on sway.
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      !SwayActiveWindow::send(socket, kSwaySubscribe, R"(["window"])") || !SwayActiveWindow::send(socket, kSwayGetTree, "")) {
    ::close(socket);
    return nullptr;
  }
  return std::make_unique<SwayActiveWindow>(socket, std::move(activated));
}

}  // namespace VelunorPlatform::Linux
