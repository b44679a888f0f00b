// The generated shell half against the sample core it was generated with:
// the wrappers of core objects and free functions call the generated core
// entries through the C header, and a shell object handed to the core is
// called back through the registered table and handed back through slot 0.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorCore/generated/sample_converters.hpp"
#include "VelunorCore/generated/sample_objects.hpp"
#include "run_awaitable.hpp"

namespace VelunorCore {
namespace {

using testing::run;

Failure refused() { return Failure{Failure::refused{}}; }

TEST(GeneratedHalf, ObjectWrappersAndFreeFunctionsCallTheirCoreEntries) {
  const auto counter = SampleCounter::make(5);
  EXPECT_EQ(counter->add(3), 8u);
  EXPECT_EQ(counter->add(0), 8u) << "the wrapper keeps its handle: the entry consumed a clone";

  EXPECT_EQ(counter->label("n", {1, 2}), std::optional<std::string>("n 1 2"));
  EXPECT_EQ(counter->label(std::nullopt, {7}), std::nullopt);

  const auto checked = SampleCounter::checked(4);
  ASSERT_TRUE(checked);
  EXPECT_EQ((*checked)->add(1), 5u);
  const auto refusedStart = SampleCounter::checked(0);
  ASSERT_FALSE(refusedStart);
  ASSERT_NE(refusedStart.error().typed(), nullptr);
  EXPECT_EQ(*refusedStart.error().typed(), refused());

  Scalars scalars;
  scalars.flag = true;
  scalars.small = 65535;
  scalars.signedLarge = -3;
  scalars.double_ = 0.5;
  scalars.label = "héllo";
  scalars.blob = {0, 255};
  scalars.elapsed = 1.25;
  EXPECT_EQ(sampleEcho(scalars), scalars);
}

TEST(GeneratedHalf, AsyncWrappersDriveTheCoreFutures) {
  const auto counter = SampleCounter::make(2);
  const auto report = run(counter->report(Request{"3f2b8c4e-1d2a-4b6c-9e8f-0a1b2c3d4e5f", FieldState::hasText}));
  ASSERT_TRUE(report) << (report.error().internal() ? report.error().internal()->description() : "typed");
  EXPECT_EQ(*report, (Report{Phase{Phase::idle{}}, Outcome::applied}));

  const auto failed = run(counter->report(Request{"00000000-0000-4000-8000-000000000000", FieldState::empty}));
  ASSERT_FALSE(failed);
  ASSERT_NE(failed.error().typed(), nullptr);
  EXPECT_EQ(*failed.error().typed(), refused());

  run(counter->reset());
  EXPECT_EQ(counter->add(0), 0u);
  EXPECT_TRUE(run(sampleReady()));
}

TEST(GeneratedHalf, AnArgumentTheCoreCannotReadComesBackAsAPanicOfATypedCall) {
  const auto counter = SampleCounter::make(0);
  // An identifier that is no UUID is refused by the wire text type's
  // constructor: the future completes with the conversion message.
  const auto refusedId = run(counter->report(Request{"", FieldState::empty}));
  ASSERT_FALSE(refusedId);
  ASSERT_NE(refusedId.error().internal(), nullptr);
  EXPECT_EQ(refusedId.error().internal()->kind(), BoundaryInternalError::Kind::corePanic);
  EXPECT_TRUE(refusedId.error().internal()->description().starts_with("Failed to convert arg 'request':\n"))
      << refusedId.error().internal()->description();
}

TEST(GeneratedHalf, ACoreImplementationIsCalledThroughItsWrapper) {
  const auto observer = sampleObserver();
  ASSERT_NE(std::dynamic_pointer_cast<SampleObserverImpl>(observer), nullptr) << "an even handle lifts to the wrapper";
  EXPECT_EQ(observer->pair("ab"), (Pair{2, "ab"}));
  EXPECT_EQ(observer->count(true, 3), 6);
  EXPECT_EQ(observer->swap(Pair{1, std::nullopt}), (Pair{2, std::nullopt}));
  const auto fetched = observer->fetch("k");
  ASSERT_TRUE(fetched);
  EXPECT_EQ(*fetched, std::optional<std::string>("k?"));

  // Handed back to the core it crosses as a clone of its own handle; the
  // shell's table of that interface is not touched.
  const auto before = BoundaryConverter<std::shared_ptr<SampleObserver>>::handleMap().size();
  const auto handle = BoundaryConverter<std::shared_ptr<SampleObserver>>::lower(observer);
  EXPECT_EQ(handle % 2, 0u);
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<SampleObserver>>::handleMap().size(), before);
  CoreCallStatus status{};
  EXPECT_EQ(liftString(velunor_ffi_fn_method_sampleobserver_title(handle, &status)), "core");
  EXPECT_EQ(status.code, 0) << "the entry consumed the clone; the wrapper frees its own handle when it goes";
}

// A shell implementation that records what the core asked of it.
class ShellObserver final : public SampleObserver {
 public:
  explicit ShellObserver(std::atomic<int>* alive) : alive_(alive) { ++*alive_; }
  ~ShellObserver() override { --*alive_; }

  void changed(const Phase&) override {}
  std::expected<std::optional<std::string>, BoundaryError<Failure>> fetch(const std::string& key) override {
    if (key == "missing") return std::unexpected(BoundaryError<Failure>(Failure{Failure::tooLarge{7}}));
    if (key == "broken") {
      return std::unexpected(BoundaryError<Failure>(BoundaryInternalError::corePanic("shell broke")));
    }
    return std::optional<std::string>(key + "!");
  }
  std::expected<std::vector<std::uint8_t>, BoundaryError<Failure>> send(
      const std::vector<std::uint8_t>& request) override {
    return request;
  }
  bool ready() override { return true; }
  std::int32_t count(bool flag, std::uint32_t limit) override { return flag ? static_cast<std::int32_t>(limit) : -1; }
  Pair pair(const std::string& label) override { return Pair{static_cast<std::int32_t>(label.size()), label}; }
  std::string title() override { return "title"; }
  std::expected<void, BoundaryError<Failure>> store(const Scalars&) override { return {}; }
  std::shared_ptr<SampleObserver> partner(const std::shared_ptr<SampleObserver>& other) override { return other; }
  void answer(const std::shared_ptr<SampleReply>&, const std::optional<std::shared_ptr<SampleToken>>&) override {}
  Pair swap(const Pair& value) override { return Pair{-value.left, value.right}; }

 private:
  std::atomic<int>* alive_;
};

// The shell's object as the receiver of an exported interface method: the
// core wraps the odd handle in its proxy, which calls the shell back
// through the registered table and hands the handle back when it goes.
class ShellObjectThroughTheCore : public ::testing::Test {
 protected:
  void SetUp() override { ensureBoundaryInitialized(); }
  void TearDown() override {
    EXPECT_EQ(map().size(), 0u) << "the core handed back every handle it was given";
    EXPECT_EQ(alive, 0);
  }

  static BoundaryHandleMap<std::shared_ptr<SampleObserver>>& map() {
    return BoundaryConverter<std::shared_ptr<SampleObserver>>::handleMap();
  }
  std::uint64_t lent() {
    return BoundaryConverter<std::shared_ptr<SampleObserver>>::lower(std::make_shared<ShellObserver>(&alive));
  }

  std::atomic<int> alive{0};
};

TEST_F(ShellObjectThroughTheCore, ValuesCrossBothWaysThroughTheSlots) {
  CoreCallStatus status{};
  const auto swapped =
      liftWith(velunor_ffi_fn_method_sampleobserver_swap(lent(), lowerWith([](BoundaryWriter& out) {
                                                           BoundaryConverter<Pair>::write(Pair{4, "x"}, out);
                                                         }),
                                                         &status),
               [](BoundaryReader& in) { return BoundaryConverter<Pair>::read(in); });
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(swapped, (Pair{-4, "x"}));

  EXPECT_EQ(velunor_ffi_fn_method_sampleobserver_count(lent(), 1, 9, &status), 9);
  EXPECT_EQ(velunor_ffi_fn_method_sampleobserver_ready(lent(), &status), 1);
  EXPECT_EQ(liftString(velunor_ffi_fn_method_sampleobserver_title(lent(), &status)), "title");
  EXPECT_EQ(status.code, 0);
}

TEST_F(ShellObjectThroughTheCore, AShellErrorReachesTheShellAgainAsItsTypedError) {
  CoreCallStatus status{};
  (void)velunor_ffi_fn_method_sampleobserver_fetch(lent(), lowerString("missing"), &status);
  ASSERT_EQ(status.code, 1);
  EXPECT_EQ(liftBuffer<Failure>(status.error_buf), (Failure{Failure::tooLarge{7}}));

  // Any other failure of the shell is the declared error's unexpected case,
  // whose reason carries the shell's text.
  status = CoreCallStatus{};
  (void)velunor_ffi_fn_method_sampleobserver_fetch(lent(), lowerString("broken"), &status);
  ASSERT_EQ(status.code, 1);
  const auto unexpected = liftBuffer<Failure>(status.error_buf);
  ASSERT_TRUE(std::holds_alternative<Failure::unexpected>(unexpected.value));
  EXPECT_NE(std::get<Failure::unexpected>(unexpected.value).reason.find("shell broke"), std::string::npos);
}

TEST_F(ShellObjectThroughTheCore, AShellObjectHandedBackIsTheSameObject) {
  const auto shared = std::make_shared<ShellObserver>(&alive);
  CoreCallStatus status{};
  // The core's proxy of the receiver asks its partner, which the shell
  // answers with the object it was given: it crosses back as a fresh odd
  // handle and lifts to the very object.
  const auto answered = velunor_ffi_fn_method_sampleobserver_partner(
      lent(), BoundaryConverter<std::shared_ptr<SampleObserver>>::lower(shared), &status);
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(answered % 2, 1u);
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<SampleObserver>>::lift(answered), shared);
}

}  // namespace
}  // namespace VelunorCore
