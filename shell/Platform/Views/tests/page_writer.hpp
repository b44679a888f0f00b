#pragma once

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "VelunorPlatform/Views/Measure/layout.hpp"
#include "VelunorPlatform/Views/Render/html_renderer.hpp"
#include "VelunorPlatform/Views/Runtime/accessibility_tree.hpp"

// Writing pages where the page checker and the browser driver find them:
// screenshots/<window>/<state>.xhtml with what each must show beside it.
namespace VelunorPlatform::Views::Testing {

inline std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char hex[] = "0123456789abcdef";
      out += "\\u00";
      out += hex[(c >> 4) & 0xF];
      out += hex[c & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The frame of every identified node as the page lays it out, for the
// browser run to compare with the boxes it drew.
inline std::string framesJson(const ViewWindow& window, const PageOptions& options) {
  const LayoutNode laid =
      layOut(window.root(), options.contentSize, options.metrics ? *options.metrics : pageTextMetrics());
  std::ostringstream out;
  out.precision(10);
  out << "[";
  bool first = true;
  for (const LayoutNode* node : identifiedNodes(laid)) {
    const Rect& f = node->frame;
    out << (first ? "" : ", ") << "[" << jsonString(*node->element->node.modifiers.accessibilityIdentifier) << ", "
        << f.x << ", " << f.y << ", " << f.width << ", " << f.height << "]";
    first = false;
  }
  out << "]\n";
  return out.str();
}

// Written whole under a name of this process's own, then moved over the
// file's name: whoever reads it (another run of the same tests writing the
// same pages at the same time included) reads one whole file.
inline void writeWhole(const std::filesystem::path& path, const std::string& text) {
  auto partial = path;
  partial += ".part-" + std::to_string(::getpid());
  std::ofstream(partial, std::ios::binary) << text;
  std::error_code ignored;
  std::filesystem::rename(partial, path, ignored);
}

// Writes the page of a window state where the page checker and the browser
// driver find it, with what it must show and the frames it lays out.
inline std::filesystem::path writePage(const ViewWindow& window, const std::string& state, const PageOptions& options,
                                       const std::vector<std::string>& identifiers,
                                       const std::vector<std::string>& texts) {
  const auto folder = std::filesystem::path(VELUNOR_SCREENSHOTS_DIR) / window.name();
  std::filesystem::create_directories(folder);
  const auto page = folder / (state + ".xhtml");
  writeWhole(page, renderPage(window, options));
  std::string expect = "{\"ids\": [";
  for (std::size_t i = 0; i < identifiers.size(); ++i) expect += (i ? ", " : "") + jsonString(identifiers[i]);
  expect += "], \"texts\": [";
  for (std::size_t i = 0; i < texts.size(); ++i) expect += (i ? ", " : "") + jsonString(texts[i]);
  writeWhole(folder / (state + ".expect.json"), expect + "]}\n");
  writeWhole(folder / (state + ".frames.json"), framesJson(window, options));
  return page;
}

inline void collectIdentifiers(const std::vector<AccessibilityNode>& nodes, std::vector<std::string>& out) {
  for (const AccessibilityNode& node : nodes) {
    if (!node.identifier.empty()) out.push_back(node.identifier);
    collectIdentifiers(node.children, out);
  }
}

// The page checker, started once for the test program and asked about each
// page in turn over a socket: one started for every page cost an
// interpreter's start each time, most of a page test's time. It ends when
// the program closes its end, at exit or when the program dies.
class PageChecker {
 public:
  PageChecker() = default;
  PageChecker(const PageChecker&) = delete;
  PageChecker& operator=(const PageChecker&) = delete;
  ~PageChecker() { stop(); }

  // The check's status, 0 when it passed; its problems go to the
  // program's standard error. A checker that ended is started again once.
  int check(const std::filesystem::path& page) {
    std::lock_guard lock(mutex_);
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (socket_ < 0 && !start()) return -1;
      if (const auto status = ask(page)) return *status;
      stop();
    }
    return -1;
  }

 private:
  bool start() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    std::string python = VELUNOR_PYTHON, script = VELUNOR_PAGE_CHECK, mode = "serve";
    char* arguments[] = {python.data(), script.data(), mode.data(), nullptr};
    const int spawned = ::posix_spawn(&pid_, python.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
      ::close(ends[0]);
      pid_ = 0;
      return false;
    }
    socket_ = ends[0];
    return true;
  }

  // The answer to one page; none when the checker is gone.
  std::optional<int> ask(const std::filesystem::path& page) {
    const std::string line = page.string() + "\n";
    for (std::size_t sent = 0; sent < line.size();) {
      const auto wrote = ::send(socket_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return std::nullopt;
      sent += static_cast<std::size_t>(wrote);
    }
    std::string answer;
    while (true) {
      char c = 0;
      const auto got = ::recv(socket_, &c, 1, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return std::nullopt;
      if (c == '\n') break;
      answer += c;
    }
    return answer == "0" ? 0 : 1;
  }

  void stop() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    if (pid_ > 0) {
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = 0;
  }

  std::mutex mutex_;
  int socket_ = -1;
  pid_t pid_ = 0;
};

// The strict XML parse of a written page, with its expectations; the
// check's status, 0 when it passed.
inline int parsePage(const std::filesystem::path& page) {
  static PageChecker checker;
  return checker.check(page);
}

}  // namespace VelunorPlatform::Views::Testing
