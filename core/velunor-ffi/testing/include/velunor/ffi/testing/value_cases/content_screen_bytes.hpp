#pragma once

// The content screens' whole states and notice records as bytes: one table
// for both halves, so that what the core's test lowers is exactly what the
// shell's test reads. Plain bytes only, no type of either half.

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace velunor::ffi::testing::content_screen_bytes {

using Bytes = std::vector<std::uint8_t>;

inline Bytes join(std::initializer_list<Bytes> groups) {
  Bytes out;
  for (const auto& g : groups) out.insert(out.end(), g.begin(), g.end());
  return out;
}

// A string: its 32-bit length, then its UTF-8.
inline Bytes str(std::string_view value) {
  const auto size = static_cast<std::uint32_t>(value.size());
  Bytes out{static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
            static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

inline const Bytes absent{0};
inline const Bytes empty{0, 0, 0, 0};
inline const Bytes primary{0, 0, 0, 1};
inline const Bytes secondary{0, 0, 0, 2};
inline const Bytes quiet{0, 0, 0, 3};

// The controls of every screen share one layout: id, title "T", role,
// intent, enabled, not busy.
inline Bytes control(std::string_view id, const Bytes& intent, const Bytes& role = primary) {
  return join({str(id), str("T"), role, intent, {1, 0}});
}

// A templates control is quiet and ends in its label's flag, here absent.
inline Bytes templates_control(std::string_view id, const Bytes& intent) {
  return join({control(id, intent, quiet), absent});
}

// One word with its edit and delete rows, reading, nothing else open.
inline Bytes dictionary_state() {
  return join({str("Dictionary"),
               {1},
               str("1 word"),
               {1},
               str("1"),
               str("Search"),
               empty,
               {1},
               control("dictionary.add", {0, 0, 0, 3}),
               {0, 0, 0, 4},
               str("Words"),
               {0, 0, 0, 1},
               str("w1"),
               str("Velunor"),
               control("dictionary.edit.w1", join({{0, 0, 0, 4}, str("w1")})),
               control("dictionary.delete.w1", join({{0, 0, 0, 5}, str("w1")})),
               str("Edit Velunor"),
               str("Delete Velunor"),
               {0},
               {0, 0, 0, 1},
               str("n"),
               {0},
               str("Reading"),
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
  return join({{0, 0, 0, 0, 0, 0, 1, 2},
               str("Add a word"),
               str("s"),
               str("Word"),
               str("x"),
               {0},
               absent,
               {0, 0, 0, 1},
               control("dictionary.sheet.save", {0, 0, 0, 6})});
}

// Every optional absent: one 0 byte in each place.
inline Bytes snippets_state() {
  return join({str("Snippets"),
               str("i"),
               absent,
               absent,
               str("Find a snippet"),
               empty,
               {0},
               control("snippets.add", {0, 0, 0, 3}),
               {0, 0, 0, 1},
               empty,
               {0},
               str("Reading your snippets"),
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
  return join({{0, 0, 0, 0, 0, 0, 0x0A, 0x0B},
               str("New snippet"),
               str("Say this"),
               empty,
               str("n"),
               str("Velunor writes this"),
               empty,
               str("0/4,000"),
               {0, 1},
               absent,
               empty,
               {0}});
}

// The preview's text: an emoji on the first line, a kept line on the second.
inline constexpr std::string_view preview_text = "\xF0\x9F\x98\x80\nThanks";

// A suggestion has a line's layout: index, title, accept control.
inline Bytes editor_suggestion() { return join({{1}, str("Best"), templates_control("t.accept", {0, 0, 0, 16, 1})}); }

// The editor with a trait, a pending heading, a line, a suggestion and a
// preview whose mark covers the kept line.
inline Bytes template_editor() {
  return join({str("Edit template"),
               str("s"),
               {1},
               str("Noticed"),
               {0, 0, 0, 1},
               {0, 0, 0, 1},
               str("Greeting"),
               {1},
               templates_control("t.trait", {0, 0, 0, 11, 0, 0, 0, 1}),
               str("Headings"),
               {0, 0, 0, 1},
               {1},
               str("Hi"),
               {0, 0, 0, 1},
               {1},
               templates_control("t.keep", {0, 0, 0, 12, 1}),
               templates_control("t.remove", {0, 0, 0, 14, 1}),
               str("Lines"),
               {0, 0, 0, 1},
               {0},
               str("Thanks"),
               templates_control("t.line", {0, 0, 0, 17, 0}),
               {0, 0, 0, 1},
               editor_suggestion(),
               {1},
               str("Add"),
               str("Line"),
               str("Apps"),
               empty,
               templates_control("t.addApp", {0, 0, 0, 18}),
               str("Name"),
               str("Letter"),
               absent,
               {1},
               str("Preview"),
               str("hint"),
               str(preview_text),
               {0, 0, 0, 1},
               {0, 0, 0, 3, 0, 0, 0, 6},
               absent,
               empty,
               templates_control("t.save", {0, 0, 0, 21}),
               templates_control("t.back", {0, 0, 0, 27})});
}

inline Bytes templates_state() {
  return join({str("Templates"), empty, {0, 0, 0, 5}, template_editor(), absent, {0}, empty, empty, absent});
}

inline Bytes account_state() {
  return join({str("Account"),
               {1},
               str("a@b.c"),
               {1},
               control("account.signOut", {0, 0, 0, 7}, secondary),
               // The usage line, then the website row.
               {0, 0, 0, 3},
               str("3 of 5 used"),
               {1},
               str("Website"),
               str("Manage it"),
               control("account.manage", {0, 0, 0, 9}, secondary),
               {1},
               control("account.usageRetry", {0, 0, 0, 3}, secondary),
               absent,
               absent,
               empty,
               absent,
               str("Diagnostics"),
               {0, 0, 0, 1},
               str("f"),
               str("Version"),
               str("1.0"),
               control("account.report", {0, 0, 0, 4}, secondary),
               absent});
}

// No banner, sentence, control or address, and no update required.
inline const Bytes service_state_empty{0, 0, 0, 0, 0};

inline Bytes service_update_required() {
  return join({{1, 0, 0, 0, 1},
               {1},
               str("Update Velunor"),
               {1},
               str("service.update"),
               str("How"),
               primary,
               {0, 0, 0, 1},
               {1},
               {1},
               str("help@x")});
}

inline Bytes home_state() {
  return join({str("Home"),
               str("Friday"),
               {1},
               {0, 0, 0, 1},
               str("Connected"),
               {0, 0, 0, 4},
               {0, 0, 0, 2},
               // A figure without a unit: one 0 byte between value and label.
               str("12"),
               absent,
               str("words"),
               str("12 words"),
               str("3"),
               {1},
               str("min"),
               str("saved"),
               str("3 minutes saved"),
               absent,
               absent,
               absent,
               empty,
               absent,
               absent});
}

// The first week's keyed line: a text segment, then a key.
inline Bytes home_first_week() {
  return join(
      {{0, 0, 0, 3}, str("Week one"), {0, 0, 0, 1}, {0, 0, 0, 2}, {0, 0, 0, 1}, str("Hold "), {0, 0, 0, 2}, str("fn")});
}

inline Bytes problem_report_compose() {
  return join(
      {{0, 0, 0, 1}, str("It froze"), str("What happened?"), absent, {1}, str("Velunor 1.0"), str("Sent privately")});
}

inline Bytes problem_report_review() {
  return join({str("Report a problem"),
               {1},
               str("Review"),
               // No description first, no exact data last.
               {0, 0, 0, 2},
               absent,
               str("Description"),
               {0, 0, 0, 1},
               str("r1"),
               str("version"),
               str("Version"),
               str("1.0"),
               str("Not included"),
               empty,
               absent,
               {1},
               str("report.diagnostics"),
               str("Include diagnostics"),
               str("hint"),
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
  return join({str("Sent"), absent, {0, 0, 0, 3}, str("R-1"), absent, absent, absent, empty, absent});
}

inline Bytes notice_update_ready() { return join({{0, 0, 0, 1}, str("2.1"), empty}); }

inline Bytes notice_content() {
  return join({{0, 0, 0, 2}, str("Velunor 2.1 is ready"), str("Restarts in the background.")});
}

}  // namespace velunor::ffi::testing::content_screen_bytes
