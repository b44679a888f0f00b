// The dictionary and snippets panes on the real screen runtime, over the
// real clients and a scripted loopback control API.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "library_pane_samples.hpp"
#include "support/bootstrap_samples.hpp"
#include "support/control_fixture.hpp"
#include "support/library_samples.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/client/credentials/device_credentials.hpp"
#include "velunor/features/dictionary/dictionary_client_source.hpp"
#include "velunor/features/dictionary/dictionary_host.hpp"
#include "velunor/features/snippets/snippets_client_source.hpp"
#include "velunor/features/snippets/snippets_host.hpp"
#include "velunor/features/testing/content_ports.hpp"
#include "velunor/features/testing/plain_formatter.hpp"
#include "velunor/features/testing/recording_observer.hpp"
#include "templates_samples.hpp"
#include "velunor/client/testing/numbered_identifiers.hpp"
#include "velunor/features/templates/templates_client_source.hpp"
#include "velunor/features/templates/templates_host.hpp"
#include "velunor/features/testing/app_ports.hpp"
#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::library_hosts_test {

namespace samples = client::testing::library_samples;
namespace bootstrap = client::testing::bootstrap_samples;
using client::testing::HttpReply;
using DI = generated::DictionaryIntent;
using SI = generated::SnippetsIntent;
using testing::library_panes::id;

using testing::RecordingLinkOpener;
using testing::RecordingNavigator;

// A test clock that also tells when a sleep started and when it ended, by
// waking or by being abandoned.
class WatchedClock final : public async::ClientClock {
 public:
  async::Duration now() const override { return inner.now(); }
  boost::asio::awaitable<void> sleep(async::Duration duration) const override {
    return watched(state_, inner, duration);
  }
  void write_debug(std::ostream& out) const override { out << "WatchedClock"; }

  // Blocks until `started` sleeps began and `ended` of them are over.
  void wait_for(std::size_t started, std::size_t ended) const {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->started >= started && state_->ended >= ended; });
  }
  std::vector<async::Duration> asked() const {
    std::lock_guard lock(state_->mutex);
    return state_->asked;
  }

  async::TestClock inner;

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t started = 0;
    std::size_t ended = 0;
    std::vector<async::Duration> asked;
  };
  struct Ending {
    std::shared_ptr<State> state;
    ~Ending() {
      {
        std::lock_guard lock(state->mutex);
        ++state->ended;
      }
      state->changed.notify_all();
    }
  };
  static boost::asio::awaitable<void> watched(std::shared_ptr<State> state, async::TestClock inner,
                                              async::Duration duration) {
    {
      std::lock_guard lock(state->mutex);
      ++state->started;
      state->asked.push_back(duration);
    }
    state->changed.notify_all();
    const Ending ending{state};
    auto sleeping = inner.sleep(duration);
    co_await std::move(sleeping);
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class LibraryHosts : public ::testing::Test, public client::testing::ControlHarness {
 protected:
  void TearDown() override { runtime_->shutdown_and_join(); }

  ports::ScreenPorts ports() const { return {formatter_, navigator_, opener_, nullptr}; }

  dictionary::DictionaryHost dictionary_host(bool with_source = true) {
    std::shared_ptr<const dictionary::DictionarySource> source;
    if (with_source) {
      source = std::make_shared<dictionary::DictionaryClientSource>(
          client::dictionary::DictionaryClient(client, credentials_));
    }
    return dictionary::DictionaryHost::spawn(runtime_->handle(), {search_clock_, source, 100}, ports(), context_);
  }

  snippets::SnippetsHost snippets_host(bool with_source = true) {
    std::shared_ptr<const snippets::SnippetsSource> source;
    if (with_source) {
      source = std::make_shared<snippets::SnippetsClientSource>(client::snippets::SnippetsClient(client, credentials_));
    }
    return snippets::SnippetsHost::spawn(runtime_->handle(), {search_clock_, source, 100, false}, ports(), context_);
  }

  // The first published state that `done` accepts, waiting on the board's
  // revisions.
  template <class Host, class Done>
  auto settled(const Host& host, Done done) {
    auto observer = std::make_shared<testing::RecordingObserver>();
    host.observe(observer);
    for (;;) {
      const std::uint64_t revision = host.revision();
      auto state = host.state();
      if (done(state)) return state;
      if (!observer->wait_for(revision + 1)) {
        ADD_FAILURE() << "the state never settled";
        return state;
      }
    }
  }

  void push(unsigned status, std::string body) { server.push(HttpReply::with_status(status, std::move(body))); }
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& request : requests()) out.push_back(request.method + " " + request.target);
    return out;
  }

  static std::vector<std::string> dictionary_rows(const generated::DictionaryState& state) {
    std::vector<std::string> out;
    if (const auto* rows = std::get_if<generated::DictionaryBody::rows>(&state.body.value)) {
      for (const auto& row : rows->entries) out.push_back(row.phrase);
    }
    return out;
  }
  static std::vector<std::string> snippet_rows(const generated::SnippetsState& state) {
    std::vector<std::string> out;
    if (const auto* rows = std::get_if<generated::SnippetsBody::rows>(&state.body.value)) {
      for (const auto& row : rows->entries) out.push_back(row.id);
    }
    return out;
  }

  std::shared_ptr<async::CoreRuntime> runtime_ = async::CoreRuntime::with_workers(2, "velunor-core").value();
  context::AppContext context_{protocol::generated::Platform::macos,
                               links::Links::checked("https://velunor.example/account", std::nullopt, std::nullopt)};
  std::shared_ptr<WatchedClock> search_clock_ = std::make_shared<WatchedClock>();
  std::shared_ptr<testing::PlainFormatter> formatter_ = std::make_shared<testing::PlainFormatter>();
  std::shared_ptr<RecordingNavigator> navigator_ = std::make_shared<RecordingNavigator>();
  std::shared_ptr<RecordingLinkOpener> opener_ = std::make_shared<RecordingLinkOpener>();
  client::credentials::DeviceCredentials credentials_{store, provider};
};

TEST_F(LibraryHosts, SearchesWithinTheDelayGiveOneRead) {
  const auto host = dictionary_host();
  push(200, samples::page({samples::entry(1, "Dr Lee")}, std::nullopt, 1));

  host.send({DI::searchChanged{"a"}});
  search_clock_->wait_for(1, 0);
  search_clock_->inner.wait_for_sleepers(1);
  search_clock_->inner.advance(async::Duration::from_millis(100));
  host.send({DI::searchChanged{"ab"}});
  // The first delay is abandoned and the second one waits on the clock.
  search_clock_->wait_for(2, 1);
  search_clock_->inner.wait_for_sleepers(1);
  search_clock_->inner.advance(async::Duration::from_millis(300));

  const auto state = settled(host, [](const auto& s) { return !s.refreshing && !dictionary_rows(s).empty(); });
  EXPECT_EQ(dictionary_rows(state), std::vector<std::string>{"Dr Lee"});
  EXPECT_EQ(targets(), std::vector<std::string>{"GET /v1/dictionary?limit=100&q=ab"});
  EXPECT_EQ(search_clock_->asked(),
            (std::vector{async::Duration::from_millis(300), async::Duration::from_millis(300)}));
  EXPECT_EQ(state.subtitle, std::nullopt) << "a filtered listing tells no count";
}

TEST_F(LibraryHosts, AListingPastThePageBudgetCannotBeRead) {
  const auto host = dictionary_host();
  for (int page = 0; page < 7; ++page) push(200, samples::page({samples::entry(page + 1, "Dr Lee")}, "more", 900));
  host.send({DI::appeared{}});
  const auto state = settled(
      host, [](const auto& s) { return std::holds_alternative<generated::DictionaryBody::message>(s.body.value); });
  EXPECT_EQ(state.body,
            (generated::DictionaryBody{generated::DictionaryBody::message{"Velunor couldn't read your dictionary"}}));
  ASSERT_EQ(state.controls.size(), 1U);
  EXPECT_EQ(state.controls[0].id, "dictionary.tryAgain");
  EXPECT_EQ(requests().size(), 7U);
}

TEST_F(LibraryHosts, AnAddWhoseAnswerIsLostIsFoundByItsLookup) {
  const auto host = dictionary_host();
  push(200, samples::page({}, std::nullopt, 0));
  server.push(HttpReply::dropping_at(client::testing::Point::BeforeReply));
  push(200, samples::page({samples::entry(7, "Dr Lee")}, std::nullopt, 1));
  push(200, samples::page({samples::entry(7, "Dr Lee")}, std::nullopt, 1));

  host.send({DI::appeared{}});
  settled(host, [](const auto& s) { return s.search_enabled && !s.refreshing; });
  host.send({DI::add{}});
  host.send({DI::editorTextChanged{"Dr Lee"}});
  host.send({DI::save{}});

  const auto state = settled(host, [](const auto& s) { return s.added.has_value() && !s.refreshing; });
  EXPECT_EQ(state.added, id(7));
  EXPECT_EQ(state.sheet, std::nullopt);
  EXPECT_EQ(dictionary_rows(state), std::vector<std::string>{"Dr Lee"});
  EXPECT_EQ(state.subtitle, "1 word");
  const auto sent = targets();
  ASSERT_EQ(sent.size(), 4U);
  EXPECT_EQ(sent[1].substr(0, 4), "POST");
  EXPECT_EQ(sent[2], "GET /v1/dictionary?limit=100&q=Dr%20Lee");
}

TEST_F(LibraryHosts, TheAccountPageOpensOnceWhileTheAccountIsBeingDeleted) {
  const auto dictionary = dictionary_host();
  push(403, R"({"_tag":"Forbidden","reason":"accountDeletionPending"})");
  dictionary.send({DI::appeared{}});
  auto pending = settled(dictionary, [](const auto& s) { return !s.controls.empty(); });
  EXPECT_EQ(pending.body,
            (generated::DictionaryBody{generated::DictionaryBody::message{"Your account is being deleted."}}));
  ASSERT_EQ(pending.controls.size(), 1U);
  dictionary.send(pending.controls[0].intent);
  EXPECT_EQ(opener_->opened.wait_for(1), std::vector<std::string>{"https://velunor.example/account"});
}

TEST_F(LibraryHosts, SignInAsksTheShellForSetup) {
  const auto snippets = snippets_host();
  push(samples::kDeviceRevokedStatus, std::string(samples::kDeviceRevoked));
  snippets.send({SI::appeared{}});
  auto signed_out = settled(snippets, [](const auto& s) { return !s.controls.empty(); });
  EXPECT_EQ(signed_out.controls[0].id, "snippets.signIn");
  snippets.send(signed_out.controls[0].intent);
  EXPECT_EQ(navigator_->opened.wait_for(1), std::vector{ports::ShellDestination::setup});
  EXPECT_TRUE(opener_->opened.values().empty());
}

TEST_F(LibraryHosts, TheOfferedFlagFollowsTheBootstrapReads) {
  const auto host = snippets_host();
  EXPECT_FALSE(host.state().offered);
  push(200, bootstrap::legacy(bootstrap::kSnippets));
  ASSERT_TRUE(client::testing::run(held(client.bootstrap())).value());
  EXPECT_TRUE(settled(host, [](const auto& s) { return s.offered; }).offered);
}

TEST_F(LibraryHosts, ADuplicateCreateIsTakenAndADeletionOfAGoneSnippetSucceeds) {
  const auto host = snippets_host();
  const std::string first = samples::snippet(1, "sign off", "Kind regards");
  const std::string added = samples::snippet(2, "addr", "1 Main St");
  push(200, samples::page({first}, std::nullopt, 1));
  push(samples::kConflictStatus, samples::conflict("duplicateTrigger"));
  push(200, samples::page({added}, std::nullopt, 1));
  push(200, samples::page({first, added}, std::nullopt, 2));
  push(404, R"({"_tag":"NotFound","resource":"snippet"})");
  push(200, samples::page({first}, std::nullopt, 1));

  host.send({SI::appeared{}});
  settled(host, [](const auto& s) { return !snippet_rows(s).empty() && !s.refreshing; });
  host.send({SI::add{}});
  host.send({SI::triggerChanged{"addr"}});
  host.send({SI::expansionChanged{"1 Main St"}});
  host.send({SI::save{}});
  auto state = settled(host, [](const auto& s) { return s.added.has_value() && !s.refreshing; });
  EXPECT_EQ(state.added, id(2));
  EXPECT_EQ(snippet_rows(state), (std::vector{id(2), id(1)}));
  EXPECT_EQ(state.selected, id(2)) << "the editor stays on the saved snippet";
  EXPECT_EQ(targets()[2], "GET /v1/snippets?limit=100&q=addr");

  host.send({SI::delete_{id(2)}});
  host.send({SI::confirmDelete{}});
  state = settled(host, [](const auto& s) { return snippet_rows(s).size() == 1 && !s.refreshing; });
  EXPECT_EQ(state.editor, std::nullopt);
  EXPECT_EQ(state.confirmation, std::nullopt);
  EXPECT_TRUE(state.notices.empty());
  EXPECT_EQ(state.subtitle, "1 snippet");
  EXPECT_EQ(requests().size(), 6U);
}

TEST_F(LibraryHosts, WithoutASourceNothingIsAsked) {
  const auto dictionary = dictionary_host(false);
  const auto snippets = snippets_host(false);
  for (const auto& intent : {DI{DI::appeared{}}, DI{DI::counted{}}, DI{DI::searchChanged{"x"}}})
    dictionary.send(intent);
  for (const auto& intent : {SI{SI::appeared{}}, SI{SI::counted{}}, SI{SI::searchChanged{"x"}}}) snippets.send(intent);
  // Inputs are handled in order: once the search text shows, the others were
  // taken too.
  const auto shown = settled(dictionary, [](const auto& s) { return s.search_text == "x"; });
  const auto snippets_shown = settled(snippets, [](const auto& s) { return s.search_text == "x"; });
  EXPECT_EQ(shown.body,
            (generated::DictionaryBody{generated::DictionaryBody::message{"This build of Velunor can't dictate"}}));
  EXPECT_EQ(snippets_shown.body,
            (generated::SnippetsBody{generated::SnippetsBody::message{"This build of Velunor can't dictate"}}));
  EXPECT_FALSE(snippets_shown.offered);
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(search_clock_->asked().empty());
}

TEST_F(LibraryHosts, WhatIsSentAfterThePaneEndedIsDropped) {
  const auto host = snippets_host();
  const auto revision = host.revision();
  const auto before = host.state();
  runtime_->shutdown_and_join();
  host.signed_out();
  host.send({SI::appeared{}});
  EXPECT_EQ(host.revision(), revision);
  EXPECT_EQ(host.state(), before);
  EXPECT_TRUE(requests().empty());
}

using TI = generated::TemplatesIntent;
using client::error::ClientError;
namespace templates_samples = testing::templates_samples;

// The templates pane over the real templates client, each call one request.
class TemplatesRoad : public LibraryHosts {
 protected:
  std::shared_ptr<const templates::TemplatesSource> templates_source() {
    return std::make_shared<templates::TemplatesClientSource>(
        client::templates::TemplatesClient(*single_attempt_client(), credentials_),
        std::make_shared<client::testing::NumberedIdentifiers>());
  }
  templates::TemplatesHost templates_host() {
    return templates::TemplatesHost::spawn(runtime_->handle(),
                                           {std::make_shared<testing::HeldAppChooser>(),
                                            std::make_shared<testing::FixedAppNames>(), templates_source(), nullptr},
                                           ports(), context_);
  }
  // Shows the list of `library` and asks to delete its first template.
  void delete_first(const templates::TemplatesHost& host, const std::string& library) {
    push(200, library);
    host.send({TI::appeared{}});
    settled(host, [](const auto& s) { return listed(s) > 0; });
    host.send({TI::delete_{templates_samples::id(1)}});
    host.send({TI::confirmDelete{}});
  }
  static std::size_t listed(const generated::TemplatesState& state) {
    const auto* list = std::get_if<generated::TemplatesBody::list>(&state.body.value);
    return list != nullptr && !state.refreshing ? list->value.mine.size() : 0;
  }
  static bool told(const generated::TemplatesState& state) { return state.notice.has_value(); }
};

TEST_F(TemplatesRoad, ARevisionConflictShowsTheServersLibrary) {
  const auto host = templates_host();
  delete_first(host, templates_samples::response_json(4, {{1, "Letter"}, {2, "Memo"}}));
  push(409, samples::conflict("revisionMismatch"));
  push(200, templates_samples::response_json(6, {{1, "Letter"}, {2, "Memo"}, {3, "Note"}}));
  const auto state = settled(host, told);
  EXPECT_EQ(state.notice, "Your templates changed elsewhere. Your changes are still here: save again to keep them.");
  EXPECT_EQ(listed(state), 3U);
  EXPECT_EQ(targets(), (std::vector<std::string>{"GET /v1/templates", "PUT /v1/templates", "GET /v1/templates"}));
  EXPECT_NE(requests()[1].body.find(R"("revision":4)"), std::string::npos) << "the revision it started from";
}

TEST_F(TemplatesRoad, ALostSaveIsSettledByTheReadThatFollows) {
  const auto host = templates_host();
  delete_first(host, templates_samples::response_json(4, {{1, "Letter"}, {2, "Memo"}}));
  server.push(HttpReply::dropping_at(client::testing::Point::BeforeReply));
  push(200, templates_samples::response_json(5, {{2, "Memo"}}));
  const auto state = settled(host, [](const auto& s) { return listed(s) == 1; });
  EXPECT_EQ(state.notice, std::nullopt) << "the deletion was stored after all";
  EXPECT_EQ(targets(), (std::vector<std::string>{"GET /v1/templates", "PUT /v1/templates", "GET /v1/templates"}));
}

TEST_F(TemplatesRoad, RefusedSavesAreToldWithoutAnotherRead) {
  struct Case {
    const char* name;
    unsigned status;
    std::string body;
    std::string notice;
  };
  const std::vector<Case> cases = {
      {"another conflict", 409, samples::conflict("duplicatePhrase"), "Velunor couldn't save your templates"},
      {"full", 409, R"({"_tag":"LimitExceeded","resource":"templates","max":20})", protocol::copy::templates_full(20)},
      {"rate limited", 429, R"({"_tag":"RateLimited","retryAfterMs":1000})", "Too many requests were made just now."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = requests().size();
    const auto host = templates_host();
    delete_first(host, templates_samples::response_json(4, {{1, "Letter"}, {2, "Memo"}}));
    push(c.status, c.body);
    const auto state = settled(host, told);
    EXPECT_EQ(state.notice, c.notice);
    EXPECT_EQ(listed(state), 2U);
    EXPECT_EQ(requests().size() - before, 2U);
  }
}

TEST_F(TemplatesRoad, AnExampleIsReadIntoANewDraftUnderAFreshId) {
  const auto host = templates_host();
  push(200, templates_samples::response_json(1, {{9, "Letter"}}));
  host.send({TI::appeared{}});
  settled(host, [](const auto& s) { return listed(s) > 0; });
  host.send({TI::newFromExample{}});
  host.send({TI::exampleText{"Dear Sam"}});
  push(422, samples::validation_failed("text", "format"));
  host.send({TI::readExample{}});
  auto state = settled(host, told);
  EXPECT_EQ(state.notice, "Velunor couldn't learn a layout from that example");

  push(200, R"({"traits":["greetingOwnLine"],"headings":["Plan"],"lines":["Kind regards"]})");
  host.send({TI::readExample{}});
  state = settled(host,
                  [](const auto& s) { return std::holds_alternative<generated::TemplatesBody::editor>(s.body.value); });
  const auto& editor = std::get<generated::TemplatesBody::editor>(state.body.value).value;
  EXPECT_EQ(editor.headings[0].text, "Plan");
  EXPECT_TRUE(editor.traits[0].on);
  EXPECT_EQ(editor.suggestions[0].title, protocol::copy::templates_add_line("Kind regards"));
  EXPECT_EQ(targets().back(), "POST /v1/templates/examples");

  // Saved under the id made for it; the refused reading used the first.
  host.send({TI::editName{"Visit note"}});
  push(200, templates_samples::response_json(2, {{9, "Letter"}, {2, "Visit note"}}));
  host.send({TI::save{}});
  settled(host, [](const auto& s) { return listed(s) > 0; });
  EXPECT_EQ(targets().back(), "PUT /v1/templates");
  EXPECT_NE(requests().back().body.find(R"("templateId":"00000000-0000-4000-8000-000000000002")"), std::string::npos)
      << requests().back().body;
}

TEST_F(TemplatesRoad, AReadingTheRequestRulesRefuseSendsNothing) {
  const auto source = templates_source();
  for (const std::string& text : {std::string(), std::string(8001, 'a')}) {
    EXPECT_EQ(client::testing::run(held(source->read_example(text))),
              std::unexpected(ClientError::local(client::error::LocalFailure::invalidInput)));
  }
  EXPECT_TRUE(requests().empty());
  EXPECT_EQ(client::testing::run(held(source->profession())), templates::ProfessionSlot::unknown());
  std::ostringstream described;
  source->write_debug(described);
  EXPECT_EQ(described.str().rfind("TemplatesClientSource { client: TemplatesClient { ", 0), 0U) << described.str();
}

}  // namespace velunor::features::library_hosts_test
