// The content screens' whole states and the system notices as the core
// writes them, lowered to the byte table the shell's half reads the same
// states from; the intents and notices the shell writes read back; and the
// reads that must fail, cut buffers among them. The states only go out, so
// the core has writers and no readers for them.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "velunor/ffi/testing/value_cases/content_screen_bytes.hpp"
#include "values/value_tables.hpp"
#include "velunor/ffi/generated/home_and_account_converters.hpp"
#include "velunor/ffi/generated/library_screens_converters.hpp"
#include "velunor/ffi/generated/notices_converters.hpp"

namespace velunor::ffi::content_screen_values {
namespace {

using namespace features::generated;
using features::notices::NoticeUpdate;
using features::notices::SystemNotice;
using features::notices::SystemNoticeContent;
using protocol::copy::TextSegment;
using protocol::generated::TemplateTrait;
using testing::bytes;
using testing::Bytes;
using testing::expect_golden;
using testing::lift;
using testing::lift_failure;
using testing::lowered;
using testing::text;
namespace wire = testing::content_screen_bytes;

const ControlRole primary{ControlRole::primary{}};
const ControlRole secondary{ControlRole::secondary{}};

template <typename Control, typename Intent>
Control control(const std::string& id, Intent intent, ControlRole role = primary) {
  return Control{id, "T", std::move(role), std::move(intent), true, false};
}

DictionaryState dictionary_state() {
  using DI = DictionaryIntent;
  const DictionaryRow row{"w1",
                          "Velunor",
                          control<DictionaryControl>("dictionary.edit.w1", DI{DI::edit{"w1"}}),
                          control<DictionaryControl>("dictionary.delete.w1", DI{DI::delete_{"w1"}}),
                          "Edit Velunor",
                          "Delete Velunor",
                          false};
  return DictionaryState{"Dictionary",
                         "1 word",
                         "1",
                         "Search",
                         "",
                         true,
                         control<DictionaryControl>("dictionary.add", DI{DI::add{}}),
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

SnippetsState snippets_state() {
  return SnippetsState{"Snippets",
                       "i",
                       std::nullopt,
                       std::nullopt,
                       "Find a snippet",
                       "",
                       false,
                       control<SnippetsControl>("snippets.add", SnippetsIntent{SnippetsIntent::add{}}),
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

TemplatesControl templates_control(const std::string& id, TemplatesIntent intent) {
  return {id, "T", ControlRole{ControlRole::quiet{}}, std::move(intent), true, false, std::nullopt};
}

TemplatesState templates_state() {
  using TI = TemplatesIntent;
  const TemplateEditor editor{
      "Edit template",
      "s",
      true,
      "Noticed",
      {TraitChip{TemplateTrait::greetingOwnLine, "Greeting", true,
                 templates_control("t.trait", TI{TI::toggleTrait{TemplateTrait::greetingOwnLine}})}},
      "Headings",
      {EditorHeading{1, "Hi", HeadingStatus::pending, templates_control("t.keep", TI{TI::keepHeading{1}}),
                     templates_control("t.remove", TI{TI::removeHeading{1}})}},
      "Lines",
      {EditorLine{0, "Thanks", templates_control("t.line", TI{TI::removeLine{0}})}},
      {EditorSuggestion{1, "Best", templates_control("t.accept", TI{TI::acceptSuggestedLine{1}})}},
      true,
      "Add",
      "Line",
      "Apps",
      {},
      templates_control("t.addApp", TI{TI::addApp{}}),
      "Name",
      "Letter",
      std::nullopt,
      TemplatePreview{"Preview", "hint", std::string(wire::preview_text), {PreviewMark{3, 6}}, std::nullopt},
      "",
      templates_control("t.save", TI{TI::save{}}),
      templates_control("t.back", TI{TI::back{}})};
  return TemplatesState{"Templates", "",          TemplatesBody{TemplatesBody::editor{editor}}, std::nullopt, false, "",
                        {},          std::nullopt};
}

AccountState account_state() {
  return AccountState{
      "Account",
      "a@b.c",
      control<AccountControl>("account.signOut", AccountIntent::signOut, secondary),
      AccountBody{AccountBody::account{
          AccountAccessBox{"3 of 5 used"},
          AccountWebsiteRow{"Website", "Manage it",
                            control<AccountControl>("account.manage", AccountIntent::manageAccount, secondary)}}},
      control<AccountControl>("account.usageRetry", AccountIntent::tryAgain, secondary),
      std::nullopt,
      std::nullopt,
      {},
      std::nullopt,
      "Diagnostics",
      {AccountFact{"f", "Version", "1.0"}},
      control<AccountControl>("account.report", AccountIntent::reportProblem, secondary),
      std::nullopt};
}

HomeState home_state() {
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

ProblemReportState review_state() {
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
      ProblemReportToggle{"report.diagnostics", "Include diagnostics", "hint", true, true, false,
                          PI{PI::includeDiagnostics{true}}, PI{PI::includeDiagnostics{false}}},
      std::nullopt,
      control<ProblemReportControl>("report.exact", PI{PI::showExactData{true}}),
      {control<ProblemReportControl>("report.send", PI{PI::send{}})},
      std::nullopt};
}

TEST(ContentScreenValues, StatesAsTheShellReadsThem) {
  const struct {
    const char* state;
    Bytes lowered;
    Bytes expected;
  } rows[] = {
      {"dictionary", lowered(dictionary_state()), wire::dictionary_state()},
      {"dictionary sheet",
       lowered(DictionarySheet{
           0x0102,
           "Add a word",
           "s",
           "Word",
           "x",
           false,
           std::nullopt,
           {control<DictionaryControl>("dictionary.sheet.save", DictionaryIntent{DictionaryIntent::save{}})}}),
       wire::dictionary_sheet()},
      {"snippets, every optional absent", lowered(snippets_state()), wire::snippets_state()},
      {"snippet editor",
       lowered(SnippetEditor{0x0A0B,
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
                             false}),
       wire::snippet_editor()},
      {"templates editor", lowered(templates_state()), wire::templates_state()},
      {"account with usage line and website row", lowered(account_state()), wire::account_state()},
      {"service, nothing to show", lowered(ServiceState{}), wire::service_state_empty},
      {"service, update required",
       lowered(ServiceState{ServiceBanner::updateRequired, "Update Velunor",
                            ServiceControl{"service.update", "How", primary, ServiceIntent::howToUpdate}, true,
                            "help@x"}),
       wire::service_update_required()},
      {"home figures", lowered(home_state()), wire::home_state()},
      {"home first week",
       lowered(HomeBody{HomeBody::firstWeek{"Week one", HomeFirstWeekLine{HomeFirstWeekLine::keyed{
                                                            {TextSegment::text("Hold "), TextSegment::key("fn")}}}}}),
       wire::home_first_week()},
      {"problem report compose",
       lowered(ProblemReportBody{ProblemReportBody::compose{"It froze", "What happened?", std::nullopt, true,
                                                            "Velunor 1.0", "Sent privately"}}),
       wire::problem_report_compose()},
      {"problem report review", lowered(review_state()), wire::problem_report_review()},
      {"problem report sent",
       lowered(ProblemReportState{"Sent",
                                  std::nullopt,
                                  ProblemReportBody{ProblemReportBody::sent{"R-1"}},
                                  std::nullopt,
                                  std::nullopt,
                                  std::nullopt,
                                  {},
                                  std::nullopt}),
       wire::problem_report_sent()},
  };
  for (const auto& row : rows) EXPECT_EQ(row.lowered, row.expected) << row.state;
}

TEST(ContentScreenValues, IntentsAndNoticesBothWays) {
  expect_golden(DictionaryIntent{DictionaryIntent::edit{"w1"}}, bytes({{0, 0, 0, 4}, text("w1")}));
  expect_golden(DictionaryIntent{DictionaryIntent::confirmationDismissed{}}, {0, 0, 0, 19});
  expect_golden(DictionaryIntent{DictionaryIntent::counted{}}, {0, 0, 0, 15});
  expect_golden(SnippetsIntent{SnippetsIntent::edit{"a"}}, {0, 0, 0, 4, 0, 0, 0, 1, 'a'});
  expect_golden(SnippetsIntent{SnippetsIntent::counted{}}, {0, 0, 0, 17});
  expect_golden(TemplatesIntent{TemplatesIntent::editHeading{3, "a"}}, {0, 0, 0, 13, 3, 0, 0, 0, 1, 'a'});
  expect_golden(TemplatesIntent{TemplatesIntent::cancelDelete{}}, {0, 0, 0, 24});
  expect_golden(TemplatesIntent{TemplatesIntent::appeared{}}, {0, 0, 0, 1});
  expect_golden(ProblemReportIntent{ProblemReportIntent::typed{""}}, {0, 0, 0, 3, 0, 0, 0, 0});
  expect_golden(ProblemReportIntent{ProblemReportIntent::includeDescription{false}}, {0, 0, 0, 7, 0});
  expect_golden(ProblemReportIntent{ProblemReportIntent::showExactData{true}}, {0, 0, 0, 8, 1});

  // The update report only comes in; the notice goes out and comes back.
  EXPECT_EQ(lift<NoticeUpdate>(wire::notice_update_ready()), (NoticeUpdate{NoticeUpdate::ready{"2.1", ""}}));
  expect_golden(SystemNoticeContent{SystemNotice::updateReady, "Velunor 2.1 is ready", "Restarts in the background."},
                wire::notice_content());
  expect_golden(SystemNotice::updateReady, {0, 0, 0, 2});
}

TEST(ContentScreenValues, ReadsThatFail) {
  const struct {
    std::string failure;
    std::string expected;
  } rows[] = {
      {lift_failure<DictionaryIntent>({0, 0, 0, 20}), "Invalid DictionaryIntent enum value: 20"},
      {lift_failure<SnippetsIntent>({0, 0, 0, 0}), "Invalid SnippetsIntent enum value: 0"},
      {lift_failure<TemplatesIntent>({0, 0, 0, 0}), "Invalid TemplatesIntent enum value: 0"},
      {lift_failure<AccountIntent>({0, 0, 0, 0}), "Invalid AccountIntent enum value: 0"},
      {lift_failure<HomeIntent>({0, 0, 0, 0}), "Invalid HomeIntent enum value: 0"},
      {lift_failure<ProblemReportIntent>({0, 0, 0, 0}), "Invalid ProblemReportIntent enum value: 0"},
      {lift_failure<ProblemReportIntent>({0, 0, 0, 16}), "Invalid ProblemReportIntent enum value: 16"},
      {lift_failure<SystemNotice>({0, 0, 0, 3}), "Invalid SystemNotice enum value: 3"},
      {lift_failure<SystemNoticeContent>({0, 0, 0, 0}), "Invalid SystemNotice enum value: 0"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.failure, row.expected);
}

// What the core reads of these screens, with one byte more and with its
// last byte cut off: the byte left over is named, and the cut read says how
// many bytes it wanted and how many were left.
template <typename T>
void expect_cuts_refused(const Bytes& whole, const std::string& cut) {
  Bytes longer = whole;
  longer.push_back(0);
  EXPECT_EQ(lift_failure<T>(longer), "junk data left in buffer after lifting (count: 1)");
  EXPECT_EQ(lift_failure<T>(Bytes(whole.begin(), whole.end() - 1)), cut);
}

TEST(ContentScreenValues, CutOrLeftOverBuffersRefused) {
  {
    SCOPED_TRACE("dictionary edit");
    expect_cuts_refused<DictionaryIntent>(bytes({{0, 0, 0, 4}, text("w1")}),
                                          "not enough bytes remaining in buffer (1 < 2)");
  }
  {
    SCOPED_TRACE("templates heading");
    expect_cuts_refused<TemplatesIntent>({0, 0, 0, 13, 3, 0, 0, 0, 1, 'a'},
                                         "not enough bytes remaining in buffer (0 < 1)");
  }
  {
    SCOPED_TRACE("templates cancel");
    expect_cuts_refused<TemplatesIntent>({0, 0, 0, 24}, "not enough bytes remaining in buffer (3 < 4)");
  }
  {
    SCOPED_TRACE("exact data shown");
    expect_cuts_refused<ProblemReportIntent>({0, 0, 0, 8, 1}, "not enough bytes remaining in buffer (0 < 1)");
  }
  {
    SCOPED_TRACE("update ready");
    expect_cuts_refused<NoticeUpdate>(wire::notice_update_ready(), "not enough bytes remaining in buffer (3 < 4)");
  }
  {
    SCOPED_TRACE("notice");
    expect_cuts_refused<SystemNoticeContent>(wire::notice_content(), "not enough bytes remaining in buffer (26 < 27)");
  }
}

}  // namespace
}  // namespace velunor::ffi::content_screen_values
