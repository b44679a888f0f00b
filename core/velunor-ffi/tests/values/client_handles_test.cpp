// The client handles in process: the cancel token and its race, the frame
// every handle call runs in, the core's accessors, the records the handles
// carry, and the handles against a scripted plain-HTTP server on loopback
// with ports that really sign and keep the device key.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <latch>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "velunor/async/spawned.hpp"
#include "sample_buffers.hpp"
#include "values/client_core_ports.hpp"
#include "values/value_tables.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/client/testing/test_http_server.hpp"
#include "velunor/client/testing/test_p256_key.hpp"
#include "velunor/ffi/cancel/cancellable.hpp"
#include "velunor/ffi/core/core.hpp"
#include "velunor/ffi/generated/client_handles_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/handles/account.hpp"
#include "velunor/ffi/handles/application_policy.hpp"
#include "velunor/ffi/handles/dictionary.hpp"
#include "velunor/ffi/handles/preferences.hpp"
#include "velunor/protocol/text/measures.hpp"

namespace velunor::ffi {
namespace client_handles_test {

namespace asio = boost::asio;
namespace gen = generated;
namespace pg = protocol::generated;
using cancel::CancelToken;
using client::error::ClientError;
using client::testing::HttpReply;
using client::testing::Point;
using client::testing::TestHttpServer;
using handles::ClientResult;
using testing::Bytes;
using testing::bytes;
using testing::i64;
using testing::text;

// A started operation; get() waits for its end and gives its result.
template <typename R>
class Started {
 public:
  Started(const asio::any_io_executor& executor, asio::awaitable<R> work)
      : result_(std::make_unique<std::optional<R>>()),
        done_(async::spawned(executor, async::kept_in(*result_, std::move(work)))) {}
  std::optional<R> get() {
    done_.get();
    return std::move(*result_);
  }

 private:
  // Where the operation writes, at an address that stays put when this moves.
  std::unique_ptr<std::optional<R>> result_;
  std::future<void> done_;
};

template <typename R>
Started<R> started(const asio::any_io_executor& executor, asio::awaitable<R> work) {
  return Started<R>(executor, std::move(work));
}

template <typename R>
Started<R> started(AsyncWork<R> work) {
  return started(work.runtime.executor(), std::move(work.work));
}

template <typename R>
R run(AsyncWork<R> work) {
  return *started(std::move(work)).get();
}

void run(AsyncWork<void> work) { async::spawned(work.runtime.executor(), std::move(work.work)).get(); }

// ---- Records ----

const char* const kDevice = R"({"deviceId":"3f2c1a4e-9b7d-4c2e-8a1f-0d9e8c7b6a5f","name":"Studio","platform":"macos",)"
                            R"("agentVersion":"1.2.3","status":"active","lastSeenAt":"2024-05-01T09:30:00Z"})";

TEST(ClientHandleRecords, AnAccountBootstrapCrossesItsDevicesThenOneFlagByte) {
  EXPECT_EQ(testing::lowered(gen::AccountBootstrap{}), (Bytes{0, 0, 0, 0, 0}));
  const auto device = testing::decoded<pg::PlatformDevice>(kDevice);
  // The active device's revokedAt is one absent tag.
  const Bytes device_bytes = bytes({text("3f2c1a4e-9b7d-4c2e-8a1f-0d9e8c7b6a5f"),
                                    text("Studio"),
                                    {0, 0, 0, 1},
                                    text("1.2.3"),
                                    {0, 0, 0, 1},
                                    text("2024-05-01T09:30:00Z"),
                                    {0}});
  EXPECT_EQ(testing::lowered(gen::AccountBootstrap{{device, device}, true}),
            bytes({{0, 0, 0, 2}, device_bytes, device_bytes, {1}}));
}

TEST(ClientHandleRecords, ADictionaryListingCrossesItsEntriesThenTheTotal) {
  const auto entry = testing::decoded<pg::DictionaryEntry>(
      R"({"entryId":"00000000-0000-4000-8000-000000000001","phrase":"alpha","normalizedForm":"alpha",)"
      R"("weight":1,"createdAt":"2026-01-02T03:04:05Z","updatedAt":"2026-01-02T03:04:06Z"})");
  EXPECT_EQ(testing::lowered(client::dictionary::DictionaryListing{{}, 0}),
            (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(testing::lowered(client::dictionary::DictionaryListing{{entry}, 7}),
            bytes({{0, 0, 0, 1},
                   text("00000000-0000-4000-8000-000000000001"),
                   text("alpha"),
                   i64(1),
                   text("2026-01-02T03:04:05Z"),
                   text("2026-01-02T03:04:06Z"),
                   i64(7)}));
}

TEST(ClientHandleRecords, APreferencesPatchLiftsThroughTheProtocolsConstructors) {
  using Patch = client::preferences::PreferencesPatch;
  // Only the revision: eight bytes and seven absent tags.
  const auto bare = testing::lift<Patch>(bytes({i64(41), {0, 0, 0, 0, 0, 0, 0}}));
  ASSERT_TRUE(bare) << bare.error().display();
  Patch only_revision;
  only_revision.revision = 41;
  EXPECT_EQ(*bare, only_revision);

  const Bytes app = bytes({{0, 0, 0, 1}, text("com.example.notes"), {0, 0, 0, 4}, {1}});
  const auto full = testing::lift<Patch>(bytes({i64(-3),
                                                {1, 0, 0, 0, 2},
                                                {1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 2},
                                                {1, 0, 0, 0, 7},
                                                {1, 0},
                                                {1, 0, 0, 0, 1},
                                                app,
                                                {1, 0, 0, 0, 4},
                                                {1, 1}}));
  ASSERT_TRUE(full) << full.error().display();
  EXPECT_EQ(full->revision, -3);
  EXPECT_EQ(full->locale, pg::Locale::americanEnglish);
  ASSERT_TRUE(full->writing_style);
  EXPECT_TRUE(full->writing_style->apply_spoken_corrections());
  EXPECT_EQ(full->writing_style->profanity(), pg::ProfanityHandling::soften);
  EXPECT_EQ(full->default_style, pg::AppStyle::off);
  EXPECT_EQ(full->context_enabled, false);
  ASSERT_TRUE(full->apps);
  ASSERT_EQ(full->apps->size(), 1U);
  EXPECT_EQ(full->apps->front().style(), pg::AppStyle::concise);
  EXPECT_EQ(full->profession, pg::Profession::other);
  EXPECT_EQ(full->profession_word_list, true);

  // An application the protocol refuses ends the lift.
  const Bytes bad_app = bytes({{0, 0, 0, 1}, text(""), {0, 0, 0, 4}, {1}});
  const auto refused = testing::lift_failure<Patch>(bytes({i64(1), {0, 0, 0, 0}, {1, 0, 0, 0, 1}, bad_app, {0, 0}}));
  EXPECT_NE(refused.find("Application: "), std::string::npos) << refused;
}

// ---- Cancellation ----

class Cancellation : public ::testing::Test {
 protected:
  template <typename T>
  T run(asio::awaitable<T> work) {
    return *started(runtime_->handle().executor(), std::move(work)).get();
  }
  // An operation that notes its start and then answers what the test sends.
  static asio::awaitable<ClientResult<int>> waiting(std::shared_ptr<std::latch> started,
                                                    async::oneshot::Receiver<ClientResult<int>> answer) {
    started->count_down();
    auto receiving = answer.receive();
    auto received = co_await std::move(receiving);
    if (!received) co_return std::unexpected(ClientError::protocol_violation());
    co_return std::move(*received);
  }
  static asio::awaitable<ClientResult<int>> at_once(std::shared_ptr<std::atomic<int>> started,
                                                    ClientResult<int> result) {
    ++*started;
    co_return result;
  }

  std::shared_ptr<async::CoreRuntime> runtime_ = *async::CoreRuntime::with_workers(2, "velunor-core");
  std::shared_ptr<std::atomic<int>> started_ = std::make_shared<std::atomic<int>>(0);
};

bool is_cancelled(const ClientResult<int>& result) { return !result && result.error() == ClientError::cancelled(); }

TEST_F(Cancellation, ATokenEndsTheCallBeforeOrWhileItRunsAndNeverAfter) {
  // Cancelled before: the operation never starts.
  const auto before = CancelToken::make();
  before->cancel();
  EXPECT_TRUE(is_cancelled(run(cancel::cancellable<int>(before, at_once(started_, 5)))));
  EXPECT_EQ(started_->load(), 0);

  // Cancelled while the operation waits: the call ends without its answer,
  // twice cancelling changing nothing.
  const auto during = CancelToken::make();
  auto [answer, receiver] = async::oneshot::channel<ClientResult<int>>();
  const auto waits = std::make_shared<std::latch>(1);
  auto call =
      started(runtime_->handle().executor(), cancel::cancellable<int>(during, waiting(waits, std::move(receiver))));
  waits->wait();
  during->cancel();
  during->cancel();
  EXPECT_TRUE(is_cancelled(*call.get()));
  EXPECT_TRUE(during->is_cancelled());
  EXPECT_FALSE(answer.send(7)) << "the abandoned operation no longer listens";

  // Cancelled after the result: the result stands, and the token refuses the
  // next call at once.
  const auto after = CancelToken::make();
  EXPECT_EQ(run(cancel::cancellable<int>(after, at_once(started_, 9))), ClientResult<int>(9));
  after->cancel();
  EXPECT_TRUE(after->is_cancelled());
  const int runs = started_->load();
  EXPECT_TRUE(is_cancelled(run(cancel::cancellable<int>(after, at_once(started_, 9)))));
  EXPECT_EQ(started_->load(), runs);
}

TEST_F(Cancellation, WithoutATokenOrBeforeACancelTheOperationsOwnResultPasses) {
  const ClientResult<int> own = std::unexpected(ClientError::protocol_violation());
  EXPECT_EQ(run(cancel::cancellable<int>(std::nullopt, at_once(started_, 3))), ClientResult<int>(3));
  EXPECT_EQ(run(cancel::cancellable<int>(std::nullopt, at_once(started_, own))), own);
  const auto token = CancelToken::make();
  EXPECT_EQ(run(cancel::cancellable<int>(token, at_once(started_, own))), own);
  EXPECT_FALSE(token->is_cancelled());
}

TEST_F(Cancellation, OneCancelEndsEveryCallSharingTheToken) {
  const auto token = CancelToken::make();
  auto [first_answer, first] = async::oneshot::channel<ClientResult<int>>();
  auto [second_answer, second] = async::oneshot::channel<ClientResult<int>>();
  const auto waits = std::make_shared<std::latch>(2);
  auto one = started(runtime_->handle().executor(), cancel::cancellable<int>(token, waiting(waits, std::move(first))));
  auto two = started(runtime_->handle().executor(), cancel::cancellable<int>(token, waiting(waits, std::move(second))));
  waits->wait();
  token->cancel();
  EXPECT_TRUE(is_cancelled(*one.get()));
  EXPECT_TRUE(is_cancelled(*two.get()));
}

TEST_F(Cancellation, AHandleCallRefusesOnceShutdownBeganAndSpawnsNothing) {
  EXPECT_EQ(client_handles_test::run(handles::handle_call<int>(runtime_, at_once(started_, 1))), ClientResult<int>(1));
  runtime_->shutdown();
  EXPECT_TRUE(is_cancelled(client_handles_test::run(handles::handle_call<int>(runtime_, at_once(started_, 1)))));
  EXPECT_EQ(started_->load(), 1);
}

// ---- Handles of a core against a scripted server ----

using testing::KeepAll;
using testing::MemoryStore;
using testing::SignedInIdentity;
using testing::TestKeys;

std::string entry_json(int n, std::string_view phrase) {
  char id[40];
  std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012x", n);
  return R"({"entryId":")" + std::string(id) + R"(","phrase":")" + std::string(phrase) + R"(","normalizedForm":")" +
         protocol::text::normalize_phrase(phrase) +
         R"(","weight":1,"createdAt":"2026-01-02T03:04:05Z","updatedAt":"2026-01-02T03:04:05Z"})";
}

std::string page_json(const std::vector<std::string>& items, std::optional<std::string> next, int total) {
  std::string out = R"({"items":[)";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  out += "]";
  if (next) out += R"(,"nextCursor":")" + *next + "\"";
  return out + R"(,"total":)" + std::to_string(total) + "}";
}

std::string preferences_json(std::int64_t revision) {
  return R"({"locale":"en-GB","writingStyle":{"removeDisfluencies":true,"addPunctuation":true,)"
         R"("applySpokenCorrections":false,"tidyGrammar":true,"numbersAsDigits":false,"allowEmoji":false,)"
         R"("profanity":"soften"},"defaultStyle":"casual","contextEnabled":true,"apps":[],"revision":)" +
         std::to_string(revision) + R"(,"updatedAt":"2024-05-01T08:30:00.123Z"})";
}

class ClientHandles : public ::testing::Test {
 protected:
  ClientHandles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velunor-ffi-handles-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
    caches_ = pattern;
  }
  ~ClientHandles() override {
    if (core_) run(core_->shutdown_completed());
    std::error_code ignored;
    std::filesystem::remove_all(caches_, ignored);
  }

  // A core whose client talks to the scripted server.
  std::shared_ptr<core::Core> core(bool with_client = true) {
    auto config = testing::loopback_config(server_.port(), caches_.string());
    if (!with_client) config.testing = std::nullopt;
    auto made = core::Core::with_seams(
        std::move(config),
        gen::PlatformPorts{keys_, store_, identity_, std::make_shared<KeepAll>(), std::nullopt, std::nullopt}, {});
    EXPECT_TRUE(made);
    core_ = made ? *made : nullptr;
    return core_;
  }
  // A core whose device the server enrolled.
  std::shared_ptr<core::Core> enrolled() {
    auto built = core();
    server_.push(HttpReply::with_status(201, kDevice));
    const auto device = run((*built->account())->enroll_device(name(), std::nullopt, std::nullopt));
    if (!device) ADD_FAILURE() << device.error() << " after " << server_.requests().size() << " requests";
    return built;
  }
  static pg::DeviceName name() { return *pg::DeviceName::make(protocol::runtime::NativeText::from_text("Studio")); }
  std::size_t requests() const { return server_.requests().size(); }

  std::filesystem::path caches_;
  TestHttpServer server_;
  std::shared_ptr<TestKeys> keys_ = std::make_shared<TestKeys>();
  std::shared_ptr<MemoryStore> store_ = std::make_shared<MemoryStore>();
  std::shared_ptr<SignedInIdentity> identity_ = std::make_shared<SignedInIdentity>();
  std::shared_ptr<core::Core> core_;
};

TEST_F(ClientHandles, AClientLessCoreHasNoHandlesAndEachCallMakesANewOne) {
  const auto without = core(false);
  EXPECT_FALSE(without->account());
  EXPECT_FALSE(without->preferences());
  EXPECT_FALSE(without->dictionary());
  EXPECT_FALSE(without->application_policy());
  run(without->shutdown_completed());

  const auto with = core();
  const auto first = with->account();
  const auto second = with->account();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->get(), second->get());
  EXPECT_TRUE(with->preferences() && with->dictionary() && with->application_policy());
}

TEST_F(ClientHandles, OnceShutDownEveryCallIsCancelledAndNothingReachesTheServer) {
  const auto built = core();
  const auto account = *built->account();
  const auto preferences = *built->preferences();
  const auto dictionary = *built->dictionary();
  built->shutdown();
  const auto cancelled = [](const auto& result) { return !result && result.error() == ClientError::cancelled(); };
  EXPECT_TRUE(cancelled(run(account->bootstrap(false, std::nullopt))));
  EXPECT_TRUE(cancelled(run(account->policy_bootstrap(std::nullopt))));
  EXPECT_TRUE(cancelled(run(account->enroll_device(name(), std::nullopt, std::nullopt))));
  EXPECT_TRUE(cancelled(run(account->ensure_enrolled(name(), std::nullopt, std::nullopt))));
  EXPECT_TRUE(cancelled(run(account->sign_out())));
  EXPECT_TRUE(cancelled(run(preferences->cached_preferences(std::nullopt))));
  EXPECT_FALSE(run(preferences->cached()));
  EXPECT_TRUE(cancelled(run(dictionary->listing(client::dictionary::DictionarySearch::all(), 10, std::nullopt))));
  EXPECT_EQ(requests(), 0U);
  EXPECT_EQ(identity_->sign_outs.load(), 0);
}

TEST_F(ClientHandles, TheDictionaryListsEveryPageInOrderWithTheFirstPagesTotal) {
  const auto built = enrolled();
  const auto dictionary = *built->dictionary();
  server_.push(HttpReply::with_status(200, page_json({entry_json(1, "alpha"), entry_json(2, "beta")}, "c1", 5)));
  server_.push(HttpReply::with_status(200, page_json({entry_json(3, "gamma")}, "c2", 9)));
  server_.push(HttpReply::with_status(200, page_json({entry_json(4, "delta")}, std::nullopt, 9)));
  const auto listing = run(dictionary->listing(client::dictionary::DictionarySearch::all(), 2, std::nullopt));
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->entries.size(), 4U);
  EXPECT_EQ(listing->entries[0].phrase().text(), "alpha");
  EXPECT_EQ(listing->entries[3].phrase().text(), "delta");
  EXPECT_EQ(listing->total_matches, 5);
  const auto traffic = server_.requests();
  ASSERT_EQ(traffic.size(), 4U);
  for (std::size_t page = 1; page < 4; ++page) EXPECT_EQ(traffic[page].target.find("q="), std::string::npos);
  EXPECT_NE(traffic[3].target.find("cursor=c2"), std::string::npos) << traffic[3].target;

  // A search sends its text; an empty dictionary answers the first total.
  server_.push(HttpReply::with_status(200, page_json({}, std::nullopt, 0)));
  const auto searched = run(dictionary->listing(
      client::dictionary::DictionarySearch::with(protocol::runtime::NativeText::from_text("al")), 2, std::nullopt));
  ASSERT_TRUE(searched);
  EXPECT_TRUE(searched->entries.empty());
  EXPECT_EQ(searched->total_matches, 0);
  EXPECT_NE(server_.requests().back().target.find("q=al"), std::string::npos) << server_.requests().back().target;
}

TEST_F(ClientHandles, ADictionaryThatNeverEndsItsCursorsStopsAfterItsPageBudget) {
  const auto built = enrolled();
  const std::size_t before = requests();
  server_.respond_with(
      [](const client::testing::RecordedRequest&) { return HttpReply::with_status(200, page_json({}, "more", 0)); });
  const auto listing =
      run((*built->dictionary())->listing(client::dictionary::DictionarySearch::all(), 100, std::nullopt));
  ASSERT_FALSE(listing);
  EXPECT_EQ(listing.error(), ClientError::protocol_violation());
  EXPECT_EQ(requests() - before, 7U);
}

TEST_F(ClientHandles, ACancelDuringAPageReturnsNoPartialListing) {
  const auto built = enrolled();
  server_.push(HttpReply::with_status(200, page_json({entry_json(1, "alpha")}, "c1", 2)));
  auto stalled = HttpReply::with_status(200, page_json({entry_json(2, "beta")}, std::nullopt, 2));
  stalled.stall_at = Point::BeforeReply;
  server_.push(stalled);
  const auto token = CancelToken::make();
  auto listing = started((*built->dictionary())->listing(client::dictionary::DictionarySearch::all(), 1, token));
  ASSERT_TRUE(server_.wait_until_stalled(1));
  token->cancel();
  const auto result = *listing.get();
  server_.release();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ClientError::cancelled());
}

TEST_F(ClientHandles, APreferencesReadCancelledWhileTheServerHoldsItRecordsNothing) {
  const auto built = enrolled();
  const auto preferences = *built->preferences();
  EXPECT_FALSE(run(preferences->cached())) << "nothing cached yet";

  // Cancelled before: nothing is sent.
  const auto before = CancelToken::make();
  before->cancel();
  const std::size_t sent = requests();
  EXPECT_EQ(run(preferences->cached_preferences(before)).error(), ClientError::cancelled());
  EXPECT_EQ(requests(), sent);

  // Cancelled while the server holds its answer: the late answer is not kept.
  auto held = HttpReply::with_status(200, preferences_json(3));
  held.stall_at = Point::BeforeReply;
  server_.push(held);
  const auto during = CancelToken::make();
  auto reading = started(preferences->cached_preferences(during));
  ASSERT_TRUE(server_.wait_until_stalled(1));
  during->cancel();
  EXPECT_EQ(reading.get()->error(), ClientError::cancelled());
  server_.release();
  EXPECT_FALSE(run(preferences->cached()));

  // A read that runs to its end is what the cache then holds.
  server_.push(HttpReply::with_status(200, preferences_json(4)));
  const auto fetched = run(preferences->cached_preferences(std::nullopt));
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->revision().value(), 4);
  const auto cached = run(preferences->cached());
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->value, *fetched);
}

TEST_F(ClientHandles, SignOutAsksTheIdentityAndReportsItsRefusal) {
  const auto built = core();
  const auto account = *built->account();
  EXPECT_TRUE(run(account->sign_out()));
  identity_->sign_out_failure = client::error::IdentityFailure::offline;
  const auto refused = run(account->sign_out());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ClientError::identity(client::error::IdentityFailure::offline));
  EXPECT_EQ(identity_->sign_outs.load(), 2);
}

TEST_F(ClientHandles, TheApplicationPolicyAsksThePublishedView) {
  const auto policy = *core()->application_policy();
  // Nothing stored yet: the restrictive view.
  EXPECT_FALSE(policy->allows("com.example.notes", {pg::ApplicationPolicyOperation::directInsert}));
  EXPECT_FALSE(policy->allows("com.example.notes", {pg::ApplicationPolicyOperation::clipboardPaste,
                                                    pg::ApplicationPolicyOperation::replaceSelection}));
}

// The future of an async entry, driven to its end: its status and buffer.
struct Completed {
  CoreCallStatus status{0, CoreBuffer{0, 0, nullptr}};
  CoreBuffer buffer{0, 0, nullptr};
};

Completed completed(std::uint64_t future) {
  for (;;) {
    std::promise<std::int8_t> polled;
    velunor_ffi_future_poll_core_buffer(
        future,
        [](std::uint64_t data, std::int8_t code) {
          reinterpret_cast<std::promise<std::int8_t>*>(data)->set_value(code);
        },
        reinterpret_cast<std::uint64_t>(&polled));
    if (polled.get_future().get() == 0) break;
  }
  Completed done;
  done.buffer = velunor_ffi_future_complete_core_buffer(future, &done.status);
  velunor_ffi_future_free_core_buffer(future);
  return done;
}

std::string message(const CoreCallStatus& status) {
  const auto bytes = testing::received(status.error_buf);
  return {bytes.begin(), bytes.end()};
}

TEST_F(ClientHandles, ArgumentsThatDoNotLiftAreNamedAndNothingRuns) {
  const auto built = core();
  const auto account = make_handle(*built->account());
  const auto refused = completed(velunor_ffi_fn_method_coreaccount_enroll_device(
      account, testing::shell_buffer({}), testing::shell_buffer({0}), testing::shell_buffer({0})));
  EXPECT_EQ(refused.status.code, 2);
  EXPECT_TRUE(message(refused.status).starts_with("Failed to convert arg 'name':")) << message(refused.status);
  EXPECT_EQ(requests(), 0U);

  const auto policy = make_handle(*built->application_policy());
  CoreCallStatus status{0, CoreBuffer{0, 0, nullptr}};
  const auto allowed = velunor_ffi_fn_method_coreapplicationpolicy_allows(
      policy, testing::shell_buffer({'a'}), testing::shell_buffer({0, 0, 0, 1, 0, 0, 0, 4}), &status);
  EXPECT_EQ(allowed, 0);
  EXPECT_EQ(status.code, 2);
  EXPECT_TRUE(message(status).starts_with("Failed to convert arg 'operations':")) << message(status);
}

// A bootstrap answer listing this device; in the platform form when
// `members` names the contract.
std::string bootstrap_json(std::string_view members) {
  return R"({"userId":"0b9a7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d","preferences":)" + preferences_json(7) +
         R"(,"devices":[)" + std::string(kDevice) +
         R"(],"usage":{"period":{"start":"2024-05-01T00:00:00Z","end":"2024-06-01T00:00:00Z"},"entries":[],)"
         R"("display":{"periodKind":"calendarMonth","empty":true}},)"
         R"("protocol":{"current":2,"minimumAgentVersion":"1.2.0"},"notices":[],)"
         R"("serverTime":"2024-05-14T12:00:00.500Z")" +
         std::string(members) + "}";
}
constexpr std::string_view kPlatformManaged =
    R"(,"policyContract":"api-policy-2","accountCapabilities":{"preferenceIntents":true,"writingTonePresets":true})";
constexpr std::string_view kLegacyContract = R"(,"policyContract":"api-policy-1")";

template <typename Body>
bool api_error_is(const ClientError& error) {
  const auto* api = error.as<ClientError::Api>();
  return api != nullptr && std::holds_alternative<Body>(api->body.value());
}

TEST_F(ClientHandles, ABootstrapIsValidatedOnlyUnderThePlatformContractWithManagement) {
  const auto account = *enrolled()->account();
  struct Row {
    const char* what;
    std::string answer;
    bool legacy_call;
    bool validated;
  } const rows[] = {
      {"platform form with management", bootstrap_json(kPlatformManaged), false, true},
      {"legacy form: management read-only", bootstrap_json(""), true, false},
      {"legacy contract", bootstrap_json(kLegacyContract), true, false},
  };
  for (const auto& row : rows) {
    server_.respond_with(
        [answer = row.answer](const client::testing::RecordedRequest&) { return HttpReply::with_status(200, answer); });
    const auto read =
        row.legacy_call ? run(account->policy_bootstrap(std::nullopt)) : run(account->bootstrap(true, std::nullopt));
    ASSERT_TRUE(read) << row.what << ": " << read.error();
    EXPECT_EQ(read->platform_contract_validated, row.validated) << row.what;
    ASSERT_EQ(read->devices.size(), 1U) << row.what;
    EXPECT_EQ(read->devices[0].name().text(), "Studio") << row.what;
  }
}

TEST_F(ClientHandles, ABootstrapWithRetryDiscoversTheContractAgain) {
  const auto account = *enrolled()->account();
  // A legacy-form answer: the discovery learns that the server has no
  // platform contract, and the next read asks without the contract query.
  server_.respond_with(
      [](const client::testing::RecordedRequest&) { return HttpReply::with_status(200, bootstrap_json("")); });
  ASSERT_TRUE(run(account->bootstrap(false, std::nullopt)));
  const auto discovery = server_.requests().back().target;
  EXPECT_NE(discovery, "/v1/bootstrap");
  ASSERT_TRUE(run(account->bootstrap(false, std::nullopt)));
  EXPECT_EQ(server_.requests().back().target, "/v1/bootstrap") << "the known contract is reused";
  ASSERT_TRUE(run(account->bootstrap(true, std::nullopt)));
  EXPECT_EQ(server_.requests().back().target, discovery) << "the contract is discovered again";
}

TEST_F(ClientHandles, EnsureEnrolledRepairsAnUnknownOrAlreadyEnrolledDeviceOnce) {
  const auto built = core();
  const auto account = *built->account();
  const auto proof = [](std::string_view reason) {
    return HttpReply::with_status(401, R"({"_tag":"DeviceProofRejected","reason":")" + std::string(reason) + "\"}");
  };
  const auto conflict = HttpReply::with_status(409, R"({"_tag":"Conflict","reason":"deviceAlreadyEnrolled"})");
  struct Row {
    const char* what;
    std::vector<HttpReply> answers;
    bool enrolled;
    std::size_t requests;
  } const rows[] = {
      {"revoked: no repair", {proof("deviceRevoked")}, false, 1},
      {"already enrolled, then enrolled", {conflict, HttpReply::with_status(201, kDevice)}, true, 2},
      {"unknown device, then enrolled", {proof("unknownDevice"), HttpReply::with_status(201, kDevice)}, true, 2},
      {"already enrolled twice: the second failure is final", {conflict, conflict}, false, 2},
  };
  for (const auto& row : rows) {
    for (const auto& answer : row.answers) server_.push(answer);
    const std::size_t before = requests();
    const auto device = run(account->ensure_enrolled(name(), std::nullopt, std::nullopt));
    EXPECT_EQ(requests() - before, row.requests) << row.what;
    EXPECT_EQ(device.has_value(), row.enrolled) << row.what;
    if (!device) {
      EXPECT_TRUE(api_error_is<pg::Conflict>(device.error()) || api_error_is<pg::DeviceProofRejected>(device.error()))
          << row.what << ": " << device.error();
    }
  }
}

TEST_F(ClientHandles, EnsureEnrolledCancelledAfterTheRepairLeavesTheCredentialsDestroyed) {
  const auto built = enrolled();
  ASSERT_TRUE(run(built->device_enrolled()));
  server_.push(HttpReply::with_status(409, R"({"_tag":"Conflict","reason":"deviceAlreadyEnrolled"})"));
  auto held = HttpReply::with_status(201, kDevice);
  held.stall_at = Point::BeforeReply;
  server_.push(held);
  const auto token = CancelToken::make();
  auto enrolling = started((*built->account())->ensure_enrolled(name(), std::nullopt, token));
  ASSERT_TRUE(server_.wait_until_stalled(1));
  token->cancel();
  const auto result = *enrolling.get();
  server_.release();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ClientError::cancelled());
  EXPECT_FALSE(run(built->device_enrolled()));
}

TEST_F(ClientHandles, OverlappingReadsKeepTheLaterStampedAnswer) {
  const auto built = enrolled();
  const auto preferences = *built->preferences();
  auto slow = HttpReply::with_status(200, preferences_json(5));
  slow.stall_at = Point::BeforeReply;
  server_.push(slow);
  server_.push(HttpReply::with_status(200, preferences_json(6)));
  auto earlier = started(preferences->cached_preferences(std::nullopt));
  ASSERT_TRUE(server_.wait_until_stalled(1));
  const auto later = run(preferences->cached_preferences(std::nullopt));
  ASSERT_TRUE(later);
  server_.release();
  const auto first = *earlier.get();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->revision().value(), 5);
  const auto cached = run(preferences->cached());
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->value.revision().value(), 6);
}

TEST_F(ClientHandles, AnUpdateInDoubtOrInConflictLeavesNoCachedPreferences) {
  const auto built = enrolled();
  const auto preferences = *built->preferences();
  client::preferences::PreferencesPatch patch;
  patch.revision = 7;
  patch.context_enabled = false;
  struct Row {
    const char* what;
    HttpReply answer;
    bool (*expected)(const ClientError&);
  } const rows[] = {
      {"conflict", HttpReply::with_status(409, R"({"_tag":"Conflict","reason":"revisionMismatch"})"),
       [](const ClientError& error) { return api_error_is<pg::Conflict>(error); }},
      {"dropped after the request", HttpReply::dropping_at(Point::BeforeReply),
       [](const ClientError& error) { return error.as<ClientError::Indeterminate>() != nullptr; }},
  };
  for (const auto& row : rows) {
    server_.push(HttpReply::with_status(200, preferences_json(7)));
    ASSERT_TRUE(run(preferences->cached_preferences(std::nullopt))) << row.what;
    ASSERT_TRUE(run(preferences->cached())) << row.what;
    server_.push(row.answer);
    const auto updated = run(preferences->cached_update_preferences(patch, std::nullopt));
    ASSERT_FALSE(updated) << row.what;
    EXPECT_TRUE(row.expected(updated.error())) << row.what << ": " << updated.error();
    EXPECT_FALSE(run(preferences->cached())) << row.what;
  }
  // A change that goes through is what the cache holds.
  server_.push(HttpReply::with_status(200, preferences_json(8)));
  const auto changed = run(preferences->cached_update_preferences(patch, std::nullopt));
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_EQ(run(preferences->cached())->value.revision().value(), 8);
}

TEST_F(ClientHandles, AListingRefusesBadPageSizesAndUndecodablePages) {
  const auto dictionary = *enrolled()->dictionary();
  const std::size_t before = requests();
  for (const std::int64_t size : {0, -5}) {
    const auto listing = run(dictionary->listing(client::dictionary::DictionarySearch::all(), size, std::nullopt));
    ASSERT_FALSE(listing) << size;
    EXPECT_EQ(listing.error(), ClientError::local(client::error::LocalFailure::invalidInput)) << size;
  }
  EXPECT_EQ(requests(), before) << "a refused query is never sent";
  server_.push(HttpReply::with_status(200, R"({"items":5,"total":1})"));
  const auto undecodable = run(dictionary->listing(client::dictionary::DictionarySearch::all(), 10, std::nullopt));
  ASSERT_FALSE(undecodable);
  EXPECT_EQ(undecodable.error(), ClientError::protocol_violation());
}

}  // namespace client_handles_test
}  // namespace velunor::ffi
