// The core calling the shell through callback proxies. The test plays the
// shell through the C header only: real C tables registered through the real
// registration exports, an odd-handle map of its own objects, scripted
// answers made with the real buffer export, and counted slots 0 and 1.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <latch>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "counting_allocator.hpp"
#include "sample_buffers.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/ffi/callback.hpp"
#include "velunor/ffi/generated/sample_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/object_cell.hpp"

namespace {

using velunor::ffi::Converter;
using velunor::ffi::testing::Bytes;
using velunor::ffi::testing::received;
using velunor::ffi::testing::shell_buffer;
using velunor::ffi::testing::text_bytes;
namespace gen = velunor::ffi::generated;
using Observer = std::shared_ptr<gen::SampleObserver>;

// The shell: its objects under odd handles, the slots it saw called, and the
// answer it gives to the next method call.
struct Shell {
  std::mutex mutex;
  std::map<std::uint64_t, int> objects;
  std::uint64_t next = 1;
  std::vector<std::uint64_t> freed;
  std::atomic<int> clones{0};

  std::int8_t code = 0;
  Bytes error;
  Bytes answer;
  std::int32_t scalar = 0;
  std::uint64_t handle_answer = 0;

  std::vector<Bytes> buffer_args;
  std::vector<std::int64_t> plain_args;

  std::uint64_t hold(int object) {
    std::lock_guard lock(mutex);
    const auto handle = next;
    next += 2;
    objects[handle] = object;
    return handle;
  }
  int object_at(std::uint64_t handle) {
    std::lock_guard lock(mutex);
    return objects.at(handle);
  }
};

Shell* shell = nullptr;

void take_arg(CoreBuffer buffer) { shell->buffer_args.push_back(received(buffer)); }

void answer_status(CoreCallStatus* status) {
  status->code = shell->code;
  if (shell->code != 0) status->error_buf = shell_buffer(shell->error);
}

void answer_buffer(CoreBuffer* result, CoreCallStatus* status) {
  answer_status(status);
  if (shell->code == 0) *result = shell_buffer(shell->answer);
}

void slot_free(std::uint64_t handle) {
  std::lock_guard lock(shell->mutex);
  shell->objects.erase(handle);
  shell->freed.push_back(handle);
}

std::uint64_t slot_clone(std::uint64_t handle) {
  ++shell->clones;
  return shell->hold(shell->object_at(handle));
}

void slot_changed(std::uint64_t, CoreBuffer phase, std::int8_t*, CoreCallStatus* status) {
  take_arg(phase);
  answer_status(status);
}

void slot_buffer_in_out(std::uint64_t, CoreBuffer arg, CoreBuffer* result, CoreCallStatus* status) {
  take_arg(arg);
  answer_buffer(result, status);
}

void slot_ready(std::uint64_t, std::int8_t* result, CoreCallStatus* status) {
  *result = static_cast<std::int8_t>(shell->scalar);
  answer_status(status);
}

void slot_count(std::uint64_t, std::int8_t flag, std::uint32_t limit, std::int32_t* result, CoreCallStatus* status) {
  std::lock_guard lock(shell->mutex);
  shell->plain_args = {flag, limit};
  *result = shell->scalar;
  status->code = 0;
}

void slot_title(std::uint64_t, CoreBuffer* result, CoreCallStatus* status) { answer_buffer(result, status); }

void slot_store(std::uint64_t, CoreBuffer value, std::int8_t*, CoreCallStatus* status) {
  take_arg(value);
  answer_status(status);
}

void slot_partner(std::uint64_t, std::uint64_t other, std::uint64_t* result, CoreCallStatus* status) {
  shell->plain_args = {static_cast<std::int64_t>(other)};
  *result = shell->handle_answer;
  answer_status(status);
}

void slot_answer(std::uint64_t, std::uint64_t reply, CoreBuffer spare, std::int8_t*, CoreCallStatus* status) {
  shell->plain_args = {static_cast<std::int64_t>(reply)};
  take_arg(spare);
  status->code = 0;
}

const SampleObserverCallbackTable table{
    slot_free,          slot_clone, slot_changed, slot_buffer_in_out, slot_buffer_in_out, slot_ready,        slot_count,
    slot_buffer_in_out, slot_title, slot_store,   slot_partner,       slot_answer,        slot_buffer_in_out};

// An implementation of the interface inside the core.
struct CoreObserver final : gen::SampleObserver {
  explicit CoreObserver(std::atomic<int>* destroyed) : destroyed(destroyed) {}
  ~CoreObserver() override { ++*destroyed; }
  void changed(const gen::Phase&) override {}
  std::expected<std::optional<std::string>, gen::Failure> fetch(const std::string&) override { return {}; }
  std::expected<std::vector<std::uint8_t>, gen::Failure> send(const std::vector<std::uint8_t>&) override { return {}; }
  bool ready() override { return true; }
  std::int32_t count(bool, std::uint32_t) override { return 0; }
  gen::Pair pair(const std::string&) override { return {}; }
  std::string title() override { return {}; }
  std::expected<void, gen::Failure> store(const gen::Scalars&) override { return {}; }
  Observer partner(const Observer& other) override { return other; }
  void answer(const std::shared_ptr<velunor::ffi::sample::SampleReply>&,
              const std::optional<std::shared_ptr<gen::SampleToken>>&) override {}
  gen::Pair swap(const gen::Pair& value) override { return value; }
  std::atomic<int>* destroyed;
};

class CallbackProxies : public ::testing::Test {
 protected:
  void SetUp() override {
    shell = &state;
    velunor_ffi_fn_init_callback_vtable_sampleobserver(&table);
  }
  void TearDown() override { shell = nullptr; }

  Observer proxy_of(int object) { return Converter<Observer>::lift(state.hold(object)); }
  void answer(std::int8_t code, Bytes error, Bytes answer = {}) {
    state.code = code;
    state.error = std::move(error);
    state.answer = std::move(answer);
  }

  Shell state;
};

gen::Failure unexpected(std::string reason) { return gen::Failure{gen::Failure::unexpected{std::move(reason)}}; }

// The shell's error holds a reason the core cannot find the memory for: the
// caller gets the declared error's unexpected case, the process goes on.
TEST_F(CallbackProxies, AnErrorThatCannotBeAllocatedIsTheDeclaredUnexpectedFailure) {
  Bytes error{0, 0, 0, 1, 0, 1, 0, 0};
  error.insert(error.end(), 65536, 'x');
  answer(1, error);
  auto proxy = proxy_of(1);
  std::expected<std::optional<std::string>, gen::Failure> fetched;
  {
    const velunor::ffi::testing::Counting counting(16 * 1024);
    fetched = proxy->fetch("key");
    EXPECT_GE(counting.largest(), 65536u);
  }
  EXPECT_EQ(fetched, std::unexpected(unexpected(std::string(velunor::ffi::error_lift_prefix) + "std::bad_alloc")));
}

TEST_F(CallbackProxies, AMethodWithADeclaredErrorTurnsEveryOutcomeIntoItsResult) {
  using Result = std::expected<std::optional<std::string>, gen::Failure>;
  const std::string prefix(velunor::ffi::error_lift_prefix);
  struct Row {
    std::int8_t code;
    Bytes error;
    Bytes answer;
    Result expected;
  };
  const std::vector<Row> rows{
      {0, {}, {1, 0, 0, 0, 2, 'h', 'i'}, Result{"hi"}},
      {0, {}, {0}, Result{std::nullopt}},
      {1, {0, 0, 0, 2, 0, 0, 0, 5}, {}, std::unexpected(gen::Failure{gen::Failure::tooLarge{5}})},
      {2, text_bytes("disk gone"), {}, std::unexpected(unexpected("disk gone"))},
      {7, text_bytes("disk gone"), {}, std::unexpected(unexpected("disk gone"))},
      {2, {}, {}, std::unexpected(unexpected(""))},
      {0, {}, {2}, std::unexpected(unexpected("unexpected tag byte for Option"))},
      {0, {}, {0, 0}, std::unexpected(unexpected("junk data left in buffer after lifting (count: 1)"))},
      {1, {}, {}, std::unexpected(unexpected(prefix + "not enough bytes remaining in buffer (0 < 4)"))},
      {1, {0, 0, 0, 9}, {}, std::unexpected(unexpected(prefix + "Invalid Failure enum value: 9"))},
  };
  auto proxy = proxy_of(1);
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "code " << int{row.code} << ", answer size " << row.answer.size());
    answer(row.code, row.error, row.answer);
    state.buffer_args.clear();
    EXPECT_EQ(proxy->fetch("key"), row.expected);
    // A text on its own crosses as its bytes, without a length.
    EXPECT_EQ(state.buffer_args, std::vector<Bytes>{text_bytes("key")});
  }
  // Without a result the success needs no answer; the failure rule is the same.
  answer(0, {});
  EXPECT_TRUE(proxy->store(gen::Scalars{}).has_value());
  answer(2, text_bytes("full"));
  const auto stored = proxy->store(gen::Scalars{});
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error(), unexpected("full"));
}

TEST_F(CallbackProxies, AMethodMarkedNonFatalReturnsItsFailureAndTheProcessGoesOn) {
  auto proxy = proxy_of(1);
  answer(2, text_bytes("no route"));
  EXPECT_EQ(proxy->send({1, 2}),
            (std::expected<std::vector<std::uint8_t>, gen::Failure>(std::unexpected(unexpected("no route")))));
  EXPECT_EQ(state.buffer_args, (std::vector<Bytes>{{0, 0, 0, 2, 1, 2}}));
}

TEST_F(CallbackProxies, AnswersOfEveryKindArriveAsTheShellGaveThem) {
  auto proxy = proxy_of(1);
  state.scalar = 1;
  EXPECT_TRUE(proxy->ready());
  state.scalar = -3;
  EXPECT_EQ(proxy->count(true, 9), -3);
  EXPECT_EQ(state.plain_args, (std::vector<std::int64_t>{1, 9}));

  const gen::Pair pair{4, "x"};
  answer(0, {}, velunor::ffi::testing::lowered(pair));
  EXPECT_EQ(proxy->pair("p"), pair);
  answer(0, {}, text_bytes("h\xC3\xA9llo"));
  EXPECT_EQ(proxy->title(), "h\xC3\xA9llo");

  state.buffer_args.clear();
  const gen::Phase phase{gen::Phase::listening{3, "par"}};
  proxy->changed(phase);
  EXPECT_EQ(state.buffer_args, std::vector<Bytes>{velunor::ffi::testing::lowered(phase)});
}

TEST_F(CallbackProxies, AMethodWithoutADeclaredErrorStopsOnAnyOutcomeButAReadableSuccess) {
  auto proxy = proxy_of(1);
  answer(2, text_bytes("gone"));
  EXPECT_DEATH(proxy->changed(gen::Phase{}),
               "Callback interface failure: UnexpectedBoundaryCallbackError\\(\"gone\"\\)");
  answer(1, {0, 0, 0, 3});
  EXPECT_DEATH(proxy->changed(gen::Phase{}), "Callback interface method returned unexpected error");
  answer(1, {});
  EXPECT_DEATH(proxy->title(), "Callback interface method returned unexpected error");
  answer(0, {});
  state.scalar = 2;
  EXPECT_DEATH(proxy->ready(),
               "Callback interface failure: UnexpectedBoundaryCallbackError\\(\"unexpected byte for Boolean\"\\)");
  Bytes long_pair = velunor::ffi::testing::lowered(gen::Pair{4, std::nullopt});
  long_pair.push_back(0);
  answer(0, {}, long_pair);
  EXPECT_DEATH(proxy->pair("p"), "junk data left in buffer after lifting \\(count: 1\\)");
}

TEST_F(CallbackProxies, AProxyWrittenTwiceGivesTwoOddHandlesForTheSameShellObject) {
  auto proxy = proxy_of(42);
  const auto first = Converter<Observer>::lower(proxy);
  const auto second = Converter<Observer>::lower(proxy);
  EXPECT_NE(first, second);
  EXPECT_EQ(first % 2, 1u);
  EXPECT_EQ(second % 2, 1u);
  EXPECT_EQ(state.object_at(first), 42);
  EXPECT_EQ(state.object_at(second), 42);
  EXPECT_EQ(state.clones, 2);
  // The core's own copies reach nothing in the shell.
  auto copy = proxy;
  copy.reset();
  EXPECT_TRUE(state.freed.empty());
}

TEST_F(CallbackProxies, ACoreObjectCrossesAsAnEvenHandleAndComesBackAsTheVeryObject) {
  std::atomic<int> destroyed{0};
  Observer own = std::make_shared<CoreObserver>(&destroyed);
  auto* const address = own.get();
  const auto handle = Converter<Observer>::lower(own);
  EXPECT_EQ(handle % 2, 0u);
  own.reset();
  EXPECT_EQ(destroyed, 0) << "the handle holds a reference";
  auto back = Converter<Observer>::lift(handle);
  EXPECT_EQ(back.get(), address);
  back.reset();
  EXPECT_EQ(destroyed, 1) << "the lifted handle carried the last reference";
  EXPECT_EQ(state.clones, 0);
}

TEST_F(CallbackProxies, ObjectsPassBothWaysThroughAMethod) {
  std::atomic<int> destroyed{0};
  Observer own = std::make_shared<CoreObserver>(&destroyed);
  auto proxy = proxy_of(1);
  state.handle_answer = state.hold(9);
  auto partner = proxy->partner(own);

  const auto sent = static_cast<std::uint64_t>(state.plain_args.at(0));
  EXPECT_EQ(sent % 2, 0u);
  EXPECT_EQ(Converter<Observer>::lift(sent), own) << "the shell handed the core's object back";
  const auto again = partner->boundary_foreign_handle();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(state.object_at(*again), 9);
}

TEST_F(CallbackProxies, ACoreObjectArgumentHandsTheShellOneReferenceItReleasesThroughTheFreeExport) {
  int destroyed = 0;
  auto reply = std::make_shared<velunor::ffi::sample::SampleReply>();
  reply->destroyed = &destroyed;
  auto proxy = proxy_of(1);
  proxy->answer(reply, std::nullopt);
  const auto handle = static_cast<std::uint64_t>(state.plain_args.at(0));
  EXPECT_EQ(handle % 2, 0u);
  EXPECT_EQ(state.buffer_args, std::vector<Bytes>{Bytes{0}}) << "an absent handle is the tag alone";
  reply.reset();
  EXPECT_EQ(destroyed, 0);
  CoreCallStatus status{};
  velunor_ffi_fn_free_samplereply(handle, &status);
  EXPECT_EQ(destroyed, 1);
}

TEST_F(CallbackProxies, TheLastReferenceOfAProxyHandsItsHandleBackOnceWhateverTheThread) {
  const auto handle = state.hold(5);
  auto proxy = Converter<Observer>::lift(handle);
  state.scalar = 11;
  // Copies call and drop the proxy at once on the core's workers and on its
  // blocking pool.
  auto runtime = velunor::async::CoreRuntime::with_workers(2, "velunor-core").value();
  constexpr int copies = 8;
  std::latch go(1);
  std::latch done(copies);
  std::atomic<int> answers{0};
  auto use = [&go, &done, &answers](Observer mine) {
    go.wait();
    for (int i = 0; i < 50; ++i) answers += mine->count(false, 1) == 11 ? 1 : 0;
    mine.reset();
    done.count_down();
  };
  std::vector<velunor::async::JoinHandle<void>> tasks;
  for (int i = 0; i < copies / 2; ++i) {
    tasks.push_back(runtime->handle().spawn([](auto use_it, Observer mine) -> boost::asio::awaitable<void> {
      use_it(std::move(mine));
      co_return;
    }(use, proxy)));
    runtime->handle().spawn_blocking([use, mine = proxy]() mutable { use(std::move(mine)); });
  }
  proxy.reset();
  go.count_down();
  done.wait();
  EXPECT_EQ(answers, copies * 50);
  EXPECT_EQ(state.freed, std::vector<std::uint64_t>{handle});
}

const SampleObserverCallbackTable* second_table() {
  static SampleObserverCallbackTable other = [] {
    auto copy = table;
    copy.ready = [](std::uint64_t, std::int8_t* result, CoreCallStatus* status) {
      *result = 0;
      status->code = 0;
    };
    return copy;
  }();
  return &other;
}

TEST_F(CallbackProxies, ASecondRegistrationServesProxiesMadeBeforeIt) {
  auto proxy = proxy_of(1);
  state.scalar = 1;
  EXPECT_TRUE(proxy->ready());
  velunor_ffi_fn_init_callback_vtable_sampleobserver(second_table());
  EXPECT_FALSE(proxy->ready());
  velunor_ffi_fn_init_callback_vtable_sampleobserver(&table);
}

TEST(CallbackRegistration, AnInterfaceUsedBeforeItsTableIsRegisteredStopsTheProcess) {
  // A fresh process, in which no test has registered the table yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* message = "Foreign pointer not set\\. The callback table of SampleObserver";
  EXPECT_DEATH(Converter<Observer>::lift(1)->changed(gen::Phase{}), message);
  EXPECT_DEATH((void)Converter<Observer>::lift(1)->boundary_foreign_handle(), message);
  EXPECT_DEATH(Converter<Observer>::lift(1).reset(), message);
}

TEST(CoreObjectHandles, CloneAndFreeCountReferencesAndLeaveTheStatusAlone) {
  std::atomic<int> destroyed{0};
  Observer own = std::make_shared<CoreObserver>(&destroyed);
  const auto handle = Converter<Observer>::lower(own);
  EXPECT_EQ(own.use_count(), 2);

  std::uint8_t byte = 0;
  CoreCallStatus status{5, CoreBuffer{1, 1, &byte}};
  EXPECT_EQ(velunor_ffi_fn_clone_sampleobserver(handle, &status), handle);
  EXPECT_EQ(velunor_ffi_fn_clone_sampleobserver(handle, &status), handle);
  velunor_ffi_fn_free_sampleobserver(handle, &status);
  velunor_ffi_fn_free_sampleobserver(handle, &status);
  EXPECT_EQ(own.use_count(), 2);
  velunor_ffi_fn_free_sampleobserver(handle, &status);
  // The cell died at the third release; the implementation the core still
  // holds lives on.
  EXPECT_EQ(own.use_count(), 1);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(status.code, 5);
  EXPECT_EQ(status.error_buf.data, &byte);
  own.reset();
  EXPECT_EQ(destroyed, 1);
}

TEST(CoreObjectHandles, ACountThatWouldPassTheLargestSigned64BitNumberStops) {
  using Held = std::shared_ptr<velunor::ffi::generated::SampleObserver>;
  const auto handle = velunor::ffi::make_handle(Held());
  velunor::ffi::counts_of(handle).strong = std::numeric_limits<std::int64_t>::max();
  CoreCallStatus status{};
  EXPECT_DEATH(velunor_ffi_fn_clone_sampleobserver(handle, &status), "reference count of a core object overflowed");
  velunor::ffi::counts_of(handle).strong = 1;
  velunor::ffi::free_handle<Held>(handle);
}

// With assertions on, the registry of live handles stops a freed handle and
// a handle of another type before any memory is touched.
TEST(CoreObjectHandles, TheRegistryStopsFreedAndWronglyTypedHandles) {
  if constexpr (!velunor::ffi::handle_registry_enabled) GTEST_SKIP() << "release build";
  int destroyed = 0;
  CoreCallStatus status{};
  const auto reply = velunor::ffi::make_handle(std::make_shared<velunor::ffi::sample::SampleReply>(&destroyed));
  EXPECT_DEATH(velunor_ffi_fn_free_sampleobserver(reply, &status),
               "velunor_ffi_fn_free_sampleobserver: handle 0x[0-9a-f]+ names a "
               "std::shared_ptr<velunor::ffi::sample::SampleReply>, not a "
               "std::shared_ptr<velunor::ffi::generated::SampleObserver>");
  const auto twin = velunor_ffi_fn_clone_samplereply(reply, &status);
  velunor_ffi_fn_free_samplereply(reply, &status);
  velunor_ffi_fn_free_samplereply(twin, &status);
  EXPECT_EQ(destroyed, 1);
  EXPECT_DEATH(velunor_ffi_fn_clone_samplereply(reply, &status),
               "velunor_ffi_fn_clone_samplereply: handle 0x[0-9a-f]+ names no live core object");
}

}  // namespace

namespace {

// The generator's own list of checksums of the entries bound now, as its
// summary prints them (a pending or unbound entry carries a mark after its
// value).
std::map<std::string, std::uint16_t> generated_checksums() {
  std::ifstream in(VELUNOR_SAMPLE_SUMMARY);
  std::map<std::string, std::uint16_t> out;
  std::string kind, name, mark;
  unsigned value = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    if (!line.starts_with("  ")) continue;  // the counts above the list
    if (words >> kind >> name >> value && !(words >> mark)) out[kind + " " + name] = static_cast<std::uint16_t>(value);
  }
  return out;
}

TEST(HousekeepingExports, EveryChecksumExportAnswersTheGeneratorsValue) {
  const std::map<std::string, std::uint16_t (*)()> exports{
      {"method SampleObserver.changed", velunor_ffi_checksum_method_sampleobserver_changed},
      {"method SampleObserver.fetch", velunor_ffi_checksum_method_sampleobserver_fetch},
      {"method SampleObserver.send", velunor_ffi_checksum_method_sampleobserver_send},
      {"method SampleObserver.ready", velunor_ffi_checksum_method_sampleobserver_ready},
      {"method SampleObserver.count", velunor_ffi_checksum_method_sampleobserver_count},
      {"method SampleObserver.pair", velunor_ffi_checksum_method_sampleobserver_pair},
      {"method SampleObserver.title", velunor_ffi_checksum_method_sampleobserver_title},
      {"method SampleObserver.store", velunor_ffi_checksum_method_sampleobserver_store},
      {"method SampleObserver.partner", velunor_ffi_checksum_method_sampleobserver_partner},
      {"method SampleObserver.answer", velunor_ffi_checksum_method_sampleobserver_answer},
      {"method SampleObserver.swap", velunor_ffi_checksum_method_sampleobserver_swap},
      {"function sample_echo", velunor_ffi_checksum_func_sample_echo},
      {"function sample_ready", velunor_ffi_checksum_func_sample_ready},
      {"function sample_observer", velunor_ffi_checksum_func_sample_observer},
      {"constructor SampleCounter.make", velunor_ffi_checksum_constructor_samplecounter_make},
      {"method SampleCounter.add", velunor_ffi_checksum_method_samplecounter_add},
      {"method SampleCounter.report", velunor_ffi_checksum_method_samplecounter_report},
      {"constructor SampleCounter.checked", velunor_ffi_checksum_constructor_samplecounter_checked},
      {"method SampleCounter.label", velunor_ffi_checksum_method_samplecounter_label},
      {"method SampleCounter.reset", velunor_ffi_checksum_method_samplecounter_reset},
      {"method SampleLease.renew", velunor_ffi_checksum_method_samplelease_renew},
      {"method SampleHolder.take", velunor_ffi_checksum_method_sampleholder_take},
      {"method SampleHolder.give", velunor_ffi_checksum_method_sampleholder_give},
      {"method SampleHolder.choose", velunor_ffi_checksum_method_sampleholder_choose},
      {"function sample_lease", velunor_ffi_checksum_func_sample_lease},
      {"function sample_leases_alive", velunor_ffi_checksum_func_sample_leases_alive},
      {"function sample_grant_label", velunor_ffi_checksum_func_sample_grant_label},
      {"function sample_holder", velunor_ffi_checksum_func_sample_holder},
  };
  const auto generated = generated_checksums();
  EXPECT_EQ(generated.size(), exports.size()) << "one export per bound entry";
  for (const auto& [entry, exported] : exports) {
    ASSERT_TRUE(generated.contains(entry)) << entry;
    EXPECT_EQ(exported(), generated.at(entry)) << entry;
  }
  EXPECT_EQ(velunor_ffi_contract_version(), 30u);
}

}  // namespace
