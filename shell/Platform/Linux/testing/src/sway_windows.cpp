// sway's tree and commands through swaymsg on the session's IPC socket,
// its answer read from a file of the session's folder.
#include "VelunorPlatform/Linux/testing/sway_windows.hpp"

#include <rapidjson/reader.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorPlatform/Linux/testing/desktop_session.hpp"

namespace VelunorPlatform::Linux::testing {

namespace {

constexpr std::chrono::seconds swayAnswerLimit{10};

// What swaymsg printed for the message, or why it printed nothing.
std::expected<std::string, std::string> ask(const DesktopSession& session, const std::vector<std::string>& message) {
  static std::atomic<int> asked{0};
  const auto answer = session.directory() / ("swaymsg-" + std::to_string(++asked) + ".json");
  const auto socket = session.childEnvironment().find("SWAYSOCK");
  if (socket == session.childEnvironment().end()) return std::unexpected("the session runs no sway");
  std::vector<std::string> arguments{"swaymsg", "-r", "-s", socket->second};
  arguments.insert(arguments.end(), message.begin(), message.end());
  auto child = ChildProcess::start({"swaymsg", arguments, session.childEnvironment(), answer, {}});
  if (!child) return std::unexpected(child.error());
  const auto status = child->waitForExit(deadlineIn(swayAnswerLimit));
  std::ifstream file(answer);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::error_code ignored;
  std::filesystem::remove(answer, ignored);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::unexpected("swaymsg: " + text);
  return text;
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
    std::optional<std::int64_t> pid;
    std::optional<std::string> name;
    bool visible = false;
    bool focused = false;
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
      found = SwayWindow{*frame.name, frame.rect[0] + frame.surface[0], frame.rect[1] + frame.surface[1],
                         frame.surface[2], frame.surface[3], frame.focused, 0, 0};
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
    }
    return Default();
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    if (!frames.empty() && frames.back().kind == Kind::node && key == "name") frames.back().name.emplace(text, length);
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
  auto tree = ask(session, {"-t", "get_tree"});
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
  auto answer = ask(session, {command});
  if (!answer) return std::unexpected(answer.error());
  // One result per command, each with its success; swaymsg itself fails
  // when one of them failed.
  if (answer->find("\"success\": false") != std::string::npos || answer->find("\"success\":false") != std::string::npos)
    return std::unexpected("sway refused " + command + ": " + *answer);
  return {};
}

}  // namespace VelunorPlatform::Linux::testing
