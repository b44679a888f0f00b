#pragma once

// The content screens' whole states and notice records as bytes: one table
// for both halves, so that what the core's test lowers is exactly what the
// shell's test reads. Plain bytes only, no type of either half.

#include <string_view>

#include "velunor/ffi/testing/value_cases/byte_layout.hpp"

namespace velunor::ffi::testing::content_screen_bytes {

using value_cases::absent;
using value_cases::bytes;
using value_cases::Bytes;
using value_cases::empty;
using value_cases::text;

inline const Bytes primary{0, 0, 0, 1};
inline const Bytes secondary{0, 0, 0, 2};
inline const Bytes quiet{0, 0, 0, 3};

// The controls of every screen share one layout: id, title "T", role,
// intent, enabled, not busy.
inline Bytes control(std::string_view id, const Bytes& intent, const Bytes& role = primary) {
  return bytes({text(id), text("T"), role, intent, {1, 0}});
}

// A templates control is quiet and ends in its label's flag, here absent.
inline Bytes templates_control(std::string_view id, const Bytes& intent) {
  return bytes({control(id, intent, quiet), absent});
}

// One word with its edit and delete rows, reading, nothing else open.
inline Bytes dictionary_state() {
  return bytes({text("Dictionary"),
                {1},
                text("1 word"),
                {1},
                text("1"),
                text("Search"),
                empty,
                {1},
                control("dictionary.add", {0, 0, 0, 3}),
                {0, 0, 0, 4},
                text("Words"),
                {0, 0, 0, 1},
                text("w1"),
                text("Velunor"),
                control("dictionary.edit.w1", bytes({{0, 0, 0, 4}, text("w1")})),
                control("dictionary.delete.w1", bytes({{0, 0, 0, 5}, text("w1")})),
                text("Edit Velunor"),
                text("Delete Velunor"),
                {0},
                {0, 0, 0, 1},
                text("n"),
                {0},
                text("Reading"),
                empty,
                // No sheet, no confirmation, not asking, nothing added or announced.
                absent,
                absent,
                {0},
                absent,
                absent});
}

// A sheet's number is eight bytes (0x0102) before its title.
inline Bytes dictionary_sheet() {
  return bytes({{0, 0, 0, 0, 0, 0, 1, 2},
                text("Add a word"),
                text("s"),
                text("Word"),
                text("x"),
                {0},
                absent,
                {0, 0, 0, 1},
                control("dictionary.sheet.save", {0, 0, 0, 6})});
}

// Every optional absent: one 0 byte in each place.
inline Bytes snippets_state() {
  return bytes({text("Snippets"),
                text("i"),
                absent,
                absent,
                text("Find a snippet"),
                empty,
                {0},
                control("snippets.add", {0, 0, 0, 3}),
                {0, 0, 0, 1},
                empty,
                {0},
                text("Reading your snippets"),
                empty,
                absent,
                absent,
                absent,
                {0},
                absent,
                absent,
                absent,
                {1}});
}

// A new snippet's editor, numbered 0x0A0B.
inline Bytes snippet_editor() {
  return bytes({{0, 0, 0, 0, 0, 0, 0x0A, 0x0B},
                text("New snippet"),
                text("Say this"),
                empty,
                text("n"),
                text("Velunor writes this"),
                empty,
                text("0/4,000"),
                {0, 1},
                absent,
                empty,
                {0}});
}

// The preview's text: an emoji on the first line, a kept line on the second.
inline constexpr std::string_view preview_text = "\xF0\x9F\x98\x80\nThanks";

// A suggestion has a line's layout: index, title, accept control.
inline Bytes editor_suggestion() { return bytes({{1}, text("Best"), templates_control("t.accept", {0, 0, 0, 16, 1})}); }

// The editor with a trait, a pending heading, a line, a suggestion and a
// preview whose mark covers the kept line.
inline Bytes template_editor() {
  return bytes({text("Edit template"),
                text("s"),
                {1},
                text("Noticed"),
                {0, 0, 0, 1},
                {0, 0, 0, 1},
                text("Greeting"),
                {1},
                templates_control("t.trait", {0, 0, 0, 11, 0, 0, 0, 1}),
                text("Headings"),
                {0, 0, 0, 1},
                {1},
                text("Hi"),
                {0, 0, 0, 1},
                {1},
                templates_control("t.keep", {0, 0, 0, 12, 1}),
                templates_control("t.remove", {0, 0, 0, 14, 1}),
                text("Lines"),
                {0, 0, 0, 1},
                {0},
                text("Thanks"),
                templates_control("t.line", {0, 0, 0, 17, 0}),
                {0, 0, 0, 1},
                editor_suggestion(),
                {1},
                text("Add"),
                text("Line"),
                text("Apps"),
                empty,
                templates_control("t.addApp", {0, 0, 0, 18}),
                text("Name"),
                text("Letter"),
                absent,
                {1},
                text("Preview"),
                text("hint"),
                text(preview_text),
                {0, 0, 0, 1},
                {0, 0, 0, 3, 0, 0, 0, 6},
                absent,
                empty,
                templates_control("t.save", {0, 0, 0, 21}),
                templates_control("t.back", {0, 0, 0, 27})});
}

inline Bytes templates_state() {
  return bytes({text("Templates"), empty, {0, 0, 0, 5}, template_editor(), absent, {0}, empty, empty, absent});
}

inline Bytes account_state() {
  return bytes({text("Account"),
                {1},
                text("a@b.c"),
                {1},
                control("account.signOut", {0, 0, 0, 7}, secondary),
                // The usage line, then the website row.
                {0, 0, 0, 3},
                text("3 of 5 used"),
                {1},
                text("Website"),
                text("Manage it"),
                control("account.manage", {0, 0, 0, 9}, secondary),
                {1},
                control("account.usageRetry", {0, 0, 0, 3}, secondary),
                absent,
                absent,
                empty,
                absent,
                text("Diagnostics"),
                {0, 0, 0, 1},
                text("f"),
                text("Version"),
                text("1.0"),
                control("account.report", {0, 0, 0, 4}, secondary),
                absent});
}

// No banner, sentence, control or address, and no update required.
inline const Bytes service_state_empty{0, 0, 0, 0, 0};

inline Bytes service_update_required() {
  return bytes({{1, 0, 0, 0, 1},
                {1},
                text("Update Velunor"),
                {1},
                text("service.update"),
                text("How"),
                primary,
                {0, 0, 0, 1},
                {1},
                {1},
                text("help@x")});
}

inline Bytes home_state() {
  return bytes({text("Home"),
                text("Friday"),
                {1},
                {0, 0, 0, 1},
                text("Connected"),
                {0, 0, 0, 4},
                {0, 0, 0, 2},
                // A figure without a unit: one 0 byte between value and label.
                text("12"),
                absent,
                text("words"),
                text("12 words"),
                text("3"),
                {1},
                text("min"),
                text("saved"),
                text("3 minutes saved"),
                absent,
                absent,
                absent,
                empty,
                absent,
                absent});
}

// The first week's keyed line: a text segment, then a key.
inline Bytes home_first_week() {
  return bytes({{0, 0, 0, 3},
                text("Week one"),
                {0, 0, 0, 1},
                {0, 0, 0, 2},
                {0, 0, 0, 1},
                text("Hold "),
                {0, 0, 0, 2},
                text("fn")});
}

inline Bytes problem_report_compose() {
  return bytes({{0, 0, 0, 1},
                text("It froze"),
                text("What happened?"),
                absent,
                {1},
                text("Velunor 1.0"),
                text("Sent privately")});
}

inline Bytes problem_report_review() {
  return bytes({text("Report a problem"),
                {1},
                text("Review"),
                // No description first, no exact data last.
                {0, 0, 0, 2},
                absent,
                text("Description"),
                {0, 0, 0, 1},
                text("r1"),
                text("version"),
                text("Version"),
                text("1.0"),
                text("Not included"),
                empty,
                absent,
                {1},
                text("report.diagnostics"),
                text("Include diagnostics"),
                text("hint"),
                {1, 1, 0},
                {0, 0, 0, 5, 1},
                {0, 0, 0, 5, 0},
                absent,
                {1},
                control("report.exact", {0, 0, 0, 8, 1}),
                {0, 0, 0, 1},
                control("report.send", {0, 0, 0, 10}),
                absent});
}

// The sent step: no toggles and no exact data.
inline Bytes problem_report_sent() {
  return bytes({text("Sent"), absent, {0, 0, 0, 3}, text("R-1"), absent, absent, absent, empty, absent});
}

inline Bytes notice_update_ready() { return bytes({{0, 0, 0, 1}, text("2.1"), empty}); }

inline Bytes notice_content() {
  return bytes({{0, 0, 0, 2}, text("Velunor 2.1 is ready"), text("Restarts in the background.")});
}

}  // namespace velunor::ffi::testing::content_screen_bytes
