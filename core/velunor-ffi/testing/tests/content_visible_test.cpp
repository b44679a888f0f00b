// The content screens as visible text: each state's strings in their order,
// and the catalogue's entries around them (headings, the states' own lines,
// the account pane with its service banner and e-mail).

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "velunor/features/testing/account/account_lines.hpp"
#include "velunor/features/testing/home/home_lines.hpp"
#include "velunor/ffi/testing/screens/visible/catalogue.hpp"
#include "velunor/ffi/testing/screens/visible/content_strings.hpp"

namespace velunor::ffi::testing::screens::visible {
namespace {

namespace records = features::generated;
using protocol::copy::TextSegment;
using records::ScreenCatalogue;
using Lines = std::vector<std::string>;

template <typename Control>
Control titled(std::string id, std::string title) {
  Control made{};
  made.id = std::move(id);
  made.title = std::move(title);
  made.enabled = true;
  return made;
}

TEST(ContentStrings, HomeListsAKeyedLineAsOneText) {
  records::HomeState state{};
  state.heading = "Home";
  state.date = "Monday";
  state.chip = records::HomeChip{records::HomeChipTone::connected, "Online"};
  state.body = {records::HomeBody::firstWeek{
      "Your first week",
      {records::HomeFirstWeekLine::keyed{
          {TextSegment::text("Hold "), TextSegment::key("fn"), TextSegment::text(" to talk")}}}}};
  state.notice = "";
  state.controls = {titled<records::HomeControl>("home.retry", "Home")};
  state.announcement = "never listed";
  state.banner = records::HomeBanner{"never listed", "never listed", titled<records::HomeControl>("b", "never")};
  // A text shown twice is listed twice; the empty notice is still there
  // until the catalogue takes it out.
  EXPECT_EQ(home_strings(state), (Lines{"Home", "Monday", "Online", "Your first week", "Hold fn to talk", "", "Home"}));

  state.body = {
      records::HomeBody::figures{{{"12", "k", "words", "twelve thousand words"}, {"3", {}, "days", "three days"}}}};
  state.chip = std::nullopt;
  state.as_of = "as of now";
  state.refreshing = "Refreshing";
  EXPECT_EQ(home_strings(state),
            (Lines{"Home", "Monday", "twelve thousand words", "three days", "as of now", "", "Home", "Refreshing"}));
}

records::AccountState account_state() {
  records::AccountState state{};
  state.heading = "Account";
  state.subtitle = "";
  state.body = {records::AccountBody::account{
      {"10 of 20"},
      records::AccountWebsiteRow{"Website", "Manage it", titled<records::AccountControl>("account.web", "Open")}}};
  state.usage_retry = titled<records::AccountControl>("account.usage", "Try again");
  state.refreshing = "Refreshing";
  state.readiness_retry = titled<records::AccountControl>("account.ready", "never without its sentence");
  state.diagnostics_title = "Diagnostics";
  state.diagnostics = {{"version", "Version", "2.0"}};
  state.report = titled<records::AccountControl>("account.report", "Report");
  return state;
}

TEST(ContentStrings, AccountAndItsBanner) {
  EXPECT_EQ(account(account_state()), (Lines{"Account", "", "Try again", "Refreshing", "Website", "Manage it", "Open",
                                             "Diagnostics", "Version", "2.0", "Report"}));
  records::ServiceState service_state{};
  EXPECT_EQ(service(service_state).lines, Lines{});
  EXPECT_EQ(service(service_state).strings, Lines{});
  service_state.banner_sentence = "Slow today";
  service_state.banner_control = records::ServiceControl{"service.status", "Status", {}, {}};
  const auto text = service(service_state);
  // The banner's control is always written as offered.
  EXPECT_EQ(text.lines, Lines{"banner Slow today | [x] Status (service.status)"});
  EXPECT_EQ(text.strings, (Lines{"Slow today", "Status"}));
}

records::AccountCatalogueEntry account_entry(std::string id, std::optional<std::string> email, bool banner) {
  records::AccountCatalogueEntry entry{};
  entry.id = std::move(id);
  entry.state = account_state();
  if (banner) entry.service.banner_sentence = "Down for now";
  entry.service.email = std::move(email);
  return entry;
}

TEST(VisibleCatalogue, AccountEntriesWithTheBannerAndTheEmail) {
  const auto pane_lines = records::visible_lines(account_state());
  const Lines pane_strings{"Account", "Try again",   "Refreshing", "Website", "Manage it",
                           "Open",    "Diagnostics", "Version",    "2.0",     "Report"};
  const auto entries = catalogue({ScreenCatalogue::account{{account_entry("banner-outage", "me@example.com", true),
                                                            account_entry("banner-maintenance", "me@example.com", true),
                                                            account_entry("banner-slow", std::nullopt, false),
                                                            account_entry("signed-in", "", true)}}});
  ASSERT_EQ(entries.size(), 4u);

  EXPECT_EQ(entries[0].id, "banner-outage");
  EXPECT_EQ(entries[0].snapshot_lines, Lines{"banner Down for now"});
  EXPECT_EQ(entries[0].strings, (Lines{"me@example.com", "Down for now"}));
  EXPECT_EQ(entries[0].headings, Lines{});

  EXPECT_EQ(entries[1].strings, Lines{"Down for now"});
  EXPECT_EQ(entries[1].headings, Lines{});

  // Without a sentence a banner example shows nothing at all.
  EXPECT_EQ(entries[2].snapshot_lines, Lines{});
  EXPECT_EQ(entries[2].strings, Lines{});

  Lines lines{"banner Down for now"};
  lines.insert(lines.end(), pane_lines.begin(), pane_lines.end());
  EXPECT_EQ(entries[3].snapshot_lines, lines);
  // The present but empty e-mail comes first, after the empty texts went.
  Lines strings{"", "Down for now"};
  strings.insert(strings.end(), pane_strings.begin(), pane_strings.end());
  EXPECT_EQ(entries[3].strings, strings);
  EXPECT_EQ(entries[3].headings, Lines{"Account"});
  EXPECT_EQ(entries[3].shell_owned, Lines{});
}

TEST(VisibleCatalogue, EntriesKeepTheCataloguesOrderAndIds) {
  EXPECT_TRUE(catalogue({ScreenCatalogue::home{}}).empty());
  EXPECT_TRUE(catalogue({ScreenCatalogue::settings{}}).empty());

  records::HomeState first{};
  first.heading = "Home";
  first.body = {records::HomeBody::reading{"Reading"}};
  records::HomeState second = first;
  second.body = {records::HomeBody::message{""}};
  const auto entries = catalogue({ScreenCatalogue::home{{{"same", first}, {"same", second}, {"other", first}}}});
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].id, "same");
  EXPECT_EQ(entries[0].snapshot_lines, records::visible_lines(first));
  EXPECT_EQ(entries[0].strings, (Lines{"Home", "Reading"}));
  EXPECT_EQ(entries[0].headings, Lines{"Home"});
  EXPECT_EQ(entries[1].id, "same");
  EXPECT_EQ(entries[1].strings, Lines{"Home"});
  EXPECT_EQ(entries[2].id, "other");
  EXPECT_EQ(entries[2].strings, entries[0].strings);
}

records::DictionaryState dictionary_state() {
  records::DictionaryState state{};
  state.heading = "Dictionary";
  state.search_placeholder = "Search";
  state.add = titled<records::DictionaryControl>("dictionary.add", "Add");
  state.reading_label = "Reading";
  state.body = {records::DictionaryBody::rows{
      "Words", {records::DictionaryRow{"w1", "Velunor", {}, {}, "Edit Velunor", "Delete Velunor", false}}}};
  return state;
}

TEST(ContentStrings, DictionaryShowsTheSheetOverTheConfirmation) {
  auto state = dictionary_state();
  state.confirmation = records::DictionaryConfirmation{
      "Delete?", "Gone for good", {titled<records::DictionaryControl>("c.ok", "Delete")}};
  const Lines head{"Dictionary", "Search", "", "Add"};
  const Lines rows{"Words", "Velunor", "Edit Velunor", "Delete Velunor"};
  auto with = [](Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  EXPECT_EQ(dictionary(state), with(with(head, {"Delete?", "Gone for good", "Delete"}), rows));

  state.sheet = records::DictionarySheet{
      1, "Add a word", "Say it", "Word", "x", true, "Too long", {titled<records::DictionaryControl>("s.save", "Save")}};
  EXPECT_EQ(dictionary(state), with(with(head, {"Add a word", "Say it", "Word", "x", "Too long", "Save"}), rows));
}

TEST(ContentStrings, SnippetsShowTheEditorAndTheConfirmation) {
  records::SnippetsState state{};
  state.heading = "Snippets";
  state.intro = "Say less";
  state.search_placeholder = "Find";
  state.add = titled<records::SnippetsControl>("snippets.add", "New");
  state.reading_label = "Reading";
  state.body = {records::SnippetsBody::nothing{"None yet", "Add one"}};
  records::SnippetEditor editor{};
  editor.title = "New snippet";
  editor.trigger_label = "Say";
  editor.trigger_text = "sig";
  editor.trigger_note = "Short";
  editor.expansion_label = "Write";
  editor.expansion_text = "Best";
  editor.count = "4/4000";
  editor.controls = {titled<records::SnippetsControl>("e.save", "Save")};
  state.editor = editor;
  state.confirmation = records::SnippetsConfirmation{records::SnippetsConfirmationKind::discard,
                                                     "Discard?",
                                                     std::nullopt,
                                                     {titled<records::SnippetsControl>("c.discard", "Discard")}};
  state.placeholder = "Pick one";
  EXPECT_EQ(snippets(state),
            (Lines{"Snippets", "Say less", "Find", "", "New", "New snippet", "Say", "sig", "Short", "Write", "Best",
                   "4/4000", "Save", "Discard?", "Discard", "Pick one", "None yet", "Add one"}));
}

TEST(ContentStrings, RefreshingStatesListTheirReadingLabelLast) {
  auto dictionary_refreshing = dictionary_state();
  dictionary_refreshing.refreshing = true;
  EXPECT_EQ(dictionary(dictionary_refreshing).back(), "Reading");
  dictionary_refreshing.body = {records::DictionaryBody::reading{}};
  const auto reading_twice = dictionary(dictionary_refreshing);
  EXPECT_EQ(std::count(reading_twice.begin(), reading_twice.end(), "Reading"), 2);

  records::SnippetsState snippets_state{};
  snippets_state.reading_label = "Loading snippets";
  snippets_state.refreshing = true;
  snippets_state.body = {records::SnippetsBody::message{"Offline"}};
  EXPECT_EQ(snippets(snippets_state).back(), "Loading snippets");

  records::TemplatesState templates_state{};
  templates_state.reading_label = "Loading templates";
  templates_state.refreshing = true;
  templates_state.body = {records::TemplatesBody::message{"Offline"}};
  templates_state.notice = "Saved";
  // The notice and the controls follow the refresh label.
  EXPECT_EQ(templates(templates_state), (Lines{"", "", "Offline", "Loading templates", "Saved"}));
}

records::TemplatesControl labelled(std::string title, std::optional<std::string> label) {
  auto made = titled<records::TemplatesControl>("t." + title, title);
  made.label = std::move(label);
  return made;
}

TEST(ContentStrings, TemplatesControlsShowTheirLabelInsideAndTheirTitleOutside) {
  records::TemplatesState state{};
  state.heading = "Templates";
  state.subtitle = "Shapes";
  state.confirmation = records::TemplatesConfirmation{"Delete?", "Sure", {labelled("Delete", "Delete it")}};
  records::TemplatesList list{};
  list.make_heading = "Make";
  list.paste = labelled("Paste", "never: the paste control shows its title");
  list.mine = {{"m1", "Letter", "Formal", labelled("Edit", "Edit Letter"), labelled("Remove", std::nullopt)}};
  list.starters_heading = "Starters";
  list.starters = {{protocol::generated::StarterId::email, "Memo", "Short", labelled("Use", "Use Memo")}};
  list.rules = {{"Rule", "Always", labelled("Undo", std::nullopt)}};
  state.body = {records::TemplatesBody::list{list}};
  state.controls = {labelled("Help", "Get help")};
  EXPECT_EQ(templates(state), (Lines{"Templates", "Shapes", "Delete?", "Sure", "Delete it", "Make", "Paste", "Letter",
                                     "Formal", "Edit Letter", "Remove", "Starters", "Memo", "Short", "Use Memo", "Rule",
                                     "Always", "Undo", "Help"}));

  records::TemplateEditor editor{};
  editor.title = "Edit";
  editor.sentence = "Shape it";
  editor.noticed_heading = "Noticed";
  editor.traits = {
      {protocol::generated::TemplateTrait::shortParagraphs, "Short lines", true, labelled("Trait", std::nullopt)}};
  editor.headings_label = "Headings";
  editor.headings = {
      {0, "Dear", records::HeadingStatus::pending, labelled("Keep", "Keep Dear"), labelled("Drop", "Drop Dear")}};
  editor.lines_label = "Lines";
  editor.lines = {{0, "Regards", labelled("Remove", "Remove Regards")}};
  editor.suggestions = {{0, "Add a date", labelled("Accept", "never")}};
  editor.add_line_label = "Add a line";
  editor.add_line_placeholder = "Type";
  editor.apps_label = "Apps";
  editor.apps = {
      {"com.mail", "Mail", false, "Learned", labelled("Restore", std::nullopt), labelled("Remove", "Remove Mail")}};
  editor.add_app = labelled("Add app", "never");
  editor.name_label = "Name";
  editor.name = "Letter";
  editor.preview = records::TemplatePreview{"Preview", "As written", "text", {}, std::nullopt};
  editor.saved_note = "Saved";
  editor.save = labelled("Save", "never");
  editor.back = labelled("Back", "never");
  state.confirmation = std::nullopt;
  state.body = {records::TemplatesBody::editor{editor}};
  EXPECT_EQ(
      templates(state),
      (Lines{"Templates", "Shapes",     "Edit",    "Shape it", "Noticed",        "Short lines", "Headings",   "Dear",
             "Keep Dear", "Drop Dear",  "Lines",   "Regards",  "Remove Regards", "Add a date",  "Add a line", "Type",
             "Apps",      "Mail",       "Learned", "Restore",  "Remove Mail",    "Add app",     "Name",       "Letter",
             "Preview",   "As written", "Saved",   "Save",     "Back",           "Help"}));
}

TEST(ContentStrings, AReviewWithoutConsentLeavesOutTheDescription) {
  records::ProblemReportBody::review review{};
  review.description = "It broke";
  review.description_label = "What happened";
  review.rows = {{"r", "k", "Version", "2.0"}};
  review.not_included_heading = "Not included";
  review.not_included = {"Audio"};
  review.exact_data = "{}";
  records::ProblemReportState state{"never listed", std::nullopt, {review}, std::nullopt,
                                    std::nullopt,   std::nullopt, {},       std::nullopt};
  state.exact_data = titled<records::ProblemReportControl>("report.exact", "Show data");
  state.controls = {titled<records::ProblemReportControl>("report.send", "Send")};
  EXPECT_EQ(problem_report(state), (Lines{"Version", "2.0", "Not included", "Audio", "Show data", "{}", "Send"}));

  state.heading = "Report";
  state.consent = records::ProblemReportToggle{};
  state.consent->label = "Include it";
  state.consent->hint = "Helps";
  EXPECT_EQ(problem_report(state), (Lines{"Report", "What happened", "It broke", "Include it", "Helps", "Version",
                                          "2.0", "Not included", "Audio", "Show data", "{}", "Send"}));
}

}  // namespace
}  // namespace velunor::ffi::testing::screens::visible
