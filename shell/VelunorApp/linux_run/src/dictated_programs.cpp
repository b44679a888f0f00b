#include "dictated_programs.hpp"

#include <algorithm>
#include <fstream>
#include <vector>

#include "VelunorPlatform/Linux/testing/desktop_session.hpp"

namespace VelunorApp::LinuxRun {

std::expected<Terminal, std::string> openTerminal(RunSession& run, RunField field) {
  const bool konsole = field == RunField::konsole;
  const std::string name = konsole ? "Konsole" : "xterm";
  Terminal terminal;
  terminal.typed = run.setup.folder / (konsole ? "typed-into-konsole" : "typed-into-xterm");
  std::error_code ignored;
  std::filesystem::remove(terminal.typed, ignored);
  const std::string partial = terminal.typed.string() + ".opening";
  // The file appears under its name once the terminal is raw and the
  // program reads.
  const std::string command = "stty raw -echo && : > '" + partial + "' && mv '" + partial + "' '" +
                              terminal.typed.string() + "' && exec cat >> '" + terminal.typed.string() + "'";
  auto terminalEnvironment = run.environment();
  std::vector<std::string> arguments;
  if (konsole) {
    // A window of its own that ends with the command, on the session's
    // display server, and on the accessibility bus, where the run sees
    // when its window has the keyboard.
    arguments = {"/usr/bin/konsole", "--separate", "--nofork", "--hide-menubar", "--hide-tabbar", "-e",
                 "/bin/sh",          "-c",         command};
    terminalEnvironment["QT_QPA_PLATFORM"] = run.wayland() ? "wayland" : "xcb";
    terminalEnvironment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
  } else {
    arguments = {"/usr/bin/xterm", "-T", std::string(kTerminalTitle), "-e", "/bin/sh", "-c", command};
  }
  auto started = ChildProcess::start({konsole ? "konsole" : "xterm",
                                      arguments,
                                      terminalEnvironment,
                                      run.setup.folder / (konsole ? "konsole.log" : "xterm.log"),
                                      {}});
  if (!started) return std::unexpected(started.error());
  terminal.process = std::make_unique<ChildProcess>(std::move(*started));
  const pid_t pid = terminal.process->pid();
  if (!run.waitUntil([&] { return std::filesystem::exists(terminal.typed) || terminal.process->hasExited(); }) ||
      terminal.process->hasExited())
    return std::unexpected(terminal.process->failure(name + " running its command"));
  // A window maps in its own time: the person clicks into it once it
  // shows. kwin gives a new window the keyboard by itself, and tells no
  // client where one is.
  if (!(konsole && run.wayland()) && (!run.waitUntil([&] {
        return run.user->activate(pid, konsole ? std::string_view{} : kTerminalTitle) || terminal.process->hasExited();
      }) || terminal.process->hasExited()))
    return std::unexpected(name + "'s window never showed");
  // Konsole is on the accessibility bus: its window says when it has the
  // keyboard.
  if (konsole && (!run.waitUntil([&] {
        return std::ranges::any_of(run.windows->controls(pid, AccessibleWindows::Reading::afresh),
                                   [](const AccessibleControl& control) { return control.active; }) ||
               terminal.process->hasExited();
      }) || terminal.process->hasExited()))
    return std::unexpected("Konsole's window never had the keyboard");
  run.progress("terminal    " + name + ", a shell command in it keeping what it is given, its window active");
  return terminal;
}

std::optional<AccessibleControl> textViewOf(const RunSession& run, pid_t pid, AccessibleWindows::Reading reading) {
  for (auto& control : run.windows->controls(pid, reading))
    if (control.showing && control.role == "text" && control.width > 0) return control;
  return std::nullopt;
}

std::expected<OtherEditor, std::string> openOtherEditor(RunSession& run, RunField field) {
  OtherEditor editor;
  editor.text = std::string(kFirstLine) + "\n" + std::string(kSelectedLine) + "\n" + std::string(kLastLine);
  editor.selectionStart = static_cast<int>(kFirstLine.size()) + 1;
  editor.selectionEnd = editor.selectionStart + static_cast<int>(kSelectedLine.size());
  const auto file = run.setup.folder / "letter.txt";
  std::ofstream(file, std::ios::binary) << editor.text;
  const bool qt = field == RunField::qtSelection;
  const std::string name = qt ? "featherpad" : "yad";
  const std::vector<std::string> arguments =
      qt ? std::vector<std::string>{"/usr/bin/featherpad", file.string()}
         : std::vector<std::string>{
               "/usr/bin/yad",          "--text-info",  "--editable", "--filename=" + file.string(),
               "--title=Letter to Sam", "--button=OK:0"};
  auto editorEnvironment = run.environment();
  if (qt) {
    // A Qt program joins the accessibility bus when told to always (else
    // only while a screen reader runs), on the X server.
    editorEnvironment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    editorEnvironment["QT_QPA_PLATFORM"] = "xcb";
  }
  auto started = ChildProcess::start({name, arguments, editorEnvironment, run.setup.folder / (name + ".log"), {}});
  if (!started) return std::unexpected(started.error());
  editor.process = std::make_unique<ChildProcess>(std::move(*started));
  const pid_t pid = editor.process->pid();
  std::optional<AccessibleControl> view;
  if (!run.waitUntil([&] {
        view = textViewOf(run, pid);
        return (view && view->text == editor.text) || editor.process->hasExited();
      }) ||
      editor.process->hasExited())
    return std::unexpected(editor.process->failure(name + " showing its text on the accessibility bus"));
  // The person clicks into the text and selects the middle line: to the
  // start of the text, a line down, to its start, then to its end with
  // Shift held.
  const auto hasKeyboard = [&] {
    const auto now = textViewOf(run, pid, AccessibleWindows::Reading::afresh);
    return now && now->focused;
  };
  if (!run.click(*view, pid) || !run.waitUntil(hasKeyboard))
    return std::unexpected(name + "'s text view never took the keyboard");
  run.user->key("Control_L", true);
  run.user->press("Home");
  run.user->key("Control_L", false);
  run.user->press("Down");
  run.user->press("Home");
  run.user->key("Shift_L", true);
  run.user->press("End");
  run.user->key("Shift_L", false);
  if (!run.waitUntil([&] {
        const auto now = textViewOf(run, pid, AccessibleWindows::Reading::afresh);
        return now && now->selectionStart == editor.selectionStart && now->selectionEnd == editor.selectionEnd;
      })) {
    const auto now = textViewOf(run, pid, AccessibleWindows::Reading::afresh);
    return std::unexpected(name + " never showed its middle line selected" +
                           (now ? "; it shows " + std::to_string(now->selectionStart) + " to " +
                                      std::to_string(now->selectionEnd) + " selected"
                                : std::string()));
  }
  run.progress("editor      " + name + ", its text view holding three lines, \"" + std::string(kSelectedLine) +
               "\" selected");
  return editor;
}

}  // namespace VelunorApp::LinuxRun
