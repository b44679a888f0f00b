// The content screens' records and the system notices as the shell reads
// and writes them: whole states of every screen read from the byte table the
// core's half lowers the same states to, the intents both ways, the reads
// that must fail, and equality and hashing.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "VelunorCore/generated/home_and_account_converters.hpp"
#include "VelunorCore/generated/library_screens_converters.hpp"
#include "VelunorCore/generated/notices_converters.hpp"
#include "velunor/ffi/testing/value_cases/content_screen_bytes.hpp"
#include "values/value_buffers.hpp"

namespace VelunorCore::contentScreenValues {
namespace {

using testing::bytes;
using testing::Bytes;
using testing::expectGolden;
using testing::readBack;
using testing::readFailure;
using testing::text;
using testing::written;
namespace wire = velunor::ffi::testing::content_screen_bytes;
using wire::absent;
using wire::empty;

const std::string badCase = "Raw enum value doesn't match any cases";
const std::string badOptional = "Unexpected optional tag; should be 0 or 1";
const std::string pastEnd = "Reading the requested value would read past the end of the buffer";
const std::string leftOver = "The buffer still has data after lifting its containing value";

// A whole state's bytes with one byte more, and with its last byte cut off,
// both refused.
template <typename T>
void expectCutsRefused(const Bytes& whole) {
  Bytes longer = whole;
  longer.push_back(0);
  EXPECT_EQ(readFailure<T>(longer), leftOver);
  EXPECT_EQ(readFailure<T>(Bytes(whole.begin(), whole.end() - 1)), pastEnd);
}

// Two values of one type that must differ, in equality and in both hashes.
template <typename T>
void expectApart(const std::string& what, const T& first, const T& second) {
  SCOPED_TRACE(what);
  EXPECT_FALSE(first == second);
  EXPECT_NE(boundaryHash(first), boundaryHash(second));
  EXPECT_NE(std::hash<T>{}(first), std::hash<T>{}(second));
}

// Dictionary.

DictionaryControl dictionaryControl(const std::string& id, DictionaryIntent intent) {
  return {id, "T", ControlRole{ControlRole::primary{}}, std::move(intent), true, false};
}

DictionaryState dictionaryState() {
  const DictionaryRow row{"w1",
                          "Velunor",
                          dictionaryControl("dictionary.edit.w1", DictionaryIntent{DictionaryIntent::edit{"w1"}}),
                          dictionaryControl("dictionary.delete.w1", DictionaryIntent{DictionaryIntent::delete_{"w1"}}),
                          "Edit Velunor",
                          "Delete Velunor",
                          false};
  return DictionaryState{"Dictionary",
                         "1 word",
                         "1",
                         "Search",
                         "",
                         true,
                         dictionaryControl("dictionary.add", DictionaryIntent{DictionaryIntent::add{}}),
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

TEST(ContentScreenValues, DictionaryRecords) {
  expectGolden(DictionaryIntent{DictionaryIntent::edit{"w1"}}, bytes({{0, 0, 0, 4}, text("w1")}));
  expectGolden(DictionaryIntent{DictionaryIntent::confirmationDismissed{}}, {0, 0, 0, 19});
  expectGolden(DictionaryIntent{DictionaryIntent::counted{}}, {0, 0, 0, 15});
  EXPECT_EQ(readFailure<DictionaryIntent>({0, 0, 0, 20}), badCase);
  EXPECT_EQ(readFailure<DictionaryBody>({0, 0, 0, 5}), badCase);

  const DictionaryState back = readBack<DictionaryState>(wire::dictionary_state());
  EXPECT_EQ(back.add, dictionaryState().add);
  EXPECT_EQ(back.body, dictionaryState().body);
  EXPECT_EQ(back, dictionaryState());

  // A sheet's number is eight bytes before its title.
  const DictionarySheet sheet{
      0x0102,       "Add a word",
      "s",          "Word",
      "x",          false,
      std::nullopt, {dictionaryControl("dictionary.sheet.save", DictionaryIntent{DictionaryIntent::save{}})}};
  EXPECT_EQ(readBack<DictionarySheet>(wire::dictionary_sheet()), sheet);
}

// Snippets.

SnippetsControl snippetsControl(const std::string& id, SnippetsIntent intent) {
  return {id, "T", ControlRole{ControlRole::primary{}}, std::move(intent), true, false};
}

SnippetsState snippetsState() {
  return SnippetsState{"Snippets",
                       "i",
                       std::nullopt,
                       std::nullopt,
                       "Find a snippet",
                       "",
                       false,
                       snippetsControl("snippets.add", SnippetsIntent{SnippetsIntent::add{}}),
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

TEST(ContentScreenValues, SnippetsRecords) {
  expectGolden(SnippetsIntent{SnippetsIntent::edit{"a"}}, {0, 0, 0, 4, 0, 0, 0, 1, 'a'});
  expectGolden(SnippetsIntent{SnippetsIntent::counted{}}, {0, 0, 0, 17});
  EXPECT_EQ(readFailure<SnippetsIntent>({0, 0, 0, 0}), badCase);
  EXPECT_EQ(readFailure<SnippetsIntent>({0, 0, 0, 23}), badCase);
  EXPECT_EQ(readFailure<SnippetsConfirmationKind>({0, 0, 0, 3}), badCase);

  EXPECT_EQ(readBack<SnippetsState>(wire::snippets_state()), snippetsState());
  EXPECT_EQ(readBack<SnippetsBody>(bytes({{0, 0, 0, 3}, text("No snippets match"), absent})),
            (SnippetsBody{SnippetsBody::nothing{"No snippets match", std::nullopt}}));
  EXPECT_EQ(readBack<SnippetsBody>(bytes({{0, 0, 0, 4}, text("Yours"), empty})),
            (SnippetsBody{SnippetsBody::rows{"Yours", {}}}));
  const SnippetEditor editor{0x0A0B, "New snippet", "Say this",   "", "n",  "Velunor writes this", "", "0/4,000",
                             false,  true,          std::nullopt, {}, false};
  EXPECT_EQ(readBack<SnippetEditor>(wire::snippet_editor()), editor);
}

// Templates.

TemplatesControl templatesControl(const std::string& id, TemplatesIntent intent) {
  return {id, "T", ControlRole{ControlRole::quiet{}}, std::move(intent), true, false, std::nullopt};
}
const std::string previewText{wire::preview_text};

TemplateEditor templateEditor() {
  using TI = TemplatesIntent;
  return TemplateEditor{
      "Edit template",
      "s",
      true,
      "Noticed",
      {TraitChip{TemplateTrait::greetingOwnLine, "Greeting", true,
                 templatesControl("t.trait", TI{TI::toggleTrait{TemplateTrait::greetingOwnLine}})}},
      "Headings",
      {EditorHeading{1, "Hi", HeadingStatus::pending, templatesControl("t.keep", TI{TI::keepHeading{1}}),
                     templatesControl("t.remove", TI{TI::removeHeading{1}})}},
      "Lines",
      {EditorLine{0, "Thanks", templatesControl("t.line", TI{TI::removeLine{0}})}},
      {EditorSuggestion{1, "Best", templatesControl("t.accept", TI{TI::acceptSuggestedLine{1}})}},
      true,
      "Add",
      "Line",
      "Apps",
      {},
      templatesControl("t.addApp", TI{TI::addApp{}}),
      "Name",
      "Letter",
      std::nullopt,
      TemplatePreview{"Preview", "hint", previewText, {PreviewMark{3, 6}}, std::nullopt},
      "",
      templatesControl("t.save", TI{TI::save{}}),
      templatesControl("t.back", TI{TI::back{}})};
}

TemplatesState templatesState() {
  return TemplatesState{"Templates",  "",          TemplatesBody{TemplatesBody::editor{templateEditor()}},
                        std::nullopt, false,       "",
                        {},           std::nullopt};
}

// The UTF-16 length of a UTF-8 text: a four-byte sequence is two units.
std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<std::uint8_t>(c);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

TEST(ContentScreenValues, TemplatesRecords) {
  expectGolden(TemplatesIntent{TemplatesIntent::editHeading{3, "a"}}, {0, 0, 0, 13, 3, 0, 0, 0, 1, 'a'});
  expectGolden(TemplatesIntent{TemplatesIntent::cancelDelete{}}, {0, 0, 0, 24});
  expectGolden(TemplatesIntent{TemplatesIntent::appeared{}}, {0, 0, 0, 1});
  expectGolden(TemplatesIntent{TemplatesIntent::undoRule{"t", "b"}}, bytes({{0, 0, 0, 26}, text("t"), text("b")}));
  EXPECT_EQ(readFailure<TemplatesIntent>({0, 0, 0, 0}), badCase);
  EXPECT_EQ(readFailure<TemplatesIntent>({0, 0, 0, 30}), badCase);
  EXPECT_EQ(readFailure<TemplatesBody>({0, 0, 0, 6}), badCase);
  EXPECT_EQ(readFailure<HeadingStatus>({0, 0, 0, 3}), badCase);
  // The label's flag: 0 ends the control, 2 is refused.
  const Bytes labelled = wire::control("c", {0, 0, 0, 1}, wire::quiet);
  EXPECT_EQ(readBack<TemplatesControl>(bytes({labelled, absent})),
            templatesControl("c", TemplatesIntent{TemplatesIntent::appeared{}}));
  EXPECT_EQ(readFailure<TemplatesControl>(bytes({labelled, {2}})), badOptional);
  EXPECT_EQ(readBack<PreviewMark>({0, 0, 0, 1, 0, 0, 0, 2}), (PreviewMark{1, 2}));

  const TemplatesState back = readBack<TemplatesState>(wire::templates_state());
  ASSERT_TRUE(std::holds_alternative<TemplatesBody::editor>(back.body.value));
  const TemplateEditor& editor = std::get<TemplatesBody::editor>(back.body.value).value;
  const TemplateEditor expected = templateEditor();
  EXPECT_EQ(editor.traits, expected.traits);
  EXPECT_EQ(editor.headings, expected.headings);
  EXPECT_EQ(editor.lines, expected.lines);
  EXPECT_EQ(editor.suggestions, expected.suggestions);
  EXPECT_EQ(editor.preview, expected.preview);
  EXPECT_EQ(back, templatesState());

  // The kept line's mark counts UTF-16 units, not the text's bytes: the
  // emoji is two units and the line feed one, so the line starts at 3.
  const auto& mark = editor.preview->marks.front();
  EXPECT_EQ(mark.start, utf16Length("\xF0\x9F\x98\x80\n"));
  EXPECT_EQ(mark.length, utf16Length("Thanks"));

  // A suggestion has a line's layout: read as a line it keeps its index,
  // its title as the text and its control.
  EXPECT_EQ(
      readBack<EditorLine>(wire::editor_suggestion()),
      (EditorLine{1, "Best", templatesControl("t.accept", TemplatesIntent{TemplatesIntent::acceptSuggestedLine{1}})}));
}

// Account and the service banner.

AccountControl accountControl(const std::string& id, AccountIntent intent) {
  return {id, "T", ControlRole{ControlRole::secondary{}}, intent, true, false};
}

AccountState accountState() {
  return AccountState{
      "Account",
      "a@b.c",
      accountControl("account.signOut", AccountIntent::signOut),
      AccountBody{AccountBody::account{
          AccountAccessBox{"3 of 5 used"},
          AccountWebsiteRow{"Website", "Manage it", accountControl("account.manage", AccountIntent::manageAccount)}}},
      accountControl("account.usageRetry", AccountIntent::tryAgain),
      std::nullopt,
      std::nullopt,
      {},
      std::nullopt,
      "Diagnostics",
      {AccountFact{"f", "Version", "1.0"}},
      accountControl("account.report", AccountIntent::reportProblem),
      std::nullopt};
}

ServiceState updateRequired() {
  return ServiceState{
      ServiceBanner::updateRequired, "Update Velunor",
      ServiceControl{"service.update", "How", ControlRole{ControlRole::primary{}}, ServiceIntent::howToUpdate}, true,
      "help@x"};
}

TEST(ContentScreenValues, AccountAndServiceRecords) {
  const AccountState back = readBack<AccountState>(wire::account_state());
  EXPECT_EQ(back.body, accountState().body);
  EXPECT_EQ(back.usageRetry, accountState().usageRetry);
  EXPECT_EQ(back, accountState());
  EXPECT_EQ(
      readBack<AccountControl>(bytes({text("i"), text("t"), {0, 0, 0, 4, 1}, {0, 0, 0, 9}, {0, 1}})),
      (AccountControl{"i", "t", ControlRole{ControlRole::choice{true}}, AccountIntent::manageAccount, false, true}));
  EXPECT_EQ(readFailure<AccountIntent>({0, 0, 0, 0}), badCase);
  EXPECT_EQ(readFailure<AccountBody>({0, 0, 0, 0}), badCase);
  EXPECT_EQ(readFailure<AccountBody>({0, 0, 0, 4}), badCase);
  // The account case without its usage line is cut short.
  EXPECT_EQ(readFailure<AccountBody>({0, 0, 0, 3, 0}), pastEnd);

  EXPECT_EQ(readBack<ServiceState>(wire::service_state_empty), ServiceState{});
  EXPECT_EQ(readBack<ServiceState>(wire::service_update_required()), updateRequired());
  EXPECT_EQ(readFailure<ServiceBanner>({0, 0, 0, 0}), badCase);
  EXPECT_EQ(readFailure<ServiceBanner>({0, 0, 0, 5}), badCase);
  EXPECT_EQ(readFailure<ServiceControl>(bytes({text("i"), text("t"), wire::primary, {0, 0, 0, 2}})), badCase);
}

// Home and the problem report.

HomeState homeState() {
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

ProblemReportControl reportControl(const std::string& id, ProblemReportIntent intent) {
  return {id, "T", ControlRole{ControlRole::primary{}}, std::move(intent), true, false};
}

ProblemReportToggle diagnosticsToggle() {
  return {"report.diagnostics",
          "Include diagnostics",
          "hint",
          true,
          true,
          false,
          ProblemReportIntent{ProblemReportIntent::includeDiagnostics{true}},
          ProblemReportIntent{ProblemReportIntent::includeDiagnostics{false}}};
}

ProblemReportState reviewState() {
  return ProblemReportState{
      "Report a problem",
      "Review",
      ProblemReportBody{ProblemReportBody::review{std::nullopt,
                                                  "Description",
                                                  {ProblemReportRow{"r1", "version", "Version", "1.0"}},
                                                  "Not included",
                                                  {},
                                                  std::nullopt}},
      diagnosticsToggle(),
      std::nullopt,
      reportControl("report.exact", ProblemReportIntent{ProblemReportIntent::showExactData{true}}),
      {reportControl("report.send", ProblemReportIntent{ProblemReportIntent::send{}})},
      std::nullopt};
}

TEST(ContentScreenValues, HomeAndProblemReportRecords) {
  EXPECT_EQ(readBack<HomeState>(wire::home_state()), homeState());
  const HomeFirstWeekLine keyed{
      HomeFirstWeekLine::keyed{{TextSegment{TextSegment::text{"Hold "}}, TextSegment{TextSegment::key{"fn"}}}}};
  EXPECT_EQ(readBack<HomeBody>(wire::home_first_week()), (HomeBody{HomeBody::firstWeek{"Week one", keyed}}));
  EXPECT_EQ(readFailure<HomeIntent>({0, 0, 0, 0}), badCase);
  EXPECT_EQ(readFailure<HomeBody>({0, 0, 0, 5}), badCase);

  expectGolden(ProblemReportIntent{ProblemReportIntent::typed{""}}, {0, 0, 0, 3, 0, 0, 0, 0});
  expectGolden(ProblemReportIntent{ProblemReportIntent::includeDescription{false}}, {0, 0, 0, 7, 0});
  expectGolden(ProblemReportIntent{ProblemReportIntent::showExactData{true}}, {0, 0, 0, 8, 1});
  // The shell reads any Boolean byte but 0 as true.
  EXPECT_EQ(readBack<ProblemReportIntent>({0, 0, 0, 5, 2}),
            (ProblemReportIntent{ProblemReportIntent::includeDiagnostics{true}}));
  EXPECT_EQ(readFailure<ProblemReportIntent>({0, 0, 0, 0}), badCase);
  EXPECT_EQ(readFailure<ProblemReportIntent>({0, 0, 0, 16}), badCase);
  EXPECT_EQ(readFailure<ProblemReportBody>({0, 0, 0, 6}), badCase);

  EXPECT_EQ(readBack<ProblemReportBody>(wire::problem_report_compose()),
            (ProblemReportBody{ProblemReportBody::compose{"It froze", "What happened?", std::nullopt, true,
                                                          "Velunor 1.0", "Sent privately"}}));
  const ProblemReportState back = readBack<ProblemReportState>(wire::problem_report_review());
  EXPECT_EQ(back.body, reviewState().body);
  EXPECT_EQ(back.diagnostics, reviewState().diagnostics);
  EXPECT_EQ(back, reviewState());
  // The sent step: no toggles and no exact data.
  EXPECT_EQ(readBack<ProblemReportState>(wire::problem_report_sent()),
            (ProblemReportState{"Sent",
                                std::nullopt,
                                ProblemReportBody{ProblemReportBody::sent{"R-1"}},
                                std::nullopt,
                                std::nullopt,
                                std::nullopt,
                                {},
                                std::nullopt}));
}

TEST(ContentScreenValues, NoticeRecords) {
  EXPECT_EQ(written(NoticeUpdate{NoticeUpdate::ready{"2.1", ""}}), wire::notice_update_ready());
  EXPECT_EQ(written(NoticeUpdate{NoticeUpdate::other{}}), (Bytes{0, 0, 0, 3}));
  expectGolden(SystemNoticeContent{SystemNotice::updateReady, "Velunor 2.1 is ready", "Restarts in the background."},
               wire::notice_content());
  expectGolden(SystemNotice::updateReady, {0, 0, 0, 2});
  EXPECT_EQ(readFailure<SystemNotice>({0, 0, 0, 3}), badCase);
  EXPECT_EQ(readFailure<SystemNoticeContent>({0, 0, 0, 0}), badCase);
  EXPECT_EQ(written(NoticePermission::authorized), (Bytes{0, 0, 0, 3}));

  const auto& notices = allCases<SystemNotice>();
  EXPECT_EQ(std::vector<SystemNotice>(notices.begin(), notices.end()),
            (std::vector<SystemNotice>{SystemNotice::accessibilityLost, SystemNotice::updateReady}));
  const auto& permissions = allCases<NoticePermission>();
  EXPECT_EQ(std::vector<NoticePermission>(permissions.begin(), permissions.end()),
            (std::vector<NoticePermission>{NoticePermission::notDetermined, NoticePermission::denied,
                                           NoticePermission::authorized}));
}

TEST(ContentScreenValues, EveryStateRefusesBytesCutOrLeftOver) {
  {
    SCOPED_TRACE("dictionary");
    expectCutsRefused<DictionaryState>(wire::dictionary_state());
  }
  {
    SCOPED_TRACE("snippets");
    expectCutsRefused<SnippetsState>(wire::snippets_state());
  }
  {
    SCOPED_TRACE("templates");
    expectCutsRefused<TemplatesState>(wire::templates_state());
  }
  {
    SCOPED_TRACE("account");
    expectCutsRefused<AccountState>(wire::account_state());
  }
  {
    SCOPED_TRACE("service");
    expectCutsRefused<ServiceState>(wire::service_update_required());
  }
  {
    SCOPED_TRACE("home");
    expectCutsRefused<HomeState>(wire::home_state());
  }
  {
    SCOPED_TRACE("problem report");
    expectCutsRefused<ProblemReportState>(wire::problem_report_review());
  }
}

TEST(ContentScreenValues, StatesDifferingInOneFlagOrTextAreApart) {
  DictionaryState badged = dictionaryState();
  badged.badge = "2";
  expectApart("the dictionary's badge", dictionaryState(), badged);

  SnippetsState asking = snippetsState();
  asking.asking = true;
  expectApart("asking", snippetsState(), asking);

  AccountState announcing = accountState();
  announcing.announcement = "Signed out";
  expectApart("the account's announcement", accountState(), announcing);
  HomeState homeAnnouncing = homeState();
  homeAnnouncing.announcement = "";
  expectApart("the home announcement, empty against absent", homeState(), homeAnnouncing);

  TemplatesState saving = templatesState();
  std::get<TemplatesBody::editor>(saving.body.value).value.save.busy = true;
  expectApart("the save control's busy flag deep in the editor", templatesState(), saving);

  ProblemReportToggle otherOff = diagnosticsToggle();
  otherOff.turnOff = ProblemReportIntent{ProblemReportIntent::includeDescription{false}};
  expectApart("the toggle's turnOff", diagnosticsToggle(), otherOff);

  ServiceState retitled = updateRequired();
  retitled.bannerControl->title = "Update";
  expectApart("the banner control's title", updateRequired(), retitled);

  // Built apart from the same fields: equal, and hashing equally.
  EXPECT_EQ(boundaryHash(templatesState()), boundaryHash(templatesState()));
  EXPECT_EQ(std::hash<AccountState>{}(accountState()), std::hash<AccountState>{}(accountState()));
}

}  // namespace
}  // namespace VelunorCore::contentScreenValues
