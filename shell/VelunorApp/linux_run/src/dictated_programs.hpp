#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "VelunorApp/LinuxRun/dictation_run.hpp"
#include "run_session.hpp"

// The other programs a person dictates into: a terminal, and another
// program's editor holding a letter with a line selected.
namespace VelunorApp::LinuxRun {

// The title of the terminal's window.
inline constexpr std::string_view kTerminalTitle = "Velunor's terminal";
// What another program's editor holds before a dictation over a selection:
// three lines, the middle one selected.
inline constexpr std::string_view kFirstLine = "Dear Sam,";
inline constexpr std::string_view kSelectedLine = "the words to replace";
inline constexpr std::string_view kLastLine = "See you soon.";

// A terminal the person dictates into (xterm, or KDE's Konsole), running
// a shell command that sets its terminal raw (every byte arrives as it
// comes, none is echoed or edited) and keeps every byte it is given in a
// file, clicked into once its window shows.
struct Terminal {
  std::unique_ptr<ChildProcess> process;
  std::filesystem::path typed;
};

std::expected<Terminal, std::string> openTerminal(RunSession& run, RunField field);

// Another program's editor the person dictates into (a GTK 3 or a Qt 5
// program of the distribution): started on a file of three lines, its
// text view clicked into, and the middle line selected with the keyboard
// as a person selects it.
struct OtherEditor {
  std::unique_ptr<ChildProcess> process;
  std::string text;
  // Where the selected line starts and ends, in characters.
  int selectionStart = 0;
  int selectionEnd = 0;
};

// The text view of the program, as the desktop's accessibility tree
// shows it now; none until it shows one.
std::optional<AccessibleControl> textViewOf(const RunSession& run, pid_t pid,
                                            AccessibleWindows::Reading reading = AccessibleWindows::Reading::kept);

std::expected<OtherEditor, std::string> openOtherEditor(RunSession& run, RunField field);

}  // namespace VelunorApp::LinuxRun
