// The snippets pane's examples: what the snippets document adds to the
// dictionary's (its layout, its descriptions, its verbs), the scripted
// lookup by normalised trigger, and the kept document.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "catalogue_documents.hpp"
#include "support/library_samples.hpp"
#include "velunor/client/snippets/snippet_input.hpp"
#include "velunor/features/snippets/snippets_state.hpp"
#include "velunor/features/testing/fixture/catalogue_context.hpp"
#include "velunor/features/testing/plain_formatter.hpp"
#include "velunor/features/testing/snippets/snippets_fixture.hpp"
#include "velunor/features/testing/snippets/snippets_lines.hpp"

namespace velunor::features::snippets::fixture_test {

namespace samples = client::testing::library_samples;
using client::error::ClientError;
using client::snippets::SnippetInput;
using protocol::generated::Platform;
using Token = SnippetsFixture::Token;

std::string document(std::string_view cases) {
  return R"({"locale":"en-GB","goldens":{"cal":{"value":)" + samples::snippet(2, "my calendar", "https://cal.example") +
         R"(}},"snippets":{"addr":)" + samples::snippet(1, "my address", "12 Harbour Road") +
         R"(,"cal":{"golden":"cal"},"other":)" + samples::snippet(3, "My Address", "PO Box 7") + R"(,"same-other":)" +
         samples::snippet(4, "my address", "PO Box 7") +
         R"(},"lists":{"all":{"items":["addr","cal"],"total":2},"first":{"items":["cal"],"nextCursor":"bmV4dA",)"
         R"("total":2},"last":{"items":["addr"],"total":2},"addr-only":{"items":["addr"],"total":1},)"
         R"("other":{"items":["other"],"total":1},"same-other":{"items":["same-other"],"total":1}},)"
         R"("failures":{"duplicate":{"_tag":"Conflict","reason":"duplicateTrigger"}},"cases":[)" +
         std::string(cases) + "]}";
}

std::string one_case(std::string_view steps, std::string_view members = "") {
  return R"({"id":"case","state":"","status":"","steps":)" + std::string(steps) + std::string(members) + "}";
}

SnippetsFixture parsed(const std::string& text) {
  auto fixture = SnippetsFixture::parse(text);
  EXPECT_TRUE(fixture) << text;
  return fixture ? std::move(*fixture) : SnippetsFixture{};
}

TEST(SnippetsFixture, RefusesWhatTheSnippetsRulesRefuse) {
  const std::vector<std::tuple<std::string, std::string, bool>> cases{
      {"no layout", one_case("[]"), true},
      {"the split layout", one_case("[]", R"(,"layout":"split")"), true},
      {"the sheet layout", one_case("[]", R"(,"layout":"sheet")"), true},
      {"a layout with a capital letter", one_case("[]", R"(,"layout":"Sheet")"), false},
      {"a layout that is not a text", one_case("[]", R"(,"layout":true)"), false},
      {"an editor that is null", one_case("[]", R"(,"editor":null)"), false},
      {"a deletion that is null", one_case("[]", R"(,"deletion":null)"), false},
      {"a discard that is null", one_case("[]", R"(,"discard":null)"), false},
      {"the three descriptions as texts", one_case("[]", R"(,"editor":"e","deletion":"d","discard":"x")"), true},
      {"a negative page size", one_case("[]", R"(,"pageSize":-5)"), false},
      {"an edit naming a snippet", one_case(R"([{"do":"edit","snippet":"cal"}])"), true},
      {"an edit naming a member of lists", one_case(R"([{"do":"edit","snippet":"all"}])"), false},
      {"an edit naming its snippet as an entry", one_case(R"([{"do":"edit","entry":"cal"}])"), false},
      {"a verb of the dictionary", one_case(R"([{"do":"type","text":"x"}])"), false},
      {"a created token naming a snippet", one_case(R"([{"do":"save","answers":["created:other"]}])"), true},
      {"a created token naming a page", one_case(R"([{"do":"save","answers":["created:all"]}])"), false},
      {"a trailing space in a name", one_case(R"([{"do":"save","answers":["updated:cal "]}])"), false},
  };
  for (const auto& [name, text, accepted] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(SnippetsFixture::parse(document(text)).has_value(), accepted);
  }
}

TEST(SnippetsFixture, ReadsTheSnippetsVerbsAndTheLayout) {
  const auto fixture = parsed(document(
      one_case(R"([{"do":"typeTrigger"},{"do":"typeText","text":"a\nb"},{"do":"discard"},{"do":"keepEditing"},)"
               R"({"do":"close"},{"do":"delete","snippet":"cal"}])") +
      "," + one_case("[]", R"(,"layout":"sheet","editor":"e")")));
  using I = generated::SnippetsIntent;
  const auto& steps = fixture.cases.at(0).steps;
  ASSERT_EQ(steps.size(), 6u);
  EXPECT_EQ(steps[0].intent, I{I::triggerChanged{""}});
  EXPECT_EQ(steps[1].intent, I{I::expansionChanged{"a\nb"}});
  EXPECT_EQ(steps[2].intent, I{I::discard{}});
  EXPECT_EQ(steps[3].intent, I{I::keepEditing{}});
  EXPECT_EQ(steps[4].intent, I{I::close{}});
  EXPECT_EQ(steps[5].intent, I{I::delete_{samples::id(2)}});
  EXPECT_FALSE(fixture.cases[0].sheet);
  EXPECT_TRUE(fixture.cases[1].sheet);
  EXPECT_EQ(fixture.cases[1].editor, "e");
  EXPECT_EQ(fixture.tables.items.at(1).value.trigger().text(), "my calendar");
}

const Snippet& snippet_named(const SnippetsFixture& fixture, std::u16string_view name) {
  return fixture.tables.items[*fixture::find<Snippet>(fixture.tables.items, name)].value;
}

TEST(SnippetsScripted, ALookupComparesTheNormalisedTriggerThenBothTexts) {
  const auto fixture = parsed(document(""));
  using Kind = SnippetMatch::Kind;
  struct Case {
    std::string name;
    std::vector<std::u16string> tokens;
    std::string trigger;
    std::string expansion;
    std::optional<SnippetId> excluded;
    SnippetMatch match;
  };
  const auto& addr = snippet_named(fixture, u"addr");
  const std::vector<Case> cases{
      {"the same snippet", {u"list:all"}, "my address", "12 Harbour Road", std::nullopt, {Kind::Same, addr}},
      {"found on the second page",
       {u"list:first", u"list:last"},
       "my address",
       "12 Harbour Road",
       std::nullopt,
       {Kind::Same, addr}},
      {"the same trigger with another expansion",
       {u"list:same-other"},
       "my address",
       "12 Harbour Road",
       std::nullopt,
       {Kind::Differs, snippet_named(fixture, u"same-other")}},
      {"another spelling of the trigger",
       {u"list:other"},
       "my address",
       "PO Box 7",
       std::nullopt,
       {Kind::Differs, snippet_named(fixture, u"other")}},
      {"only the snippet being edited", {u"list:addr-only"}, "my address", "12 Harbour Road", addr.snippet_id(), {}},
      {"no snippet with that trigger", {u"list:all"}, "our bank", "IBAN", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SnippetsFixture::Scripted source(fixture.tables);
    std::vector<Token> queued;
    for (const auto& text : c.tokens) queued.push_back(fixture.tables.token(text).value());
    source.append(queued);
    const auto checked = SnippetInput::check(c.trigger, c.expansion).value();
    EXPECT_EQ(fixture::polled(source.lookup(checked, c.excluded)).value(), c.match);
    EXPECT_TRUE(source.left().empty());
  }
}

// The model after the only case of a document with these steps.
SnippetsModel driven(std::string_view steps, std::string_view members = "") {
  const auto fixture = parsed(document(one_case(steps, members)));
  return fixture.drive(fixture.cases.at(0), false);
}

TEST(SnippetsFixture, DrivesTheRealModelAsTheDictionaryDoes) {
  {
    SCOPED_TRACE("two pages give one listing with the first page's total");
    const auto model = driven(R"([{"do":"appear","answers":["list:first","list:last"]}])");
    ASSERT_TRUE(model.shown.list);
    EXPECT_EQ(model.shown.list->snippets, (std::vector<Snippet>{snippet_named(parsed(document("")), u"cal"),
                                                                snippet_named(parsed(document("")), u"addr")}));
    EXPECT_EQ(model.shown.list->total, 2);
  }
  {
    SCOPED_TRACE("a duplicate trigger is looked up: another expansion is a duplicate");
    const auto model =
        driven(R"([{"do":"appear","answers":["list:all"]},{"do":"add"},{"do":"typeTrigger","text":"MY ADDRESS"},)"
               R"({"do":"typeText","text":"Elsewhere"},{"do":"save","answers":["failure:duplicate","list:all"]}])");
    ASSERT_TRUE(model.form);
    EXPECT_EQ(model.form->phase, (SnippetPhase{SnippetPhase::Duplicate{"my address"}}));
  }
  {
    SCOPED_TRACE("a create of unknown outcome found the same on the server is taken");
    const auto model =
        driven(R"([{"do":"appear","answers":["list:all"]},{"do":"add"},{"do":"typeTrigger","text":"my address"},)"
               R"({"do":"typeText","text":"12 Harbour Road"},{"do":"save","answers":["transport:unavailable",)"
               R"("list:all","hold"]}])");
    EXPECT_EQ(model.added, samples::id(1));
  }
  {
    SCOPED_TRACE("without a source no token is used");
    const auto model = driven(R"([{"do":"appear","answers":["list:all"]}])", R"(,"available":false)");
    EXPECT_FALSE(model.shown.list);
    EXPECT_EQ(model.shown.status, ServiceStatus::unsupportedBuild);
  }
  {
    SCOPED_TRACE("the layout sets the model's sheet");
    EXPECT_FALSE(driven("[]").sheet);
    EXPECT_TRUE(driven("[]", R"(,"layout":"sheet")").sheet);
    EXPECT_EQ(driven("[]").limit, 100u);
  }
}

TEST(SnippetsFixture, TheStateFollowsTheCasesLayoutNotThePlatform) {
  // The split view offers a placeholder beside the list; the sheet has none.
  const std::string steps = R"([{"do":"appear","answers":["list:all"]}])";
  const auto fixture = parsed(document(one_case(steps) + "," + one_case(steps, R"(,"layout":"split")") + "," +
                                       one_case(steps, R"(,"layout":"sheet")")));
  testing::PlainFormatter formatter;
  const auto desktop = fixture.catalogue(formatter, fixture::catalogue_context(Platform::macos, std::nullopt));
  const auto phone = fixture.catalogue(formatter, fixture::catalogue_context(Platform::ios, std::nullopt));
  EXPECT_EQ(desktop, phone);
  ASSERT_EQ(desktop.size(), 3u);
  EXPECT_EQ(desktop[0].second, desktop[1].second);
  EXPECT_TRUE(desktop[0].second.placeholder);
  EXPECT_FALSE(desktop[2].second.placeholder);
  EXPECT_EQ(desktop[2].second, state::on(fixture.drive(fixture.cases[2], false), formatter, true));
}

TEST(SnippetsFixture, TheKeptDocumentGivesEqualCataloguesOnEveryRunAndThread) {
  const auto text = testing::catalogue_documents::read("snippets.json");
  const auto fixture = parsed(text);
  ASSERT_FALSE(fixture.cases.empty());
  testing::PlainFormatter formatter;
  const auto context = fixture::catalogue_context(Platform::macos, std::nullopt);
  const auto serial = fixture.catalogue(formatter, context);
  ASSERT_EQ(serial.size(), fixture.cases.size());
  EXPECT_EQ(serial, parsed(text).catalogue(formatter, context));
  const std::map<std::string, std::string> shows{
      {"reading", R"(spinner "Reading your snippets")"},
      {"list", "placeholder Choose a snippet, or make a new one."},
      {"empty", "none No snippets yet"},
      {"new-editor", R"(editor.field Velunor writes this = "IBAN IE29 AIBK 9311 5212 3456 78\u{000A}BIC AIBKIE2D")"},
      {"duplicate-trigger", "editor.notice You already have a snippet for \u201cmy address\u201d"},
      {"unresolved", "editor.[x] Try again (snippets.checkAgain)"},
      {"discard-question", "dialog Discard your changes?"},
      {"deleting", "dialog.[ ] Delete (busy) (snippets.confirm.delete)"},
  };
  testing::catalogue_documents::expect_forms(serial, fixture.cases, shows);
  // The new snippet is added to the list and marked.
  const auto saved = std::ranges::find(serial, std::string("new-saved"), [](const auto& entry) { return entry.first; });
  ASSERT_NE(saved, serial.end());
  EXPECT_EQ(saved->second.added, "00000000-0000-4000-8000-000000000005");
  const auto results = testing::catalogue_documents::on_threads(2, [&text] {
    testing::PlainFormatter own;
    auto again = SnippetsFixture::parse(text);
    return again ? again->catalogue(own, fixture::catalogue_context(Platform::macos, std::nullopt))
                 : std::vector<std::pair<std::string, generated::SnippetsState>>{};
  });
  for (const auto& result : results) EXPECT_EQ(result, serial);
}

}  // namespace velunor::features::snippets::fixture_test
