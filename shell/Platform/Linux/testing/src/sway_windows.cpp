// sway's tree and commands over the session's IPC socket, one connection
// a message, framed as the product frames them (SwayIpc) and answered the
// same way, waited for by a deadline.
#include "VelunorPlatform/Linux/testing/sway_windows.hpp"

#include <poll.h>
#include <rapidjson/reader.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorPlatform/Linux/wayland/Compositor/sway_ipc.hpp"
#include "VelunorPlatform/Linux/testing/desktop_session.hpp"

namespace VelunorPlatform::Linux::testing {

namespace {

constexpr std::chrono::seconds swayAnswerLimit{10};

// Reads or writes the whole buffer by the deadline.
bool whole(int fd, char* data, std::size_t size, bool reading, Deadline deadline) {
  std::size_t done = 0;
  while (done < size) {
    pollfd entry{fd, static_cast<short>(reading ? POLLIN : POLLOUT), 0};
    if (::poll(&entry, 1, millisecondsUntil(deadline)) <= 0) return false;
    const auto moved = reading ? ::read(fd, data + done, size - done) : ::write(fd, data + done, size - done);
    if (moved <= 0) return false;
    done += static_cast<std::size_t>(moved);
  }
  return true;
}

// sway's answer to one message.
std::expected<std::string, std::string> ask(const DesktopSession& session, std::uint32_t type,
                                            const std::string& payload) {
  const auto named = session.childEnvironment().find("SWAYSOCK");
  if (named == session.childEnvironment().end()) return std::unexpected("the session runs no sway");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (named->second.size() >= sizeof address.sun_path) return std::unexpected("sway's socket path is too long");
  std::memcpy(address.sun_path, named->second.c_str(), named->second.size() + 1);
  struct Socket {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ~Socket() {
      if (fd >= 0) ::close(fd);
    }
  } const held;
  const int fd = held.fd;
  if (fd < 0) return std::unexpected("no socket for sway");
  const auto deadline = deadlineIn(swayAnswerLimit);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    pollfd entry{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    if (errno != EINPROGRESS || ::poll(&entry, 1, millisecondsUntil(deadline)) <= 0 ||
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
      return std::unexpected("sway does not answer at " + named->second);
  }
  std::string message = SwayIpc::framed(type, payload);
  if (!whole(fd, message.data(), message.size(), false, deadline)) return std::unexpected("sway took no message");
  char header[SwayIpc::headerSize];
  const auto length =
      whole(fd, header, sizeof header, true, deadline) ? SwayIpc::payloadLength({header, sizeof header}) : std::nullopt;
  if (!length) return std::unexpected("sway gave no answer");
  std::string answer(*length, '\0');
  if (!whole(fd, answer.data(), answer.size(), true, deadline)) return std::unexpected("sway's answer ended early");
  return answer;
}

// What sway's tree says of the window sought, read as it is parsed: each
// node with its process, title, visibility, focus and boxes (its children
// under "nodes" and "floating_nodes"), the first that matches kept.
// Strings are read in place, which keeps the reader to the text's own
// buffer.
struct TreeReader : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeReader> {
  enum class Kind { node, rect, surface, other };
  struct Frame {
    Kind kind = Kind::other;
    std::optional<std::int64_t> pid{};
    std::optional<std::string> name{};
    bool visible = false;
    bool focused = false;
    bool sticky = false;
    bool floating = false;
    int rect[4] = {0, 0, 0, 0};
    int surface[4] = {0, 0, 0, 0};
  };
  pid_t wanted = 0;
  std::string_view title;
  std::vector<Frame> frames;
  std::vector<std::string> arrays;
  std::string key;
  std::optional<SwayWindow> found;

  bool StartObject() {
    Kind kind = Kind::other;
    if (frames.empty())
      kind = Kind::node;
    else if (frames.back().kind == Kind::node && key == "rect")
      kind = Kind::rect;
    else if (frames.back().kind == Kind::node && key == "window_rect")
      kind = Kind::surface;
    else if (key.empty() && !arrays.empty() && (arrays.back() == "nodes" || arrays.back() == "floating_nodes"))
      kind = Kind::node;
    frames.push_back(Frame{.kind = kind});
    key.clear();
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    const Frame frame = frames.back();
    frames.pop_back();
    if (frame.kind == Kind::node && !found && frame.pid == wanted && frame.name && frame.visible &&
        (title.empty() || *frame.name == title))
      found = SwayWindow{*frame.name,
                         frame.rect[0] + frame.surface[0],
                         frame.rect[1] + frame.surface[1],
                         frame.surface[2],
                         frame.surface[3],
                         frame.focused,
                         frame.sticky,
                         frame.floating,
                         0,
                         0};
    // The root, last to end, spans the layout.
    if (frames.empty() && found) {
      found->layoutWidth = frame.rect[2];
      found->layoutHeight = frame.rect[3];
    }
    key.clear();
    return true;
  }
  bool StartArray() {
    arrays.push_back(key);
    key.clear();
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    arrays.pop_back();
    key.clear();
    return true;
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    key.assign(text, length);
    return true;
  }
  // Where a number of a box goes: x, y, width, height.
  int* place() {
    if (frames.size() < 2) return nullptr;
    const auto kind = frames.back().kind;
    if (kind != Kind::rect && kind != Kind::surface) return nullptr;
    auto& node = frames[frames.size() - 2];
    int* box = kind == Kind::rect ? node.rect : node.surface;
    if (key == "x") return &box[0];
    if (key == "y") return &box[1];
    if (key == "width") return &box[2];
    if (key == "height") return &box[3];
    return nullptr;
  }
  bool Int64(std::int64_t value) {
    if (int* at = place()) *at = static_cast<int>(value);
    if (!frames.empty() && frames.back().kind == Kind::node && key == "pid") frames.back().pid = value;
    return Default();
  }
  bool Int(int value) { return Int64(value); }
  bool Uint(unsigned value) { return Int64(value); }
  bool Uint64(std::uint64_t value) { return Int64(static_cast<std::int64_t>(value)); }
  bool Bool(bool value) {
    if (!frames.empty() && frames.back().kind == Kind::node) {
      if (key == "visible") frames.back().visible = value;
      if (key == "focused") frames.back().focused = value;
      if (key == "sticky") frames.back().sticky = value;
    }
    return Default();
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    if (!frames.empty() && frames.back().kind == Kind::node && key == "name") frames.back().name.emplace(text, length);
    if (!frames.empty() && frames.back().kind == Kind::node && key == "type")
      frames.back().floating = std::string_view(text, length) == "floating_con";
    return Default();
  }
  bool Default() {
    key.clear();
    return true;
  }
};

}  // namespace

std::expected<std::optional<SwayWindow>, std::string> swayWindow(const DesktopSession& session, pid_t pid,
                                                                 std::string_view title) {
  auto tree = ask(session, SwayIpc::getTree, {});
  if (!tree) return std::unexpected(tree.error());
  TreeReader reader;
  reader.wanted = pid;
  reader.title = title;
  rapidjson::Reader parser;
  rapidjson::InsituStringStream text(tree->data());
  if (parser.Parse<rapidjson::kParseInsituFlag>(text, reader).IsError())
    return std::unexpected("sway's tree does not parse");
  return reader.found;
}

std::expected<void, std::string> swayCommand(const DesktopSession& session, const std::string& command) {
  auto answer = ask(session, SwayIpc::runCommand, command);
  if (!answer) return std::unexpected(answer.error());
  // One result per command, each with its success.
  if (answer->find("\"success\": false") != std::string::npos || answer->find("\"success\":false") != std::string::npos)
    return std::unexpected("sway refused " + command + ": " + *answer);
  return {};
}

}  // namespace VelunorPlatform::Linux::testing
