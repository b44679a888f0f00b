#pragma once

// The content screens' whole states and notice records as bytes and as
// neutral values: one list for both halves, so that what the core's test
// lowers is exactly what the shell's test reads. No type of either half.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "velunor/ffi/testing/value_cases/byte_layout.hpp"
#include "velunor/ffi/testing/value_cases/generated/home_and_account.hpp"
#include "velunor/ffi/testing/value_cases/generated/library_screens.hpp"
#include "velunor/ffi/testing/value_cases/generated/notices.hpp"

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

// The values of the bytes above, written once for both halves.
namespace values {
using namespace value_cases::neutral;

// A control of the shared layout: title "T", enabled, not busy.
template <typename Control, typename Intent>
Control control_of(const std::string& id, Intent intent, ControlRole role = ControlRole{ControlRole::primary{}}) {
  return Control{id, "T", std::move(role), std::move(intent), true, false};
}
inline TemplatesControl templates_control_of(const std::string& id, TemplatesIntent intent) {
  return {id, "T", ControlRole{ControlRole::quiet{}}, std::move(intent), true, false, std::nullopt};
}
inline AccountControl account_control_of(const std::string& id, AccountIntent intent) {
  return control_of<AccountControl>(id, intent, ControlRole{ControlRole::secondary{}});
}

inline DictionaryState dictionary_state() {
  using DI = DictionaryIntent;
  const DictionaryRow row{"w1",
                          "Velunor",
                          control_of<DictionaryControl>("dictionary.edit.w1", DI{DI::edit{"w1"}}),
                          control_of<DictionaryControl>("dictionary.delete.w1", DI{DI::delete_{"w1"}}),
                          "Edit Velunor",
                          "Delete Velunor",
                          false};
  return DictionaryState{"Dictionary",
                         "1 word",
                         "1",
                         "Search",
                         "",
                         true,
                         control_of<DictionaryControl>("dictionary.add", DI{DI::add{}}),
                         DictionaryBody{DictionaryBody::rows{"Words", {row}}},
                         {"n"},
                         false,
                         "Reading",
                         {},
                         std::nullopt,
                         std::nullopt,
                         false,
                         std::nullopt,
                         std::nullopt};
}

inline SnippetsState snippets_state() {
  return SnippetsState{"Snippets",
                       "i",
                       std::nullopt,
                       std::nullopt,
                       "Find a snippet",
                       "",
                       false,
                       control_of<SnippetsControl>("snippets.add", SnippetsIntent{SnippetsIntent::add{}}),
                       SnippetsBody{SnippetsBody::reading{}},
                       {},
                       false,
                       "Reading your snippets",
                       {},
                       std::nullopt,
                       std::nullopt,
                       std::nullopt,
                       false,
                       std::nullopt,
                       std::nullopt,
                       std::nullopt,
                       true};
}

inline TemplateEditor template_editor() {
  using TI = TemplatesIntent;
  return TemplateEditor{
      "Edit template",
      "s",
      true,
      "Noticed",
      {TraitChip{TemplateTrait::greetingOwnLine, "Greeting", true,
                 templates_control_of("t.trait", TI{TI::toggleTrait{TemplateTrait::greetingOwnLine}})}},
      "Headings",
      {EditorHeading{1, "Hi", HeadingStatus::pending, templates_control_of("t.keep", TI{TI::keepHeading{1}}),
                     templates_control_of("t.remove", TI{TI::removeHeading{1}})}},
      "Lines",
      {EditorLine{0, "Thanks", templates_control_of("t.line", TI{TI::removeLine{0}})}},
      {EditorSuggestion{1, "Best", templates_control_of("t.accept", TI{TI::acceptSuggestedLine{1}})}},
      true,
      "Add",
      "Line",
      "Apps",
      {},
      templates_control_of("t.addApp", TI{TI::addApp{}}),
      "Name",
      "Letter",
      std::nullopt,
      TemplatePreview{"Preview", "hint", std::string(preview_text), {PreviewMark{3, 6}}, std::nullopt},
      "",
      templates_control_of("t.save", TI{TI::save{}}),
      templates_control_of("t.back", TI{TI::back{}})};
}

inline TemplatesState templates_state() {
  return TemplatesState{"Templates",  "",          TemplatesBody{TemplatesBody::editor{template_editor()}},
                        std::nullopt, false,       "",
                        {},           std::nullopt};
}

inline AccountState account_state() {
  return AccountState{"Account",
                      "a@b.c",
                      account_control_of("account.signOut", AccountIntent::signOut),
                      AccountBody{AccountBody::account{
                          AccountAccessBox{"3 of 5 used"},
                          AccountWebsiteRow{"Website", "Manage it",
                                            account_control_of("account.manage", AccountIntent::manageAccount)}}},
                      account_control_of("account.usageRetry", AccountIntent::tryAgain),
                      std::nullopt,
                      std::nullopt,
                      {},
                      std::nullopt,
                      "Diagnostics",
                      {AccountFact{"f", "Version", "1.0"}},
                      account_control_of("account.report", AccountIntent::reportProblem),
                      std::nullopt};
}

inline ServiceState update_required() {
  return ServiceState{
      ServiceBanner::updateRequired, "Update Velunor",
      ServiceControl{"service.update", "How", ControlRole{ControlRole::primary{}}, ServiceIntent::howToUpdate}, true,
      "help@x"};
}

inline HomeState home_state() {
  return HomeState{"Home",
                   "Friday",
                   HomeChip{HomeChipTone::connected, "Connected"},
                   HomeBody{HomeBody::figures{{HomeFigure{"12", std::nullopt, "words", "12 words"},
                                               HomeFigure{"3", "min", "saved", "3 minutes saved"}}}},
                   std::nullopt,
                   std::nullopt,
                   std::nullopt,
                   {},
                   std::nullopt,
                   std::nullopt};
}

inline ProblemReportToggle diagnostics_toggle() {
  using PI = ProblemReportIntent;
  return {"report.diagnostics",
          "Include diagnostics",
          "hint",
          true,
          true,
          false,
          PI{PI::includeDiagnostics{true}},
          PI{PI::includeDiagnostics{false}}};
}

inline ProblemReportState review_state() {
  using PI = ProblemReportIntent;
  return ProblemReportState{
      "Report a problem",
      "Review",
      ProblemReportBody{ProblemReportBody::review{std::nullopt,
                                                  "Description",
                                                  {ProblemReportRow{"r1", "version", "Version", "1.0"}},
                                                  "Not included",
                                                  {},
                                                  std::nullopt}},
      diagnostics_toggle(),
      std::nullopt,
      control_of<ProblemReportControl>("report.exact", PI{PI::showExactData{true}}),
      {control_of<ProblemReportControl>("report.send", PI{PI::send{}})},
      std::nullopt};
}

}  // namespace values

// Every value of the content screens that both halves check, with its
// bytes: check is called with each neutral value and its bytes, and each
// half makes, writes and reads its own value from them.
inline constexpr auto each_case = [](auto&& check) {
  using namespace value_cases::neutral;
  using namespace values;

  // The dictionary.
  check(values::dictionary_state(), content_screen_bytes::dictionary_state());
  // A sheet's number is eight bytes before its title.
  check(DictionarySheet{0x0102,
                        "Add a word",
                        "s",
                        "Word",
                        "x",
                        false,
                        std::nullopt,
                        {control_of<DictionaryControl>("dictionary.sheet.save",
                                                       DictionaryIntent{DictionaryIntent::save{}})}},
        dictionary_sheet());
  check(DictionaryIntent{DictionaryIntent::edit{"w1"}}, bytes({{0, 0, 0, 4}, text("w1")}));
  check(DictionaryIntent{DictionaryIntent::confirmationDismissed{}}, Bytes{0, 0, 0, 19});
  check(DictionaryIntent{DictionaryIntent::counted{}}, Bytes{0, 0, 0, 15});

  // The snippets.
  check(values::snippets_state(), content_screen_bytes::snippets_state());
  check(SnippetsBody{SnippetsBody::nothing{"No snippets match", std::nullopt}},
        bytes({{0, 0, 0, 3}, text("No snippets match"), absent}));
  check(SnippetsBody{SnippetsBody::rows{"Yours", {}}}, bytes({{0, 0, 0, 4}, text("Yours"), empty}));
  check(SnippetEditor{0x0A0B,
                      "New snippet",
                      "Say this",
                      "",
                      "n",
                      "Velunor writes this",
                      "",
                      "0/4,000",
                      false,
                      true,
                      std::nullopt,
                      {},
                      false},
        snippet_editor());
  check(SnippetsIntent{SnippetsIntent::edit{"a"}}, Bytes{0, 0, 0, 4, 0, 0, 0, 1, 'a'});
  check(SnippetsIntent{SnippetsIntent::counted{}}, Bytes{0, 0, 0, 17});

  // The templates. A suggestion has a line's layout: read as a line it
  // keeps its index, its title as the text and its control.
  check(values::templates_state(), content_screen_bytes::templates_state());
  check(
      EditorLine{1, "Best", templates_control_of("t.accept", TemplatesIntent{TemplatesIntent::acceptSuggestedLine{1}})},
      editor_suggestion());
  check(templates_control_of("c", TemplatesIntent{TemplatesIntent::appeared{}}),
        bytes({control("c", {0, 0, 0, 1}, quiet), absent}));
  check(PreviewMark{1, 2}, Bytes{0, 0, 0, 1, 0, 0, 0, 2});
  check(TemplatesIntent{TemplatesIntent::editHeading{3, "a"}}, Bytes{0, 0, 0, 13, 3, 0, 0, 0, 1, 'a'});
  check(TemplatesIntent{TemplatesIntent::cancelDelete{}}, Bytes{0, 0, 0, 24});
  check(TemplatesIntent{TemplatesIntent::appeared{}}, Bytes{0, 0, 0, 1});
  check(TemplatesIntent{TemplatesIntent::undoRule{"t", "b"}}, bytes({{0, 0, 0, 26}, text("t"), text("b")}));

  // The account and the service banner.
  check(values::account_state(), content_screen_bytes::account_state());
  check(AccountControl{"i", "t", ControlRole{ControlRole::choice{true}}, AccountIntent::manageAccount, false, true},
        bytes({text("i"), text("t"), {0, 0, 0, 4, 1}, {0, 0, 0, 9}, {0, 1}}));
  check(ServiceState{}, service_state_empty);
  check(update_required(), service_update_required());

  // Home and the problem report.
  check(values::home_state(), content_screen_bytes::home_state());
  check(HomeBody{HomeBody::firstWeek{
            "Week one", HomeFirstWeekLine{HomeFirstWeekLine::keyed{
                            {TextSegment{TextSegment::text{"Hold "}}, TextSegment{TextSegment::key{"fn"}}}}}}},
        home_first_week());
  check(ProblemReportBody{ProblemReportBody::compose{"It froze", "What happened?", std::nullopt, true, "Velunor 1.0",
                                                     "Sent privately"}},
        problem_report_compose());
  check(review_state(), problem_report_review());
  check(ProblemReportState{"Sent",
                           std::nullopt,
                           ProblemReportBody{ProblemReportBody::sent{"R-1"}},
                           std::nullopt,
                           std::nullopt,
                           std::nullopt,
                           {},
                           std::nullopt},
        problem_report_sent());
  check(ProblemReportIntent{ProblemReportIntent::typed{""}}, Bytes{0, 0, 0, 3, 0, 0, 0, 0});
  check(ProblemReportIntent{ProblemReportIntent::includeDescription{false}}, Bytes{0, 0, 0, 7, 0});
  check(ProblemReportIntent{ProblemReportIntent::showExactData{true}}, Bytes{0, 0, 0, 8, 1});

  // The notices: the update report only comes in, the notice goes out and
  // comes back.
  check(NoticeUpdate{NoticeUpdate::ready{"2.1", ""}}, notice_update_ready());
  check(NoticeUpdate{NoticeUpdate::other{}}, Bytes{0, 0, 0, 3});
  check(SystemNoticeContent{SystemNotice::updateReady, "Velunor 2.1 is ready", "Restarts in the background."},
        notice_content());
  check(SystemNotice::updateReady, Bytes{0, 0, 0, 2});
  check(NoticePermission::authorized, Bytes{0, 0, 0, 3});
};

}  // namespace velunor::ffi::testing::content_screen_bytes
