#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client_test_support.hpp"
#include "support/bootstrap_samples.hpp"
#include "support/control_fixture.hpp"
#include "support/library_samples.hpp"
#include "velunor/client/dictionary/dictionary_client.hpp"
#include "velunor/client/credentials/device_credentials.hpp"
#include "velunor/client/snippets/snippets_client.hpp"
#include "velunor/client/templates/templates_client.hpp"

namespace velunor::client {
namespace {

namespace generated = protocol::generated;
namespace samples = testing::library_samples;
using dictionary::DictionaryClient;
using dictionary::DictionaryMatch;
using dictionary::DictionarySearch;
using error::ClientError;
using protocol::runtime::NativeText;
using snippets::SnippetMatch;
using snippets::SnippetsClient;
using templates::SaveError;
using templates::TemplatesClient;
using testing::HttpReply;

const ClientError kInvalidInput = ClientError::local(error::LocalFailure::invalidInput);
const ClientError kViolation = ClientError::protocol_violation();

NativeText native(std::string_view text) { return NativeText::from_text(text); }
generated::DictionaryEntryId entry_id(int n) {
  return testing::decoded<generated::DictionaryEntryId>(samples::json_text(samples::id(n)));
}
generated::SnippetId snippet_id(int n) {
  return testing::decoded<generated::SnippetId>(samples::json_text(samples::id(n)));
}

// Answers every request in process with a page that names a next cursor,
// counting them: the longest budget without a TLS handshake per page.
class EndlessPages final : public http::HttpTransport {
 public:
  boost::asio::awaitable<http::SendResult> send(SignedRequest) const override {
    ++requests;
    co_return http::HttpResponse{200, samples::page({}, "more", 1000), {}};
  }
  mutable std::atomic<std::size_t> requests{0};
};

// The clients over a control client that reaches the scripted server, each
// holding the device's real credentials over the sealed key store.
class LibraryClients : public testing::ControlFixture {
 protected:
  template <class T>
  T finished(boost::asio::awaitable<T> call) {
    return testing::run(held(std::move(call))).value();
  }

  void push_page(const std::vector<std::string>& items, std::optional<std::string_view> cursor, int total) {
    server.push(HttpReply::with_status(200, samples::page(items, cursor, total)));
  }
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& request : requests()) out.push_back(request.method + " " + request.target);
    return out;
  }

  credentials::DeviceCredentials credentials{store, provider};
  DictionaryClient dictionary{client, credentials};
  SnippetsClient snippets{client, credentials};
  TemplatesClient templates{client, credentials};
};

TEST_F(LibraryClients, AListingWhoseFirstPageHasNoCursorIsOneRequest) {
  push_page({samples::entry(1, "Dr Lee"), samples::entry(2, "Velunor")}, std::nullopt, 2);
  const auto listing = finished(dictionary.listing_paged(DictionarySearch::all(), 50));
  ASSERT_TRUE(listing) << listing.error();
  ASSERT_EQ(listing->entries.size(), 2U);
  EXPECT_EQ(listing->entries[1].phrase().text(), "Velunor");
  EXPECT_EQ(listing->total_matches, 2);
  EXPECT_EQ(targets(), std::vector<std::string>{"GET /v1/dictionary?limit=50"});
}

TEST_F(LibraryClients, PagesFollowTheCursorAndKeepTheFirstTotal) {
  push_page({samples::entry(1, "Dr Lee")}, "c1", 3);
  push_page({samples::entry(2, "Dr Leeds")}, "c2", 5);
  push_page({samples::entry(3, "Dr Leese")}, std::nullopt, 9);
  const auto listing = finished(dictionary.listing_paged(DictionarySearch::with(native("dr lee")), 1));
  ASSERT_TRUE(listing) << listing.error();
  std::vector<std::string> phrases;
  for (const auto& entry : listing->entries) phrases.push_back(entry.phrase().text());
  EXPECT_EQ(phrases, (std::vector<std::string>{"Dr Lee", "Dr Leeds", "Dr Leese"}));
  EXPECT_EQ(listing->total_matches, 3);
  EXPECT_EQ(targets(), (std::vector<std::string>{
                           "GET /v1/dictionary?limit=1&q=dr%20lee",
                           "GET /v1/dictionary?cursor=c1&limit=1&q=dr%20lee",
                           "GET /v1/dictionary?cursor=c2&limit=1&q=dr%20lee",
                       }));

  // The snippets listing takes the same steps over its own operation.
  push_page({samples::snippet(1, "sign off", "Kind regards")}, "c1", 4);
  push_page({}, std::nullopt, 0);
  const auto all = finished(snippets.listing_paged(std::nullopt, 100));
  ASSERT_TRUE(all) << all.error();
  EXPECT_EQ(all->snippets.size(), 1U);
  EXPECT_EQ(all->total, 4);
  EXPECT_EQ(requests()[4].target, "/v1/snippets?cursor=c1&limit=100");
}

TEST_F(LibraryClients, AServerThatNeverStopsAnsweringWithACursorSpendsTheBudget) {
  struct Row {
    std::int64_t page_size;
    std::size_t requests;
    bool snippets;
  };
  for (const Row row : {Row{100, 7, false}, Row{50, 12, false}, Row{100, 7, true}}) {
    const auto before = requests().size();
    for (std::size_t i = 0; i < row.requests; ++i) push_page({}, "more", 1000);
    std::optional<ClientError> failure;
    if (row.snippets) {
      const auto listing = finished(snippets.listing_paged(std::nullopt, row.page_size));
      if (!listing) failure = listing.error();
    } else {
      const auto listing = finished(dictionary.listing_paged(DictionarySearch::all(), row.page_size));
      if (!listing) failure = listing.error();
    }
    EXPECT_EQ(failure, kViolation) << row.page_size;
    EXPECT_EQ(requests().size() - before, row.requests) << row.page_size;
  }

  const auto endless = std::make_shared<EndlessPages>();
  const DictionaryClient over_endless(client_over(endless));
  EXPECT_EQ(finished(over_endless.listing_paged(DictionarySearch::all(), 1)), std::unexpected(kViolation));
  EXPECT_EQ(endless->requests, 502U);
}

TEST_F(LibraryClients, QueriesTheWireTypeRefusesAreNeverSent) {
  const std::string sixty_five(65, 'a');
  EXPECT_EQ(finished(dictionary.listing_paged(DictionarySearch::all(), 0)), std::unexpected(kInvalidInput));
  EXPECT_EQ(finished(dictionary.listing_paged(DictionarySearch::all(), 101)), std::unexpected(kInvalidInput));
  EXPECT_EQ(finished(dictionary.listing_paged(DictionarySearch::with(native(sixty_five)), 10)),
            std::unexpected(kInvalidInput));
  EXPECT_EQ(finished(snippets.listing_paged(native(sixty_five), 10)), std::unexpected(kInvalidInput));
  EXPECT_EQ(finished(snippets.update_raw(snippet_id(1), std::nullopt, std::nullopt)), std::unexpected(kInvalidInput));
  EXPECT_EQ(finished(templates.read_example("")), std::unexpected(kInvalidInput));
  EXPECT_TRUE(requests().empty());
}

TEST_F(LibraryClients, CountAsksForOneItemAndAnswersTheTotal) {
  push_page({samples::entry(1, "Dr Lee")}, "c1", 40);
  EXPECT_EQ(finished(dictionary.count()), 40);
  push_page({}, std::nullopt, 6);
  EXPECT_EQ(finished(snippets.count()), 6);
  EXPECT_EQ(targets(), (std::vector<std::string>{"GET /v1/dictionary?limit=1", "GET /v1/snippets?limit=1"}));
}

TEST_F(LibraryClients, DictionaryLookupFindsTheFirstEntryOfTheSameNormalisedForm) {
  struct Row {
    const char* name;
    std::string phrase;
    std::vector<std::string> entries;
    std::optional<int> left_out;
    DictionaryMatch::Kind kind;
    int found;
  };
  const std::vector<Row> rows = {
      {"other capitals", "Lee", {samples::entry(1, "lee")}, std::nullopt, DictionaryMatch::Kind::Differs, 1},
      {"same spelling", "Lee", {samples::entry(1, "Lee")}, std::nullopt, DictionaryMatch::Kind::Same, 1},
      {"the only match left out", "Lee", {samples::entry(1, "Lee")}, 1, DictionaryMatch::Kind::Absent, 0},
      {"a later match is ignored",
       "Lee",
       {samples::entry(1, "LEE"), samples::entry(2, "Lee")},
       std::nullopt,
       DictionaryMatch::Kind::Differs,
       1},
      {"the next match after the left-out one",
       "Lee",
       {samples::entry(1, "Lee"), samples::entry(2, "lee")},
       1,
       DictionaryMatch::Kind::Differs,
       2},
      {"another form", "Lee", {samples::entry(1, "Leeds")}, std::nullopt, DictionaryMatch::Kind::Absent, 0},
  };
  for (const auto& row : rows) {
    push_page(row.entries, std::nullopt, static_cast<int>(row.entries.size()));
    std::optional<generated::DictionaryEntryId> left_out;
    if (row.left_out) left_out = entry_id(*row.left_out);
    const auto match = finished(dictionary.lookup(native(row.phrase), left_out));
    ASSERT_TRUE(match) << row.name << ": " << match.error();
    EXPECT_EQ(match->kind, row.kind) << row.name;
    if (row.found != 0) {
      EXPECT_EQ(match->entry->entry_id(), entry_id(row.found)) << row.name;
    }
    EXPECT_EQ(requests().back().target, "/v1/dictionary?limit=100&q=Lee") << row.name;
  }

  // A phrase too long to search for (65 UTF-16 code units, 33 scalars) is
  // looked up in the whole dictionary.
  std::string long_phrase = "a";
  for (int i = 0; i < 32; ++i) long_phrase += "\U0001F600";
  push_page({samples::entry(1, long_phrase)}, std::nullopt, 1);
  const auto match = finished(dictionary.lookup(native(long_phrase), std::nullopt));
  ASSERT_TRUE(match) << match.error();
  EXPECT_EQ(match->kind, DictionaryMatch::Kind::Same);
  EXPECT_EQ(requests().back().target, "/v1/dictionary?limit=100");
}

TEST_F(LibraryClients, SnippetLookupComparesTriggerAndExpansion) {
  struct Row {
    const char* name;
    std::string stored_trigger;
    std::string stored_expansion;
    SnippetMatch::Kind kind;
  };
  const std::vector<Row> rows = {
      {"other capitals", "Sign Off", "Kind regards", SnippetMatch::Kind::Differs},
      {"same trigger and expansion", "sign off", "Kind regards", SnippetMatch::Kind::Same},
      {"same trigger, other expansion", "sign off", "Best", SnippetMatch::Kind::Differs},
      {"another trigger", "sign on", "Kind regards", SnippetMatch::Kind::Absent},
  };
  for (const auto& row : rows) {
    push_page({samples::snippet(3, row.stored_trigger, row.stored_expansion)}, std::nullopt, 1);
    const auto match = finished(snippets.lookup(native("sign off"), native("Kind regards"), std::nullopt));
    ASSERT_TRUE(match) << row.name << ": " << match.error();
    EXPECT_EQ(match->kind, row.kind) << row.name;
    EXPECT_EQ(requests().back().target, "/v1/snippets?limit=100&q=sign%20off") << row.name;
  }
  push_page({samples::snippet(3, "sign off", "Kind regards")}, std::nullopt, 1);
  EXPECT_EQ(finished(snippets.lookup(native("sign off"), native("Kind regards"), snippet_id(3))), SnippetMatch{});
}

TEST_F(LibraryClients, WritesSendTheRawTextsUnderTheRawPhraseContract) {
  server.push(HttpReply::with_status(201, samples::entry(1, "Dr Lee")));
  server.push(HttpReply::with_status(200, samples::entry(1, "Dr Leeds")));
  server.push(HttpReply::with_status(204));
  server.push(HttpReply::with_status(201, samples::snippet(2, "sign off", "Kind regards")));
  server.push(HttpReply::with_status(200, samples::snippet(2, "sign off", "Best")));
  server.push(HttpReply::with_status(204));

  const auto created = finished(dictionary.create_raw("  Dr Lee"));
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(created->phrase().text(), "Dr Lee");
  ASSERT_TRUE(finished(dictionary.rename_raw(entry_id(1), "Dr Leeds")));
  ASSERT_TRUE(finished(dictionary.remove(entry_id(1))));
  ASSERT_TRUE(finished(snippets.create_raw("sign off", "Kind regards\r\n")));
  ASSERT_TRUE(finished(snippets.update_raw(snippet_id(2), std::nullopt, "Best")));
  ASSERT_TRUE(finished(snippets.remove(snippet_id(2))));

  const auto seen = requests();
  ASSERT_EQ(seen.size(), 6U);
  const std::string entry_path = "/v1/dictionary/" + samples::id(1);
  const std::string snippet_path = "/v1/snippets/" + samples::id(2);
  const std::vector<std::vector<std::string>> expected = {
      {"POST", "/v1/dictionary?contract=api-policy-1", R"({"phrase":"  Dr Lee"})"},
      {"PATCH", entry_path + "?contract=api-policy-1", R"({"phrase":"Dr Leeds"})"},
      {"DELETE", entry_path, ""},
      {"POST", "/v1/snippets?contract=api-policy-1", R"({"trigger":"sign off","expansion":"Kind regards\r\n"})"},
      {"PATCH", snippet_path + "?contract=api-policy-1", R"({"expansion":"Best"})"},
      {"DELETE", snippet_path, ""},
  };
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ((std::vector<std::string>{seen[i].method, seen[i].target, seen[i].body}), expected[i]) << i;
  }
}

TEST_F(LibraryClients, ACreatedItemWhoseAnswerIsLostIsIndeterminateAfterOneRequest) {
  server.push(HttpReply::with_status(201, R"({"entryId":)"));
  EXPECT_EQ(finished(dictionary.create_raw("Dr Lee")),
            std::unexpected(ClientError::indeterminate(operations::ControlOperation::createDictionaryEntry)));
  EXPECT_EQ(requests().size(), 1U);
  server.push(HttpReply::dropping_at(testing::Point::BeforeReply));
  EXPECT_EQ(finished(snippets.create_raw("sign off", "Kind regards")),
            std::unexpected(ClientError::indeterminate(operations::ControlOperation::createSnippet)));
  EXPECT_EQ(requests().size(), 2U);
}

// Every client shows every failure to the device credentials: a revoked
// device loses its key and its user before the caller sees the refusal.
TEST_F(LibraryClients, ARevokedDeviceIsTornDownBeforeAnyClientReturnsTheRefusal) {
  const auto revoked = testing::api_error(samples::kDeviceRevoked);
  const auto library = testing::decoded<generated::TemplateLibrary>(samples::library(4, {"Letter"}));
  using Call = std::function<std::optional<ClientError>()>;
  auto error_of = [](const auto& result) -> std::optional<ClientError> {
    if (result) return std::nullopt;
    return result.error();
  };
  const std::vector<std::pair<const char*, Call>> calls = {
      {"dictionary listing", [&] { return error_of(finished(dictionary.listing_paged(DictionarySearch::all(), 10))); }},
      {"dictionary count", [&] { return error_of(finished(dictionary.count())); }},
      {"dictionary create", [&] { return error_of(finished(dictionary.create_raw("Dr Lee"))); }},
      {"dictionary rename", [&] { return error_of(finished(dictionary.rename_raw(entry_id(1), "Dr Lee"))); }},
      {"dictionary delete", [&] { return error_of(finished(dictionary.remove(entry_id(1)))); }},
      {"dictionary lookup", [&] { return error_of(finished(dictionary.lookup(native("Lee"), std::nullopt))); }},
      {"snippets listing", [&] { return error_of(finished(snippets.listing_paged(std::nullopt, 10))); }},
      {"snippets count", [&] { return error_of(finished(snippets.count())); }},
      {"snippets create", [&] { return error_of(finished(snippets.create_raw("sign off", "Best"))); }},
      {"snippets update", [&] { return error_of(finished(snippets.update_raw(snippet_id(1), "hi", std::nullopt))); }},
      {"snippets delete", [&] { return error_of(finished(snippets.remove(snippet_id(1)))); }},
      {"snippets lookup",
       [&] { return error_of(finished(snippets.lookup(native("hi"), native("Best"), std::nullopt))); }},
      {"templates library", [&] { return error_of(finished(templates.library())); }},
      {"templates example", [&] { return error_of(finished(templates.read_example("Dear Sam"))); }},
      {"templates save",
       [&]() -> std::optional<ClientError> {
         const auto saved = finished(templates.save(library));
         if (saved) return std::nullopt;
         return saved.error().as<SaveError::Failed>()->error;
       }},
  };
  int sign_outs = 0;
  for (const auto& [name, call] : calls) {
    enrol();
    server.push(HttpReply::with_status(samples::kDeviceRevokedStatus, std::string(samples::kDeviceRevoked)));
    EXPECT_EQ(call(), revoked) << name;
    EXPECT_EQ(provider->sign_outs, ++sign_outs) << name << ": signed out";
    const auto identity = run(store->identity());
    ASSERT_TRUE(identity) << name;
    EXPECT_FALSE(identity->device_id) << name << ": the enrolled key is gone";
  }

  // Without credentials the same refusal is returned and nothing is touched.
  enrol();
  server.push(HttpReply::with_status(samples::kDeviceRevokedStatus, std::string(samples::kDeviceRevoked)));
  EXPECT_EQ(finished(DictionaryClient(client).count()), std::unexpected(revoked));
  EXPECT_EQ(provider->sign_outs, sign_outs);
  EXPECT_TRUE(run(store->identity())->device_id);
}

TEST_F(LibraryClients, ARevisionConflictEndsOutdatedWithTheLibraryReadAfterIt) {
  const auto library = testing::decoded<generated::TemplateLibrary>(samples::library(4, {"Letter"}));
  const std::string current = samples::templates_response(5, {"Letter", "Memo"});

  server.push(HttpReply::with_status(samples::kConflictStatus, samples::conflict("revisionMismatch")));
  server.push(HttpReply::with_status(200, current));
  const auto outdated = finished(templates.save(library));
  EXPECT_EQ(outdated,
            std::unexpected(SaveError(SaveError::Outdated{testing::decoded<generated::TemplatesResponse>(current)})));
  EXPECT_EQ(targets(), (std::vector<std::string>{"PUT /v1/templates", "GET /v1/templates"}));
  EXPECT_EQ(requests()[0].body, protocol::runtime::schema::canonical_bytes(library)) << "the library as read";

  // A failed re-read ends the save with the re-read's error.
  server.push(HttpReply::with_status(samples::kConflictStatus, samples::conflict("revisionMismatch")));
  server.push(HttpReply::with_status(200, "{}"));
  EXPECT_EQ(finished(templates.save(library)), std::unexpected(SaveError(SaveError::Failed{kViolation})));
  EXPECT_EQ(requests().size(), 4U);

  // Any other conflict is the save's failure, with no re-read.
  server.push(HttpReply::with_status(samples::kConflictStatus, samples::conflict("duplicatePhrase")));
  EXPECT_EQ(finished(templates.save(library)),
            std::unexpected(SaveError(SaveError::Failed{testing::api_error(samples::conflict("duplicatePhrase"))})));
  EXPECT_EQ(requests().size(), 5U);

  server.push(HttpReply::with_status(200, current));
  EXPECT_EQ(finished(templates.save(library)), testing::decoded<generated::TemplatesResponse>(current));
}

TEST_F(LibraryClients, ASaveOrAReadingWhoseAnswerIsLostIsIndeterminate) {
  const auto library = testing::decoded<generated::TemplateLibrary>(samples::library(4, {"Letter"}));
  server.push(HttpReply::with_status(200, "{}"));
  EXPECT_EQ(finished(templates.save(library)),
            std::unexpected(
                SaveError(SaveError::Failed{ClientError::indeterminate(operations::ControlOperation::saveTemplates)})));
  server.push(HttpReply::with_status(200, "{}"));
  EXPECT_EQ(finished(templates.read_example("Dear Sam")),
            std::unexpected(ClientError::indeterminate(operations::ControlOperation::readTemplateExample)));
  EXPECT_EQ(requests().size(), 2U) << "neither is sent again";
}

TEST_F(LibraryClients, TemplateReadsDecodeTheirAnswers) {
  server.push(HttpReply::with_status(200, R"({"library":{"revision":1}})"));
  EXPECT_EQ(finished(templates.library()), std::unexpected(kViolation));

  const std::string reading = R"({"traits":["greetingOwnLine"],"headings":["Plan"],"lines":[]})";
  server.push(HttpReply::with_status(200, reading));
  EXPECT_EQ(finished(templates.read_example("Dear Sam,\n\nThanks.")),
            testing::decoded<generated::TemplateExampleReading>(reading));
  EXPECT_EQ(requests().back().method + " " + requests().back().target, "POST /v1/templates/examples");
  EXPECT_EQ(requests().back().body, R"({"text":"Dear Sam,\n\nThanks."})");
}

TEST_F(LibraryClients, AnOfferReceiverWakesOnlyOnTheNextBootstrapRead) {
  namespace bootstrap = testing::bootstrap_samples;
  server.push(HttpReply::with_status(200, bootstrap::legacy(bootstrap::kSnippets)));
  ASSERT_TRUE(finished(client.bootstrap()));

  auto receiver = snippets.offered();
  EXPECT_EQ(receiver.has_changed(), false) << "the value at hand counts as seen";
  EXPECT_EQ(receiver.borrow(), control::SnippetsOffer(true));

  server.push(HttpReply::with_status(200, bootstrap::legacy()));
  ASSERT_TRUE(finished(client.bootstrap()));
  EXPECT_EQ(receiver.has_changed(), true);
  EXPECT_EQ(receiver.borrow_and_update(), control::SnippetsOffer(false));
}

TEST_F(LibraryClients, DebugFormsNameTheirParts) {
  std::ostringstream out;
  out << dictionary << "\n" << DictionaryClient(client) << "\n" << snippets << "\n" << templates;
  EXPECT_EQ(out.str(), "DictionaryClient { control: ControlClient { origin: " + server.origin() +
                           ", .. }, credentials: DeviceCredentials { .. } }\n"
                           "DictionaryClient { control: ControlClient { origin: " +
                           server.origin() +
                           ", .. }, credentials: None }\n"
                           "SnippetsClient { .. }\n"
                           "TemplatesClient { control: ControlClient { origin: " +
                           server.origin() + ", .. }, credentials: DeviceCredentials { .. } }");
}

}  // namespace
}  // namespace velunor::client
