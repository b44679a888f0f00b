#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorAgent/Accessibility/element_readings.hpp"
#include "VelunorCore/generated/protocol_values.hpp"

namespace VelunorAgent {

// The keystroke that pastes into a window.
enum class PasteKeystroke : std::uint8_t {
  controlV,
  controlShiftV,
  // Pastes the primary selection (the text selected last), not the
  // clipboard.
  shiftInsert,
  // Emacs's yank, which takes the clipboard when another program owns it
  // (its default), and its kill ring otherwise.
  controlY,
};

constexpr bool pastesPrimarySelection(PasteKeystroke keystroke) noexcept {
  return keystroke == PasteKeystroke::shiftInsert;
}

// A field that takes text only by paste.
struct PasteOnlyTarget {
  std::string bundleId;
  VelunorCore::TargetRole role = VelunorCore::TargetRole::other;
  // The records behind the row; no decision reads it.
  std::string citation;
  friend bool operator==(const PasteOnlyTarget&, const PasteOnlyTarget&) = default;
};

struct PasteOnlyTargets {
  std::vector<PasteOnlyTarget> rows;

  // The rows the shell is built with.
  static const PasteOnlyTargets& builtIn();
  // Some row names the application and exactly that role.
  bool declares(std::string_view bundleId, VelunorCore::TargetRole role) const;
  // The one browser whose writable text fields take text only by paste.
  static bool declaresChrome(std::string_view bundleId, const ElementReadings& readings, VelunorCore::TargetRole role);
  // A terminal: its focused widget says it is one (`terminalWidget`: a
  // VTE terminal's screen has the terminal role on the accessibility bus),
  // or the program is one of the terminals known by name, whose window may
  // show nothing on the bus.
  static bool isTerminal(std::string_view bundleId, bool terminalWidget = false);
  // The keystroke a program is known to paste with wherever its focus is:
  // the one the table gives it (a terminal's own, Emacs's yank), else a
  // terminal's Ctrl+Shift+V where its focused widget is a terminal; none
  // for any other program.
  static std::optional<PasteKeystroke> ownPasteKeystroke(std::optional<std::string_view> bundleId,
                                                         bool terminalWidget = false);
  // Whether a keystroke is known to paste into a field of this role: the
  // program's own, or Ctrl+V in a field the accessibility tree shows as
  // text, as every toolkit's text field (GTK's, Qt's, a browser's, an
  // office suite's) takes it. In any other window of a program not known
  // here no keystroke is sent: Ctrl+V may do something else there (it
  // scrolls in Emacs).
  // A document its GTK program draws itself (`drawnDocument`: a focused
  // drawing area that shows the bus no text, as AbiWord's page, or a bare
  // container, as Gnumeric's sheet) takes GTK's Ctrl+V too, and so does a
  // spreadsheet's sheet on the bus whose current cell takes what is typed
  // (Calc's, a cell selected and not being edited); a file manager's view
  // of files is neither, and a window off the bus shows none.
  static bool takesPasteKeystroke(std::optional<std::string_view> bundleId, VelunorCore::TargetRole role,
                                  bool terminalWidget = false, bool drawnDocument = false);
  // The keystroke sent to a program once its field takes one: its own,
  // else Ctrl+V.
  static PasteKeystroke pasteKeystroke(std::optional<std::string_view> bundleId, bool terminalWidget = false);
  // Whether the program enables its paste keystroke only once it has seen
  // text on the clipboard, asking what a new copy offers when it is made:
  // a keystroke that comes before that pastes nothing.
  static bool looksBeforePaste(std::string_view bundleId);
  friend bool operator==(const PasteOnlyTargets&, const PasteOnlyTargets&) = default;
};

}  // namespace VelunorAgent
