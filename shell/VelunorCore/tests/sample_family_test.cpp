// The sample family end to end: the generated shell half over the runtime,
// calling the sample core built as a shared library through its C header.
// Core runtime threads finish the futures; core proxies call the shell's
// tables back.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "VelunorCore/generated/sample_converters.hpp"
#include "VelunorCore/generated/sample_objects.hpp"
#include "run_awaitable.hpp"
#include "test_buffers.hpp"

namespace VelunorCore {
namespace {

namespace asio = boost::asio;

using testing::run;

TEST(SampleFamily, SynchronousCallsCrossBothWays) {
  auto counter = SampleCounter::make(5);
  EXPECT_EQ(counter->add(3), 8u);
  EXPECT_EQ(counter->add(1), 9u) << "the wrapper's own handle outlives each call's clone";
  EXPECT_EQ(counter->label(std::string("n"), {1, 2}), std::optional<std::string>("n 1 2"));

  const auto refused = SampleCounter::checked(0);
  ASSERT_FALSE(refused);
  ASSERT_NE(refused.error().typed(), nullptr);
  EXPECT_EQ(*refused.error().typed(), Failure{Failure::refused{}});

  Scalars scalars;
  scalars.flag = true;
  scalars.label = "é";
  scalars.blob = {1, 2};
  scalars.elapsed = 1.5;
  EXPECT_EQ(sampleEcho(scalars), scalars);
}

TEST(SampleFamily, FuturesAreFinishedByTheCoresThreads) {
  EXPECT_TRUE(run(sampleReady()));
  auto counter = SampleCounter::make(1);
  Request request{"123e4567-e89b-42d3-a456-426614174000", FieldState::empty};
  const auto report = run(counter->report(request));
  ASSERT_TRUE(report);
  EXPECT_EQ(report->outcome, Outcome::applied);

  // An argument the core cannot read: the future still comes, and completes
  // with the conversion message.
  request.id = "not an id";
  const auto unreadable = run(counter->report(request));
  ASSERT_FALSE(unreadable);
  ASSERT_NE(unreadable.error().internal(), nullptr);
  EXPECT_EQ(unreadable.error().internal()->kind(), BoundaryInternalError::Kind::corePanic);
  EXPECT_TRUE(unreadable.error().internal()->description().starts_with("Failed to convert arg 'request':\n"));
  run(counter->reset());
  EXPECT_EQ(counter->add(0), 0u);
  EXPECT_EQ(boundaryContinuationHandleMap().size(), 0u);
}

TEST(SampleFamily, ManyAsyncCallsFromSeveralThreads) {
  asio::thread_pool pool(4);
  std::vector<std::future<bool>> results;
  for (int i = 0; i < 100; ++i) results.push_back(asio::co_spawn(pool, sampleReady(), asio::use_future));
  int ready = 0;
  for (auto& result : results) ready += result.get() ? 1 : 0;
  pool.join();
  EXPECT_EQ(ready, 100);
  EXPECT_EQ(boundaryContinuationHandleMap().size(), 0u);
}

// A shell implementation the core calls through the registered table.
class ShellObserver : public SampleObserver {
 public:
  explicit ShellObserver(std::string name) : name_(std::move(name)) {}
  void changed(const Phase&) override {}
  std::expected<std::optional<std::string>, BoundaryError<Failure>> fetch(const std::string& key) override {
    if (key == "missing") return std::unexpected(Failure{Failure::tooLarge{3}});
    return std::optional<std::string>(name_ + ":" + key);
  }
  std::expected<std::vector<std::uint8_t>, BoundaryError<Failure>> send(
      const std::vector<std::uint8_t>& request) override {
    return request;
  }
  bool ready() override { return readyAnswer; }
  std::int32_t count(bool flag, std::uint32_t limit) override { return flag ? static_cast<std::int32_t>(limit) : -1; }
  Pair pair(const std::string& label) override { return Pair{1, label}; }
  std::string title() override { return name_; }
  std::expected<void, BoundaryError<Failure>> store(const Scalars&) override { return {}; }
  std::shared_ptr<SampleObserver> partner(const std::shared_ptr<SampleObserver>& other) override { return other; }
  void answer(const std::shared_ptr<SampleReply>&, const std::optional<std::shared_ptr<SampleToken>>&) override {}
  Pair swap(const Pair& value) override { return Pair{value.left + 1, value.right}; }

  bool readyAnswer = true;

 private:
  std::string name_;
};

using ObserverConverter = BoundaryConverter<std::shared_ptr<SampleObserver>>;

TEST(SampleFamily, TheCoreCallsShellObjectsBackThroughTheirTables) {
  auto shell = std::make_shared<ShellObserver>("north");
  const auto before = ObserverConverter::handleMap().size();

  // An odd handle given to an interface entry: the core's proxy calls the
  // shell straight back, and drops the handle with its last reference.
  const auto title = coreCall(
      [&](CoreCallStatus* status) {
        return velunor_ffi_fn_method_sampleobserver_title(ObserverConverter::lower(shell), status);
      },
      [](CoreBuffer raw) { return liftString(raw); });
  EXPECT_EQ(title, "north");
  EXPECT_EQ(ObserverConverter::handleMap().size(), before) << "slot 0 took the entry out";

  for (const bool answer : {true, false}) {
    shell->readyAnswer = answer;
    const auto ready = coreCall([&](CoreCallStatus* status) {
      return velunor_ffi_fn_method_sampleobserver_ready(ObserverConverter::lower(shell), status);
    });
    EXPECT_EQ(ready, answer ? 1 : 0) << "a Boolean crosses as exactly 1 or 0";
  }

  const auto missing = coreCallWithError<Failure>(
      [&](CoreCallStatus* status) {
        return velunor_ffi_fn_method_sampleobserver_fetch(ObserverConverter::lower(shell), testing::coreBytes({}),
                                                          status);
      },
      [](CoreBuffer raw) { return raw; });
  ASSERT_TRUE(missing) << "an empty key reads as the empty text";
  const auto fetched = liftWith(*missing, [](BoundaryReader& in) {
    return in.readTag() ? std::optional<std::string>(in.readString()) : std::nullopt;
  });
  EXPECT_EQ(fetched, std::optional<std::string>("north:"));
  EXPECT_EQ(ObserverConverter::handleMap().size(), before);
}

TEST(SampleFamily, ASlotThatLowersAndLiftsItsOwnInterfaceDoesNotDeadlock) {
  auto first = std::make_shared<ShellObserver>("first");
  auto second = std::make_shared<ShellObserver>("second");
  const auto before = ObserverConverter::handleMap().size();
  const auto partner = coreCall(
      [&](CoreCallStatus* status) {
        return velunor_ffi_fn_method_sampleobserver_partner(ObserverConverter::lower(first),
                                                            ObserverConverter::lower(second), status);
      },
      [](std::uint64_t handle) { return ObserverConverter::lift(handle); });
  EXPECT_EQ(partner, second) << "the shell's own object comes back";
  EXPECT_EQ(ObserverConverter::handleMap().size(), before);
}

}  // namespace
}  // namespace VelunorCore
