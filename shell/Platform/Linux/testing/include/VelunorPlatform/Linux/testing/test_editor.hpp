#pragma once

#include <deque>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorPlatform/Linux/testing/desktop_session.hpp"
#include "VelunorPlatform/Linux/testing/editor_protocol.hpp"

namespace VelunorPlatform::Linux::testing {

// A field's whole text and its selection, in characters.
struct EditorFieldState {
  std::string text;
  long selectionStart = 0;
  long selectionEnd = 0;
  friend bool operator==(const EditorFieldState&, const EditorFieldState&) = default;
};

// velunor-test-editor running in a session, and its line protocol
// (editor_protocol.hpp). Every wait ends at the editor's own answer or
// report, and fails after the limit, with what was awaited and the editor's
// log. The editor is ended when the object goes.
class TestEditor {
 public:
  // A failure limit only, wide enough for a sanitizer build on a loaded
  // machine: every wait ends at the editor's own line.
  static constexpr std::chrono::seconds answerLimit{30};

  // Starts the editor and waits until its window is on the screen.
  static std::expected<std::unique_ptr<TestEditor>, std::string> launch(const DesktopSession& session);
  ~TestEditor();
  TestEditor(const TestEditor&) = delete;
  TestEditor& operator=(const TestEditor&) = delete;

  pid_t pid() const noexcept { return process_.pid(); }
  // The editor's X window; 0 on Wayland.
  unsigned long window() const noexcept { return window_; }

  // Gives the editor's window the X input focus and waits until the editor
  // reports that it has it.
  std::expected<void, std::string> activate();
  std::expected<void, std::string> focus(EditorField field);
  std::expected<EditorFieldState, std::string> read(EditorField field);
  std::expected<void, std::string> set(EditorField field, std::string_view text);
  std::expected<void, std::string> select(EditorField field, long start, long end);

  // Waits for a report equal to `report` (a whole line), taking it and every
  // report before it.
  std::expected<void, std::string> waitForReport(std::string_view report);
  std::expected<void, std::string> waitForText(EditorField field, std::string_view text);
  // Every report the editor has made and no wait has taken yet, without
  // waiting for more.
  std::vector<std::string> takeReports();

  // Asks the editor to quit and answers its exit status.
  std::expected<int, std::string> quit();

 private:
  TestEditor(ChildProcess process, int input, int output, std::string display);
  std::expected<std::string, std::string> nextLine(Deadline deadline);
  std::expected<std::string, std::string> request(const std::string& command);
  std::string failure(const std::string& what) const;

  ChildProcess process_;
  int input_ = -1;
  int output_ = -1;
  std::string display_;
  std::string buffered_;
  std::deque<std::string> reports_;
  unsigned long window_ = 0;
  bool ready_ = false;
  bool windowFocused_ = false;
};

}  // namespace VelunorPlatform::Linux::testing
