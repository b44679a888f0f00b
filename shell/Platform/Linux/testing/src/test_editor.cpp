#include "VelunorPlatform/Linux/testing/test_editor.hpp"

#include <X11/Xlib.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace VelunorPlatform::Linux::testing {

namespace {

bool isAnswer(std::string_view line) { return line == "ok" || line.starts_with("text ") || line.starts_with("error "); }

}  // namespace

std::expected<std::unique_ptr<TestEditor>, std::string> TestEditor::launch(const DesktopSession& session) {
  int toEditor[2];
  int fromEditor[2];
  if (::pipe2(toEditor, O_CLOEXEC) != 0) return std::unexpected("velunor-test-editor: no pipe");
  if (::pipe2(fromEditor, O_CLOEXEC) != 0) {
    ::close(toEditor[0]);
    ::close(toEditor[1]);
    return std::unexpected("velunor-test-editor: no pipe");
  }
  // The editor's stdout is the protocol; its stderr is its log.
  auto process = ChildProcess::start({"velunor-test-editor",
                                      {VELUNOR_TEST_EDITOR},
                                      session.childEnvironment(),
                                      session.logFor("velunor-test-editor"),
                                      {{toEditor[0], 0}, {fromEditor[1], 1}}});
  ::close(toEditor[0]);
  ::close(fromEditor[1]);
  if (!process) {
    ::close(toEditor[1]);
    ::close(fromEditor[0]);
    return std::unexpected(process.error());
  }
  std::unique_ptr<TestEditor> editor(
      new TestEditor(std::move(*process), toEditor[1], fromEditor[0], session.display()));
  const auto deadline = deadlineIn(answerLimit);
  while (!editor->ready_) {
    auto line = editor->nextLine(deadline);
    if (!line) return std::unexpected(line.error() + " (awaiting ready)");
    if (!editor->ready_) editor->reports_.push_back(std::move(*line));
  }
  return editor;
}

TestEditor::TestEditor(ChildProcess process, int input, int output, std::string display)
    : process_(std::move(process)), input_(input), output_(output), display_(std::move(display)) {}

TestEditor::~TestEditor() {
  if (input_ >= 0) ::close(input_);
  if (output_ >= 0) ::close(output_);
  process_.stop(deadlineIn(answerLimit));
}

std::string TestEditor::failure(const std::string& what) const { return process_.failure(what); }

std::expected<std::string, std::string> TestEditor::nextLine(Deadline deadline) {
  while (true) {
    if (const auto end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      if (line == "ready") ready_ = true;
      if (line.starts_with("ready ")) {
        window_ = std::stoul(line.substr(6));
        ready_ = true;
      }
      if (line == "window-focus in") windowFocused_ = true;
      if (line == "window-focus out") windowFocused_ = false;
      return line;
    }
    const auto waited = waitReadable(output_, process_, deadline);
    if (waited == WaitResult::timedOut)
      return std::unexpected(failure("did not answer within " + std::to_string(answerLimit.count()) + " s"));
    char buffer[4096];
    const auto got = ::read(output_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::unexpected(failure("ended"));
    buffered_.append(buffer, static_cast<std::size_t>(got));
  }
}

std::expected<std::string, std::string> TestEditor::request(const std::string& command) {
  const std::string line = command + "\n";
  std::size_t sent = 0;
  while (sent < line.size()) {
    const auto wrote = ::write(input_, line.data() + sent, line.size() - sent);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return std::unexpected(failure("does not take commands"));
    sent += static_cast<std::size_t>(wrote);
  }
  const auto deadline = deadlineIn(answerLimit);
  while (true) {
    auto answer = nextLine(deadline);
    if (!answer) return std::unexpected(answer.error() + " (after " + command + ")");
    if (!isAnswer(*answer)) {
      reports_.push_back(std::move(*answer));
      continue;
    }
    if (answer->starts_with("error "))
      return std::unexpected("velunor-test-editor: " + command + ": " + answer->substr(6));
    return *answer;
  }
}

std::expected<void, std::string> TestEditor::activate() {
  // Reports already written are taken first: the window may have it.
  while (true) {
    pollfd entry{output_, POLLIN, 0};
    if (buffered_.find('\n') == std::string::npos && ::poll(&entry, 1, 0) <= 0) break;
    auto line = nextLine(deadlineIn(answerLimit));
    if (!line) return std::unexpected(line.error());
    reports_.push_back(std::move(*line));
  }
  if (windowFocused_) return {};
  // A Wayland client cannot give another's window the keyboard: the
  // compositor activates a new window by itself, which the editor reports.
  if (window_ == 0) return waitForReport("window-focus in");
  Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return std::unexpected("cannot open the display " + display_);
  XRaiseWindow(display, window_);
  XSetInputFocus(display, window_, RevertToParent, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return waitForReport("window-focus in");
}

std::expected<void, std::string> TestEditor::focus(EditorField field) {
  auto answer = request("focus " + std::string(fieldName(field)));
  if (!answer) return std::unexpected(answer.error());
  return {};
}

std::expected<EditorFieldState, std::string> TestEditor::read(EditorField field) {
  const std::string name(fieldName(field));
  auto answer = request("get " + name);
  if (!answer) return std::unexpected(answer.error());
  // text FIELD START END TEXT
  const std::string prefix = "text " + name + " ";
  if (!answer->starts_with(prefix)) return std::unexpected("velunor-test-editor answered " + *answer);
  const std::string rest = answer->substr(prefix.size());
  EditorFieldState state;
  std::size_t used = 0;
  std::size_t second = 0;
  try {
    state.selectionStart = std::stol(rest, &used);
    state.selectionEnd = std::stol(rest.substr(used + 1), &second);
  } catch (const std::exception&) {
    return std::unexpected("velunor-test-editor answered " + *answer);
  }
  const auto textStart = used + 1 + second + 1;
  auto text = unescapeText(textStart <= rest.size() ? std::string_view(rest).substr(textStart) : std::string_view());
  if (!text) return std::unexpected("velunor-test-editor answered " + *answer);
  state.text = std::move(*text);
  return state;
}

std::expected<void, std::string> TestEditor::set(EditorField field, std::string_view text) {
  auto answer = request("set " + std::string(fieldName(field)) + " " + escapeText(text));
  if (!answer) return std::unexpected(answer.error());
  return {};
}

std::expected<void, std::string> TestEditor::select(EditorField field, long start, long end) {
  auto answer =
      request("select " + std::string(fieldName(field)) + " " + std::to_string(start) + " " + std::to_string(end));
  if (!answer) return std::unexpected(answer.error());
  return {};
}

std::expected<void, std::string> TestEditor::waitForReport(std::string_view report) {
  while (!reports_.empty()) {
    const bool found = reports_.front() == report;
    reports_.pop_front();
    if (found) return {};
  }
  const auto deadline = deadlineIn(answerLimit);
  while (true) {
    auto line = nextLine(deadline);
    if (!line) return std::unexpected(line.error() + " (awaiting " + std::string(report) + ")");
    if (*line == report) return {};
  }
}

std::vector<std::string> TestEditor::takeReports() {
  // What has come so far: a deadline already passed reads without waiting.
  while (true) {
    auto line = nextLine(std::chrono::steady_clock::now());
    if (!line) break;
    reports_.push_back(std::move(*line));
  }
  std::vector<std::string> taken(reports_.begin(), reports_.end());
  reports_.clear();
  return taken;
}

std::expected<void, std::string> TestEditor::waitForText(EditorField field, std::string_view text) {
  return waitForReport("changed " + std::string(fieldName(field)) + " " + escapeText(text));
}

std::expected<int, std::string> TestEditor::quit() {
  const std::string line = "quit\n";
  if (::write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    return std::unexpected(failure("does not take commands"));
  const auto status = process_.waitForExit(deadlineIn(answerLimit));
  if (!status) return std::unexpected(failure("did not quit within " + std::to_string(answerLimit.count()) + " s"));
  return *status;
}

}  // namespace VelunorPlatform::Linux::testing
