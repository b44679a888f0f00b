#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace VelunorPlatform::Linux::testing {

// The line protocol of velunor-test-editor, one line each way per message.
//
// Commands (standard input):
//   focus FIELD                 gives the field the keyboard focus; "ok"
//   get FIELD                   "text FIELD START END TEXT": the whole text
//                               and the selection (or caret, START == END)
//   set FIELD TEXT              replaces the whole text; "ok"
//   select FIELD START END      selects [START, END); "ok"
//   quit                        closes the window and ends the program
// Offsets count characters (Unicode scalar values). A command it cannot
// carry out answers "error WHY".
//
// Reports (standard output, whenever they happen):
//   ready XID                   the window is on the screen (its X window)
//   ready                       the same on Wayland, where it has no X id
//   window-focus in|out         the window got or lost the keyboard focus
//   focus FIELD|none            the focused field changed
//   changed FIELD TEXT          a field's text changed, whatever changed it
//   key NAME MODIFIERS          a key went down in the window: its keysym's
//                               name in lower case and the modifiers held,
//                               "control+shift" for example, or "none"
//   paste-failed FIELD          a paste found no text on the clipboard
//
// TEXT is the rest of the line, with backslash, line feed, carriage return
// and tab written as \\, \n, \r and \t.
// The paste-only field takes text by the paste keystroke alone (it offers
// no editable text to the accessibility bus): each Control-V appends the
// clipboard's text to it.
// pasteOnly shows no text at all; shownPaste shows its text (a text view
// that is not editable) but takes text only by paste, as a browser's or an
// office suite's field may.
enum class EditorField { text, entry, password, label, pasteOnly, shownPaste };

std::string_view fieldName(EditorField field);
std::optional<EditorField> fieldNamed(std::string_view name);

std::string escapeText(std::string_view text);
// None when an escape is not one of the four.
std::optional<std::string> unescapeText(std::string_view text);

}  // namespace VelunorPlatform::Linux::testing
