#include <rapidjson/reader.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorPlatform/Linux/wayland/Compositor/sway_ipc.hpp"
#include "VelunorPlatform/Linux/wayland/Workspace/wayland_active_windows.hpp"

namespace VelunorPlatform::Linux {

namespace {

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
  explicit SwayActiveWindow(std::function<void()> activated) : activated_(std::move(activated)) {}

  // Subscribes to the window events, then asks for the tree once; false
  // when sway does not answer.
  bool start() {
    ipc_ = SwayIpc::open([this](std::uint32_t type, std::string payload) { message(type, std::move(payload)); },
                         [this] { pid_.reset(); });
    return ipc_ != nullptr && ipc_->send(SwayIpc::subscribe, R"(["window"])") && ipc_->send(SwayIpc::getTree, "");
  }

  std::optional<std::int32_t> activePid() override { return pid_; }

 private:
  void message(std::uint32_t type, std::string payload) {
    if (type != SwayIpc::getTree && type != SwayIpc::windowEvent) return;
    SwayFacts facts;
    rapidjson::InsituStringStream stream(payload.data());
    rapidjson::Reader reader;
    if (reader.Parse<rapidjson::kParseInsituFlag>(stream, facts).IsError()) return;
    if (type == SwayIpc::getTree) {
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

  std::function<void()> activated_;
  std::unique_ptr<SwayIpc> ipc_;
  std::optional<std::int32_t> pid_;
};

}  // namespace

std::unique_ptr<ActiveWindow> openSwayActiveWindow(std::function<void()> activated) {
  auto window = std::make_unique<SwayActiveWindow>(std::move(activated));
  if (!window->start()) return nullptr;
  return window;
}

}  // namespace VelunorPlatform::Linux
