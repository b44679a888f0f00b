// The dictionary pane's examples: the document's tables and cases, the
// scripted server with the client's retry policy on a virtual clock, the
// driving of the real model, and the kept document.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "catalogue_documents.hpp"
#include "support/library_samples.hpp"
#include "velunor/client/dictionary/dictionary_phrase_input.hpp"
#include "velunor/features/dictionary/dictionary_state.hpp"
#include "velunor/features/testing/dictionary/dictionary_fixture.hpp"
#include "velunor/features/testing/dictionary/dictionary_lines.hpp"
#include "velunor/features/testing/fixture/catalogue_context.hpp"
#include "velunor/features/testing/plain_formatter.hpp"

namespace velunor::features::dictionary::fixture_test {

namespace samples = client::testing::library_samples;
using client::dictionary::DictionaryPhraseInput;
using client::error::ClientError;
using client::operations::ControlOperation;
using protocol::generated::Platform;
using Token = DictionaryFixture::Token;

const ClientError kUnreachable = ClientError::transport(client::error::TransportFailure::unavailable);
const ClientError kViolation = ClientError::protocol_violation();

struct Parts {
  std::string goldens = R"({"kim":{"value":)" + samples::entry(2, "Kim") + R"(},"page":{"value":)" +
                        samples::page({samples::entry(1, "Dr Lee"), samples::entry(2, "Kim")}, std::nullopt, 2) +
                        R"(},"bare":{"other":1}})";
  std::string entries = R"("lee":)" + samples::entry(1, "Dr Lee") + R"(,"kim":{"golden":"kim"},"ana":{"value":)" +
                        samples::entry(3, "Ana") + "}";
  std::string lists = R"("all":{"items":["lee","kim"],"total":2},"first":{"items":["lee"],"nextCursor":"bmV4dA",)"
                      R"("total":3},"last":{"items":["ana"],"total":9},"empty":{"items":[],"total":0},)"
                      R"("byref":{"golden":"page"})";
  std::string failures = R"("duplicate":{"_tag":"Conflict","reason":"duplicatePhrase"},)"
                         R"("slow":{"_tag":"RateLimited","retryAfterMs":29800},)"
                         R"("expired":{"value":{"_tag":"Unauthenticated","reason":"expiredCredentials"}})";
  std::string cases;
  std::string extra;

  std::string text() const {
    return R"({"locale":"en-GB","goldens":)" + goldens + R"(,"entries":{)" + entries + R"(},"lists":{)" + lists +
           R"(},"failures":{)" + failures + R"(},"cases":[)" + cases + "]" + extra + "}";
  }
};

// A case with the given steps and further members.
std::string one_case(std::string_view steps, std::string_view members = "") {
  return R"({"id":"case","state":"","status":"","steps":)" + std::string(steps) + std::string(members) + "}";
}

std::string with_cases(std::string cases) {
  Parts parts;
  parts.cases = std::move(cases);
  return parts.text();
}

DictionaryFixture parsed(const std::string& text) {
  auto fixture = DictionaryFixture::parse(text);
  EXPECT_TRUE(fixture) << text;
  return fixture ? std::move(*fixture) : DictionaryFixture{};
}

TEST(DictionaryFixture, RefusesADocumentThatBreaksARule) {
  struct Case {
    std::string name;
    std::string text;
    bool accepted;
  };
  auto varied = [](auto change) {
    Parts parts;
    parts.cases = one_case("[]");
    change(parts);
    return parts.text();
  };
  const std::string step_case = R"([{"do":"appear","answers":[%]}])";
  auto answering = [&](std::string_view token) {
    std::string steps = step_case;
    steps.replace(steps.find('%'), 1, token);
    return with_cases(one_case(steps));
  };
  const std::vector<Case> cases{
      {"the document as written", with_cases(one_case("[]")), true},
      {"no cases at all", with_cases(""), true},
      {"a member nobody reads", varied([](Parts& p) { p.extra = R"(,"comment":[1,2])"; }), true},
      {"no goldens and no reference", varied([](Parts& p) {
         p.goldens = "{}";
         p.entries = R"("lee":)" + samples::entry(1, "Dr Lee") + "," + R"("kim":)" + samples::entry(2, "Kim") +
                     R"(,"ana":)" + samples::entry(3, "Ana");
         p.lists = R"("all":{"items":["lee","kim"],"total":2})";
       }),
       true},
      {"a reference to a missing golden", varied([](Parts& p) { p.entries += R"(,"x":{"golden":"nobody"})"; }), false},
      {"a reference to a golden without value", varied([](Parts& p) { p.entries += R"(,"x":{"golden":"bare"})"; }),
       false},
      {"a reference that is not a text", varied([](Parts& p) { p.entries += R"(,"x":{"golden":1})"; }), false},
      {"a reference into goldens that are not an object", varied([](Parts& p) { p.goldens = R"([{"value":1}])"; }),
       false},
      {"an entry that does not decode", varied([](Parts& p) { p.entries += R"(,"x":{"phrase":"X"})"; }), false},
      {"an invalid next cursor",
       varied([](Parts& p) { p.lists += R"(,"x":{"items":[],"nextCursor":"a=","total":0})"; }), false},
      {"a next cursor that is not a text",
       varied([](Parts& p) { p.lists += R"(,"x":{"items":[],"nextCursor":7,"total":0})"; }), false},
      {"a total written as a fraction", varied([](Parts& p) { p.lists += R"(,"x":{"items":[],"total":2.0})"; }), false},
      {"a total written as a text", varied([](Parts& p) { p.lists += R"(,"x":{"items":[],"total":"0"})"; }), false},
      {"a page whose total counts fewer than its items",
       varied([](Parts& p) { p.lists += R"(,"x":{"items":["lee","kim"],"total":1})"; }), false},
      {"a negative total", varied([](Parts& p) { p.lists += R"(,"x":{"items":[],"total":-1})"; }), false},
      {"a page item naming no entry", varied([](Parts& p) { p.lists += R"(,"x":{"items":["nobody"],"total":1})"; }),
       false},
      {"a page item that is not a text", varied([](Parts& p) { p.lists += R"(,"x":{"items":[1],"total":1})"; }), false},
      {"a page by reference that does not decode", varied([](Parts& p) { p.lists += R"(,"x":{"golden":"kim"})"; }),
       false},
      {"a failure that does not decode", varied([](Parts& p) { p.failures += R"(,"x":{"_tag":"Nope"})"; }), false},
      {"a step naming a missing entry", with_cases(one_case(R"([{"do":"edit","entry":"nobody"}])")), false},
      {"a step naming a page instead of an entry", with_cases(one_case(R"([{"do":"delete","entry":"all"}])")), false},
      {"an edit without its entry", with_cases(one_case(R"([{"do":"edit"}])")), false},
      {"an edit naming its entry", with_cases(one_case(R"([{"do":"edit","entry":"kim"}])")), true},
      {"a verb outside the table", with_cases(one_case(R"([{"do":"Appear"}])")), false},
      {"a verb of the snippets", with_cases(one_case(R"([{"do":"typeTrigger"}])")), false},
      {"a text that is null", with_cases(one_case(R"([{"do":"search","text":null}])")), false},
      {"a text that is a number", with_cases(one_case(R"([{"do":"type","text":5}])")), false},
      {"answers that are not an array", with_cases(one_case(R"([{"do":"appear","answers":"hold"}])")), false},
      {"an answer that is not a text", answering("1"), false},
      {"steps that are not an array", with_cases(one_case("{}")), false},
      {"a sheet that is null", with_cases(one_case("[]", R"(,"sheet":null)")), false},
      {"a deletion that is null", with_cases(one_case("[]", R"(,"deletion":null)")), false},
      {"a sheet and a deletion as texts", with_cases(one_case("[]", R"(,"sheet":"s","deletion":"d")")), true},
      {"an available that is not a flag", with_cases(one_case("[]", R"(,"available":"no")")), false},
      {"a negative page size", with_cases(one_case("[]", R"(,"pageSize":-1)")), false},
      {"a page size of zero", with_cases(one_case("[]", R"(,"pageSize":0)")), true},
      {"a page size written as a fraction", with_cases(one_case("[]", R"(,"pageSize":5.0)")), false},
      {"a case without an id", with_cases(R"({"state":"","status":"","steps":[]})"), false},
      {"a case without a status", with_cases(R"({"id":"","state":"","steps":[]})"), false},
      {"every token of the vocabulary",
       answering(R"("hold","transport:unavailable","deleted","malformed","list:all","created:kim","updated:ana",)"
                 R"("failure:slow")"),
       true},
      {"a token with a capital letter", answering(R"("Hold")"), false},
      {"a token with a trailing space", answering(R"("list:all ")"), false},
      {"a name of another table", answering(R"("created:all")"), false},
      {"an empty name and no empty-named member", answering(R"("list:")"), false},
      {"a word outside the vocabulary", answering(R"("transport:timeout")"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DictionaryFixture::parse(c.text).has_value(), c.accepted) << c.text;
  }
  // Required members, one missing at a time.
  const std::string whole = with_cases(one_case("[]"));
  for (const std::string_view member : {"\"entries\"", "\"lists\"", "\"failures\"", "\"locale\"", "\"cases\""}) {
    SCOPED_TRACE(member);
    std::string text = whole;
    text.replace(text.find(member), member.size(), "\"unread\"");
    EXPECT_FALSE(DictionaryFixture::parse(text));
  }
  // An empty name is a name like any other when a table has it.
  Parts parts;
  parts.failures += R"(,"":{"_tag":"Conflict","reason":"duplicatePhrase"})";
  parts.cases = one_case(R"([{"do":"appear","answers":["failure:"]}])");
  const auto fixture = parsed(parts.text());
  ASSERT_EQ(fixture.cases.size(), 1u);
  EXPECT_EQ(fixture.cases[0].steps[0].answers, (std::vector<Token>{{Token::Failure{u""}}}));
}

TEST(DictionaryFixture, ReadsTablesStepsAndTheCaseDefaults) {
  const auto fixture = parsed(
      with_cases(one_case(R"([{"do":"appear"},{"do":"search"},{"do":"type","text":"Ana"},{"do":"edit","entry":"kim",)"
                          R"("answers":["list:all","created:kim","updated:kim","failure:slow"]}])") +
                 "," + one_case("[]", R"(,"available":false,"pageSize":7,"sheet":"s")")));
  EXPECT_EQ(fixture.tables.locale, "en-GB");
  ASSERT_EQ(fixture.tables.items.size(), 3u);
  EXPECT_EQ(fixture.tables.items[1].name, u"kim");
  EXPECT_EQ(fixture.tables.items[1].value.phrase().text(), "Kim");
  // A page built from entry names equals the same page given by reference.
  const auto all = fixture::find<protocol::generated::DictionaryListResponse>(fixture.tables.lists, u"all");
  const auto byref = fixture::find<protocol::generated::DictionaryListResponse>(fixture.tables.lists, u"byref");
  ASSERT_TRUE(all && byref);
  EXPECT_EQ(fixture.tables.lists[*all].value, fixture.tables.lists[*byref].value);

  ASSERT_EQ(fixture.cases.size(), 2u);
  const auto& steps = fixture.cases[0].steps;
  ASSERT_EQ(steps.size(), 4u);
  using I = generated::DictionaryIntent;
  EXPECT_EQ(steps[0].intent, I{I::appeared{}});
  EXPECT_EQ(steps[1].intent, I{I::searchChanged{""}});
  EXPECT_EQ(steps[2].intent, I{I::editorTextChanged{"Ana"}});
  EXPECT_EQ(steps[3].intent, I{I::edit{samples::id(2)}});
  EXPECT_EQ(steps[3].answers,
            (std::vector<Token>{
                {Token::List{u"all"}}, {Token::Created{u"kim"}}, {Token::Updated{u"kim"}}, {Token::Failure{u"slow"}}}));
  EXPECT_TRUE(fixture.cases[0].available);
  EXPECT_EQ(fixture.cases[0].limit(), 100u);
  EXPECT_FALSE(fixture.cases[1].available);
  EXPECT_EQ(fixture.cases[1].limit(), 7u);
  EXPECT_EQ(fixture.cases[1].sheet, "s");
  EXPECT_EQ(fixture.cases[1].deletion, std::nullopt);
}

// The script of the document's tables, with `tokens` queued.
struct Server {
  DictionaryFixture fixture = parsed(with_cases(""));
  DictionaryFixture::Scripted source{fixture.tables};

  explicit Server(const std::vector<std::u16string>& tokens) {
    std::vector<Token> queued;
    for (const auto& text : tokens) {
      auto token = fixture.tables.token(text);
      EXPECT_TRUE(token);
      if (token) queued.push_back(*token);
    }
    source.append(queued);
  }
  std::vector<Token> left() const { return source.left(); }
};

std::vector<Token> tokens_of(const std::vector<std::u16string>& texts) { return Server(texts).left(); }

const protocol::generated::DictionaryEntry& entry_named(const DictionaryFixture& fixture, std::u16string_view name) {
  return fixture.tables.items[*fixture::find<protocol::generated::DictionaryEntry>(fixture.tables.items, name)].value;
}

TEST(DictionaryScripted, AnswersEachAttemptWithOneTokenUnderTheRetryPolicy) {
  struct Case {
    std::string name;
    std::vector<std::u16string> tokens;
    // None: the listing stays pending. Otherwise the error, or the names of
    // the entries gathered and the total.
    std::optional<std::expected<std::pair<std::vector<std::u16string>, std::int64_t>, ClientError>> listed;
    std::vector<std::u16string> left;
  };
  using Listed = std::pair<std::vector<std::u16string>, std::int64_t>;
  const auto failed = [](ClientError error) {
    return std::optional<std::expected<Listed, ClientError>>(std::unexpected(std::move(error)));
  };
  const auto gave = [](Listed listed) { return std::optional<std::expected<Listed, ClientError>>(std::move(listed)); };
  const Server names({});
  const ClientError slow = ClientError::api(names.fixture.tables.failures[1].value);
  const ClientError expired = ClientError::api(names.fixture.tables.failures[2].value);
  const std::vector<Case> cases{
      {"an empty queue: three attempts, then the transport failure", {}, failed(kUnreachable), {}},
      {"three transport failures use three tokens",
       {u"transport:unavailable", u"transport:unavailable", u"transport:unavailable", u"list:all"},
       failed(kUnreachable),
       {u"list:all"}},
      {"two transport failures, then the page",
       {u"transport:unavailable", u"transport:unavailable", u"list:all", u"list:last"},
       gave({{u"lee", u"kim"}, 2}),
       {u"list:last"}},
      {"two pages make one listing with the first total",
       {u"list:first", u"list:last"},
       gave({{u"lee", u"ana"}, 3}),
       {}},
      {"malformed fails at once", {u"malformed", u"list:all"}, failed(kViolation), {u"list:all"}},
      {"a body of the wrong kind fails at once", {u"deleted", u"list:all"}, failed(kViolation), {u"list:all"}},
      {"an entry where a page belongs", {u"created:kim", u"list:all"}, failed(kViolation), {u"list:all"}},
      {"a second page of the wrong kind",
       {u"list:first", u"updated:kim", u"list:all"},
       failed(kViolation),
       {u"list:all"}},
      {"a refreshed token does not count as an attempt",
       {u"transport:unavailable", u"failure:expired", u"transport:unavailable", u"list:all"},
       gave({{u"lee", u"kim"}, 2}),
       {}},
      {"the token is refreshed once only",
       {u"failure:expired", u"failure:expired", u"list:all"},
       failed(expired),
       {u"list:all"}},
      {"a server-advised delay within the budget", {u"failure:slow", u"list:all"}, gave({{u"lee", u"kim"}, 2}), {}},
      {"the full back-off and an advised delay past the budget",
       {u"transport:unavailable", u"failure:slow", u"list:all"},
       failed(slow),
       {u"list:all"}},
      {"hold: never answered, and the rest stays queued", {u"hold", u"list:all"}, std::nullopt, {u"list:all"}},
      {"hold on the second page", {u"list:first", u"hold", u"list:last"}, std::nullopt, {u"list:last"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same tokens give the same answer on every run.
    for (int run = 0; run < 20; ++run) {
      Server server(c.tokens);
      const auto result = fixture::polled(server.source.listing(std::nullopt, 100));
      ASSERT_EQ(result.has_value(), c.listed.has_value());
      if (result) {
        ASSERT_EQ(result->has_value(), c.listed->has_value());
        if (*result) {
          std::vector<protocol::generated::DictionaryEntry> expected;
          for (const auto& name : (*c.listed)->first) expected.push_back(entry_named(server.fixture, name));
          EXPECT_EQ(**result, (DictionaryListing{expected, (*c.listed)->second}));
        } else {
          EXPECT_EQ(result->error(), c.listed->error());
        }
      }
      EXPECT_EQ(server.left(), tokens_of(c.left));
    }
  }
}

TEST(DictionaryScripted, WritesTakeTheBodyTheirOperationExpects) {
  const Server names({});
  const auto& kim = entry_named(names.fixture, u"kim");
  const ClientError duplicate = ClientError::api(names.fixture.tables.failures[0].value);
  const ClientError unknown_create = ClientError::indeterminate(ControlOperation::createDictionaryEntry);
  struct Case {
    std::string name;
    std::vector<std::u16string> tokens;
    std::function<void(const DictionaryFixture::Scripted&)> check;
    std::vector<std::u16string> left;
  };
  const auto created = [](const DictionaryFixture::Scripted& source) {
    return fixture::polled(source.create("Kim")).value();
  };
  const auto removed = [&](const DictionaryFixture::Scripted& source) {
    return fixture::polled(source.remove(kim)).value();
  };
  const std::vector<Case> cases{
      {"a create met by the service unreachable is unknown, naming the operation",
       {u"transport:unavailable", u"created:kim", u"list:all"},
       [&](const auto& s) { EXPECT_EQ(created(s), std::unexpected(unknown_create)); },
       {u"created:kim", u"list:all"}},
      {"a create with nothing queued is unknown too",
       {},
       [&](const auto& s) { EXPECT_EQ(created(s), std::unexpected(unknown_create)); },
       {}},
      {"created answers a create", {u"created:kim"}, [&](const auto& s) { EXPECT_EQ(created(s), kim); }, {}},
      {"updated answers a create alike", {u"updated:kim"}, [&](const auto& s) { EXPECT_EQ(created(s), kim); }, {}},
      {"created answers a rename alike",
       {u"created:kim"},
       [&](const auto& s) { EXPECT_EQ(fixture::polled(s.rename(kim, "KIM")).value(), kim); },
       {}},
      {"deleted given to a create",
       {u"deleted"},
       [&](const auto& s) { EXPECT_EQ(created(s), std::unexpected(kViolation)); },
       {}},
      {"a server refusal is not retried",
       {u"failure:duplicate", u"created:kim"},
       [&](const auto& s) { EXPECT_EQ(created(s), std::unexpected(duplicate)); },
       {u"created:kim"}},
      {"deleted answers a delete", {u"deleted"}, [&](const auto& s) { EXPECT_TRUE(removed(s)); }, {}},
      {"created given to a delete",
       {u"created:kim", u"deleted"},
       [&](const auto& s) { EXPECT_EQ(removed(s), std::unexpected(kViolation)); },
       {u"deleted"}},
      {"a count reads one page's total",
       {u"list:first", u"list:last"},
       [&](const auto& s) { EXPECT_EQ(fixture::polled(s.count()).value(), 3); },
       {u"list:last"}},
      {"a count given an entry",
       {u"created:kim"},
       [&](const auto& s) { EXPECT_EQ(fixture::polled(s.count()).value(), std::unexpected(kViolation)); },
       {}},
      {"a held delete",
       {u"hold", u"deleted"},
       [&](const auto& s) { EXPECT_FALSE(fixture::polled(s.remove(kim))); },
       {u"deleted"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Server server(c.tokens);
    c.check(server.source);
    EXPECT_EQ(server.left(), tokens_of(c.left));
  }
}

TEST(DictionaryScripted, ALookupWalksTheWholeListingAndSkipsTheEntryBeingEdited) {
  const Server names({});
  const auto& lee = entry_named(names.fixture, u"lee");
  const auto phrase = [](std::string_view text) { return DictionaryPhraseInput::phrase(text).value(); };
  using Kind = client::dictionary::DictionaryMatch::Kind;
  struct Case {
    std::string name;
    std::vector<std::u16string> tokens;
    std::string phrase;
    std::optional<EntryId> excluded;
    client::dictionary::DictionaryMatch match;
  };
  const std::vector<Case> cases{
      {"the same spelling", {u"list:all"}, "Dr Lee", std::nullopt, {Kind::Same, lee}},
      {"another spelling of the same form", {u"list:all"}, "DR  LEE", std::nullopt, {Kind::Differs, lee}},
      {"found on the second page",
       {u"list:first", u"list:last"},
       "ana",
       std::nullopt,
       {Kind::Differs, entry_named(names.fixture, u"ana")}},
      {"only the entry being edited", {u"list:all"}, "Dr Lee", lee.entry_id(), {}},
      {"nothing with that form", {u"list:all"}, "Saoirse", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Server server(c.tokens);
    EXPECT_EQ(fixture::polled(server.source.lookup(phrase(c.phrase), c.excluded)).value(), c.match);
  }
  Server held({u"list:first", u"hold"});
  EXPECT_FALSE(fixture::polled(held.source.lookup(phrase("ana"), std::nullopt)));
  Server failing({u"malformed"});
  EXPECT_EQ(fixture::polled(failing.source.lookup(phrase("ana"), std::nullopt)).value(), std::unexpected(kViolation));
}

// The model after the only case of a document with these steps.
DictionaryModel driven(std::string_view steps, std::string_view members = "") {
  const auto fixture = parsed(with_cases(one_case(steps, members)));
  return fixture.drive(fixture.cases.at(0), false);
}

std::vector<std::string> phrases(const DictionaryModel& model) {
  std::vector<std::string> out;
  if (model.shown.list) {
    for (const auto& entry : model.shown.list->entries) out.push_back(entry.phrase().text());
  }
  return out;
}

TEST(DictionaryFixture, DrivesTheRealModelStepByStep) {
  {
    SCOPED_TRACE("two pages give one listing with the first page's total");
    const auto model = driven(R"([{"do":"appear","answers":["list:first","list:last"]}])");
    EXPECT_EQ(phrases(model), (std::vector<std::string>{"Dr Lee", "Ana"}));
    EXPECT_EQ(model.shown.list->total, 3);
    EXPECT_EQ(model.count, 3);
    EXPECT_FALSE(model.in_flight);
  }
  {
    SCOPED_TRACE("hold leaves the listing pending");
    const auto model = driven(R"([{"do":"appear","answers":["hold","list:all"]}])");
    EXPECT_TRUE(model.in_flight);
    EXPECT_FALSE(model.shown.list);
    EXPECT_EQ(model.shown.status, ServiceStatus::checking);
  }
  {
    SCOPED_TRACE("the held listing does not take the next step's tokens");
    const auto model =
        driven(R"([{"do":"appear","answers":["hold"]},{"do":"search","text":"k","answers":["list:all"]}])");
    EXPECT_EQ(phrases(model), (std::vector<std::string>{"Dr Lee", "Kim"}));
    EXPECT_EQ(model.shown.list->query, "k");
  }
  {
    SCOPED_TRACE("tokens left over answer the next step's requests");
    const auto model = driven(R"([{"do":"appear","answers":["list:empty","list:all"]},{"do":"search","text":"k"}])");
    EXPECT_EQ(phrases(model), (std::vector<std::string>{"Dr Lee", "Kim"}));
  }
  {
    SCOPED_TRACE("an empty queue: the listing fails as unreachable");
    const auto model = driven(R"([{"do":"appear"}])");
    EXPECT_FALSE(model.shown.list);
    EXPECT_EQ(model.shown.status, ServiceStatus::unreachable);
  }
  {
    SCOPED_TRACE("an advised delay that the full back-off puts past the budget, on every run");
    const auto fixture = parsed(
        with_cases(one_case(R"([{"do":"appear","answers":["transport:unavailable","failure:slow","list:all"]}])")));
    testing::PlainFormatter formatter;
    const auto context = fixture::catalogue_context(Platform::macos, std::nullopt);
    const auto first = fixture.catalogue(formatter, context);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].second.body,
              (generated::DictionaryBody{generated::DictionaryBody::message{
                  *state::sentence(ServiceStatus::of(ClientError::api(fixture.tables.failures[1].value)), false)}}));
    for (int run = 0; run < 20; ++run) EXPECT_EQ(fixture.catalogue(formatter, context), first);
  }
  {
    SCOPED_TRACE("without a source no token is used");
    const auto model = driven(R"([{"do":"appear","answers":["list:all"]}])", R"(,"available":false)");
    EXPECT_FALSE(model.connected);
    EXPECT_FALSE(model.shown.list);
    EXPECT_EQ(model.shown.status, ServiceStatus::unsupportedBuild);
  }
  {
    SCOPED_TRACE("page sizes");
    EXPECT_EQ(driven("[]").limit, 100u);
    EXPECT_EQ(driven("[]", R"(,"pageSize":7)").limit, 7u);
    EXPECT_EQ(driven("[]", R"(,"pageSize":0)").limit, 0u);
  }
  {
    SCOPED_TRACE("a duplicate is looked up before the sheet says so");
    const auto model = driven(R"([{"do":"appear","answers":["list:all"]},{"do":"add"},{"do":"type","text":"DR LEE"},)"
                              R"({"do":"save","answers":["failure:duplicate","list:all"]}])");
    ASSERT_TRUE(model.editor);
    EXPECT_EQ(model.editor->phase, (DictionaryEditorPhase{DictionaryEditorPhase::Duplicate{"Dr Lee"}}));
  }
  {
    SCOPED_TRACE("a create of unknown outcome is found by a lookup and taken");
    const auto model = driven(R"([{"do":"appear","answers":["list:all"]},{"do":"add"},{"do":"type","text":"Ana"},)"
                              R"({"do":"save","answers":["transport:unavailable","list:last","hold"]}])");
    EXPECT_FALSE(model.editor);
    EXPECT_EQ(phrases(model), (std::vector<std::string>{"Dr Lee", "Kim", "Ana"}));
    EXPECT_EQ(model.added, samples::id(3));
    // The refresh after the add is the held read.
    EXPECT_TRUE(model.in_flight);
  }
  {
    SCOPED_TRACE("a delete");
    const auto model = driven(R"([{"do":"appear","answers":["list:all"]},{"do":"delete","entry":"kim"},)"
                              R"({"do":"confirmDelete","answers":["deleted","hold"]}])");
    EXPECT_FALSE(model.deletion);
    EXPECT_EQ(phrases(model), (std::vector<std::string>{"Dr Lee"}));
  }
}

TEST(DictionaryFixture, CreatedAndUpdatedAnswerAlike) {
  const std::string steps = R"([{"do":"appear","answers":["list:all"]},{"do":"add"},{"do":"type","text":"Ana"},)"
                            R"({"do":"save","answers":["%:ana","hold"]}])";
  auto with = [&](std::string_view word) {
    std::string text = steps;
    text.replace(text.find('%'), 1, word);
    return one_case(text);
  };
  const auto fixture = parsed(with_cases(with("created") + "," + with("updated")));
  testing::PlainFormatter formatter;
  const auto entries = fixture.catalogue(formatter, fixture::catalogue_context(Platform::macos, std::nullopt));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].second, entries[1].second);
  EXPECT_EQ(entries[0].second.added, samples::id(3));
}

TEST(DictionaryFixture, TheKeptDocumentGivesEqualCataloguesOnEveryRunAndThread) {
  const auto text = testing::catalogue_documents::read("dictionary.json");
  const auto fixture = parsed(text);
  ASSERT_FALSE(fixture.cases.empty());
  testing::PlainFormatter formatter;
  // Always the desktop form, whatever the platform.
  const auto serial = fixture.catalogue(formatter, fixture::catalogue_context(Platform::ios, std::nullopt));
  ASSERT_EQ(serial.size(), fixture.cases.size());
  EXPECT_EQ(serial, fixture.catalogue(formatter, fixture::catalogue_context(Platform::macos, std::nullopt)));
  const std::map<std::string, std::string> shows{
      {"reading", R"(spinner "Reading your dictionary")"},
      {"list", "row Saoirse | [x] Edit | [x] trash | \"Edit Saoirse\" \"Delete Saoirse\""},
      {"empty", "none No words yet"},
      {"unreachable", "message Velunor's service didn't answer"},
      {"add-duplicate", "sheet.notice \u201cDr Lee\u201d is already in your dictionary"},
      {"add-unresolved", "sheet.[x] Try again (dictionary.sheet.checkAgain)"},
      {"edit-removed", "sheet.notice This word was removed"},
      {"deleting", "row Kubernetes | [ ] Edit | (deleting) | \"Edit Kubernetes\" \"Delete Kubernetes\""},
      {"delete-failed", "[x] Try again (dictionary.deleteAgain)"},
  };
  testing::catalogue_documents::expect_forms(serial, fixture.cases, shows);
  const auto results = testing::catalogue_documents::on_threads(2, [&text] {
    testing::PlainFormatter own;
    auto again = DictionaryFixture::parse(text);
    return again ? again->catalogue(own, fixture::catalogue_context(Platform::macos, std::nullopt))
                 : std::vector<std::pair<std::string, generated::DictionaryState>>{};
  });
  for (const auto& result : results) EXPECT_EQ(result, serial);
  // A manage-account link reaches the model.
  const auto linked =
      fixture.catalogue(formatter, fixture::catalogue_context(Platform::macos, "https://velunor.example/account"));
  EXPECT_EQ(linked.size(), serial.size());
}

}  // namespace velunor::features::dictionary::fixture_test
