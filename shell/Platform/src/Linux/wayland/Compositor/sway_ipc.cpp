#include "VelunorPlatform/Linux/wayland/Compositor/sway_ipc.hpp"

#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace VelunorPlatform::Linux {

namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
static_assert(SwayIpc::headerSize == sizeof kMagic + 8);
// More than any tree of a person's windows: a peer that says more is not sway.
constexpr std::uint32_t kLongestPayload = 64u << 20;

}  // namespace

std::string SwayIpc::framed(std::uint32_t type, std::string_view payload) {
  std::string message(kMagic, sizeof kMagic);
  const auto length = static_cast<std::uint32_t>(payload.size());
  message.append(reinterpret_cast<const char*>(&length), 4);
  message.append(reinterpret_cast<const char*>(&type), 4);
  message.append(payload);
  return message;
}

std::optional<std::uint32_t> SwayIpc::payloadLength(std::string_view header) {
  if (header.size() < headerSize || std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
  std::uint32_t length = 0;
  std::memcpy(&length, header.data() + sizeof kMagic, 4);
  return length;
}

struct SwayIpc::State {
  int socket = -1;
  guint watch = 0;
  Message message;
  std::function<void()> ended;
  std::string buffer;
  // Set while a handler runs, which may end the connection.
  bool* gone = nullptr;

  ~State() {
    if (gone != nullptr) *gone = true;
    if (watch != 0) g_source_remove(watch);
    if (socket >= 0) ::close(socket);
  }

  // Reads what the socket holds now; false once sway went or broke the
  // protocol.
  bool readable() {
    char chunk[16384];
    const auto got = ::recv(socket, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return stop();
    if (got > 0) buffer.append(chunk, static_cast<std::size_t>(got));
    while (buffer.size() >= headerSize) {
      const auto length = payloadLength(buffer);
      if (!length || *length > kLongestPayload) return stop();
      std::uint32_t type = 0;
      std::memcpy(&type, buffer.data() + sizeof kMagic + 4, 4);
      if (buffer.size() < headerSize + *length) break;
      std::string payload = buffer.substr(headerSize, *length);
      buffer.erase(0, headerSize + *length);
      // The handler may end the connection: a copy keeps the function
      // alive while it runs, and nothing here is touched once it went.
      bool ended = false;
      gone = &ended;
      if (const auto handler = message) handler(type, std::move(payload));
      if (ended) return false;
      gone = nullptr;
      if (watch == 0) return false;
    }
    return true;
  }

  bool stop() {
    watch = 0;
    buffer.clear();
    if (const auto handler = std::exchange(ended, {})) handler();
    return false;
  }
};

SwayIpc::SwayIpc(std::unique_ptr<State> state) : state_(std::move(state)) {}
SwayIpc::~SwayIpc() = default;

std::unique_ptr<SwayIpc> SwayIpc::open(Message message, std::function<void()> ended) {
  const char* path = std::getenv("SWAYSOCK");
  if (path == nullptr || *path == '\0') return nullptr;
  sockaddr_un address{};
  if (std::strlen(path) >= sizeof address.sun_path) return nullptr;
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  auto state = std::make_unique<State>();
  state->socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (state->socket < 0) return nullptr;
  // A local socket's connect does not wait on sway.
  if (::connect(state->socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return nullptr;
  state->message = std::move(message);
  state->ended = std::move(ended);
  state->watch = g_unix_fd_add(
      state->socket, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](gint, GIOCondition, gpointer data) -> gboolean {
        return static_cast<State*>(data)->readable() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      state.get());
  return std::unique_ptr<SwayIpc>(new SwayIpc(std::move(state)));
}

bool SwayIpc::send(std::uint32_t type, std::string_view payload) {
  if (state_->watch == 0) return false;
  const std::string message = framed(type, payload);
  // Short writes to a local socket do not wait on sway.
  std::size_t sent = 0;
  while (sent < message.size()) {
    const auto wrote = ::send(state_->socket, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    sent += static_cast<std::size_t>(wrote);
  }
  return true;
}

bool SwayIpc::connected() const noexcept { return state_->watch != 0; }

}  // namespace VelunorPlatform::Linux
