// The content screens as the shell holds them: each reached from its core
// accessor and driven through its wrapper to its real model and source, the
// revision an observer is told at once, a state left equal, two wrappers of
// one screen, a screen whose task ended, operations that only queue,
// wrappers without a handle, and a state that does not read.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "VelunorCore/generated/microphone_ports_objects.hpp"
#include "screen_ports/pulling_observers.hpp"
#include "screens/caught_entries.hpp"
#include "screens/served_fixture.hpp"

namespace VelunorCore::testing::screens::content_objects {
namespace {

template <class Screen>
using StateOf = decltype(std::declval<const Screen&>().state());

// One screen's road: how the shell gets it, whether the core built it (each
// call a new wrapper of one screen) or makes one per call, what the shell
// does on it and what the state then shows.
template <class Screen>
struct Road {
  std::function<std::optional<std::shared_ptr<Screen>>()> get;
  bool builtWithTheCore;
  std::function<void(const Screen&)> drive;
  std::function<bool(const StateOf<Screen>&)> shows;
};

template <class Screen>
void travel(const Road<Screen>& road) {
  auto first = road.get();
  const auto second = road.get();
  ASSERT_TRUE(first && second);
  ASSERT_NE(first->get(), second->get()) << "a new wrapper on each call";
  const auto& screen = **first;

  const auto seen = std::make_shared<RevisionRecorder>();
  screen.observe(seen);
  ASSERT_FALSE(seen->revisions().empty()) << "told before observe returned";
  if (!road.builtWithTheCore) {
    EXPECT_EQ(seen->revisions().front(), 1U) << "nothing published since it started";
  }
  // A store's relay may read the state inside `changed`, on the core's
  // thread.
  const auto pulling = std::make_shared<PullingObserver<Screen>>(*first);
  screen.observe(pulling);
  const auto told = seen->latest();
  EXPECT_FALSE(road.shows(screen.state()));

  road.drive(screen);
  ASSERT_TRUE(pulling->waitUntil(road.shows));
  EXPECT_GT(seen->latest(), told);

  const auto otherSeen = std::make_shared<RevisionRecorder>();
  (*second)->observe(otherSeen);
  if (road.builtWithTheCore) {
    // One core screen: the same states and revisions, however late each
    // was read.
    EXPECT_TRUE(otherSeen->waitUntil([&] { return (*second)->state() == screen.state(); }));
    EXPECT_TRUE(otherSeen->waitUntil([&] { return (*second)->revision() == screen.revision(); }));
  } else {
    EXPECT_EQ((*second)->revision(), 1U) << "another screen, untouched";
    EXPECT_FALSE(road.shows((*second)->state()));
  }
  // Releasing one wrapper leaves the other's screen as it was.
  const auto kept = (*second)->state();
  first.reset();
  EXPECT_EQ((*second)->state(), kept);
}

TEST_F(ServedCore, EachScreenFromItsAccessorReachesItsModelAndSource) {
  const auto core = served();
  ASSERT_TRUE(core);
  const auto& c = *core;
  std::vector<std::pair<const char*, std::function<void()>>> roads{
      {"home",
       [&] {
         travel(Road<HomeScreen>{
             [&] { return c.homeScreen(); }, true, [](const HomeScreen& s) { s.send(HomeIntent::shown); },
             [](const HomeState& state) { return std::holds_alternative<HomeBody::figures>(state.body.value); }});
       }},
      {"account",
       [&] {
         travel(Road<AccountScreen>{
             [&] { return c.accountScreen(); }, true, [](const AccountScreen& s) { s.send(AccountIntent::shown); },
             [](const AccountState& state) { return std::holds_alternative<AccountBody::account>(state.body.value); }});
       }},
      {"dictionary",
       [&] {
         travel(Road<DictionaryScreen>{
             [&] { return c.dictionaryScreen(); }, true,
             [](const DictionaryScreen& s) { s.send(DictionaryIntent{DictionaryIntent::appeared{}}); },
             [](const DictionaryState& state) {
               return std::holds_alternative<DictionaryBody::rows>(state.body.value);
             }});
       }},
      {"snippets",
       [&] {
         travel(Road<SnippetsScreen>{
             [&] { return c.snippetsScreen(); }, true,
             [](const SnippetsScreen& s) { s.send(SnippetsIntent{SnippetsIntent::appeared{}}); },
             [](const SnippetsState& state) { return std::holds_alternative<SnippetsBody::rows>(state.body.value); }});
       }},
      {"problem report",
       [&] {
         using Intent = ProblemReportIntent;
         const auto heading = [](const char* text) {
           return [text](const ProblemReportState& state) { return state.heading == std::optional<std::string>(text); };
         };
         travel(Road<ProblemReportScreen>{
             [&] { return c.problemReportScreen(); }, true,
             [&](const ProblemReportScreen& s) {
               s.send(Intent{Intent::opened{}});
               s.send(Intent{Intent::typed{"It stopped."}});
               s.send(Intent{Intent::preview{}});
               const auto seen = std::make_shared<RevisionRecorder>();
               s.observe(seen);
               ASSERT_TRUE(seen->waitUntil([&] { return heading("What will be sent")(s.state()); }));
               s.send(Intent{Intent::send{}});
             },
             heading("Report sent")});
       }},
      {"templates",
       [&] {
         travel(Road<TemplatesScreen>{
             [&] { return c.templatesScreen(screens.lent<IdleChooser>(), screens.lent<NoAppNames>()); }, false,
             [](const TemplatesScreen& s) { s.send(TemplatesIntent{TemplatesIntent::appeared{}}); },
             [](const TemplatesState& state) {
               return std::holds_alternative<TemplatesBody::list>(state.body.value);
             }});
       }},
      {"microphone inputs",
       [&] {
         travel(Road<MicrophoneInputsScreen>{
             [&] { return c.microphoneInputsScreen(MicrophoneInputsHost::settings, screens.microphone()); }, false,
             [](const MicrophoneInputsScreen& s) { s.send(MicrophoneInputsIntent{MicrophoneInputsIntent::enter{}}); },
             [](const MicrophoneInputsState& state) { return state.metering; }});
       }},
      {"scratch",
       [&] {
         travel(Road<ScratchScreen>{
             [&] { return c.scratchScreen(screens.lent<RecordingSheet>(screens.log)); }, false,
             [](const ScratchScreen& s) { s.dictated("a draft"); },
             [](const ScratchState& state) { return state.text == std::optional<std::string>("a draft"); }});
       }},
      // The banner hears what the account's read says of the service.
      {"service",
       [&] {
         travel(
             Road<ServiceScreen>{[&] { return c.serviceScreen(); }, true,
                                 [&](const ServiceScreen& s) {
                                   // No update is required: the intent opens nothing and
                                   // changes nothing.
                                   s.send(ServiceIntent::howToUpdate);
                                   maintenance = true;
                                   (*c.accountScreen())->send(AccountIntent::shown);
                                 },
                                 [](const ServiceState& state) { return state.banner == ServiceBanner::maintenance; }});
       }},
  };
  for (const auto& [name, road] : roads) {
    SCOPED_TRACE(name);
    road();
  }
  const auto sent = asked();
  for (const char* source : {"GET /v1/usage/summary", "GET /v1/bootstrap", "GET /v1/dictionary?", "GET /v1/snippets?",
                             "GET /v1/templates", "POST /v1/problem-reports"}) {
    EXPECT_TRUE(
        std::any_of(sent.begin(), sent.end(), [&](const std::string& line) { return line.starts_with(source); }))
        << source << " in " << ::testing::PrintToString(sent);
  }
  run(core->shutdownCompleted());
}

TEST_F(ScreenCore, AnIntentThatLeavesTheStateEqualChangesNoRevisionAndTellsNoObserver) {
  const auto core = clientless();
  ASSERT_TRUE(core);
  const auto scratch = core->scratchScreen(screens.lent<RecordingSheet>(screens.log));
  ASSERT_TRUE(scratch);
  const auto seen = observed(*scratch);
  ASSERT_EQ(seen->revisions(), std::vector<std::uint64_t>{1});
  // Nothing to clear, copy or share: the state stays equal. The screen
  // takes its inputs in order, so the dictation after them is the next
  // revision.
  (*scratch)->send(ScratchIntent::clear);
  (*scratch)->send(ScratchIntent::copy);
  (*scratch)->send(ScratchIntent::share);
  (*scratch)->dictated("one");
  ASSERT_TRUE(seen->waitFor(2));
  EXPECT_EQ(seen->revisions(), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ((*scratch)->revision(), 2U);
  EXPECT_TRUE(screens.log->methods().empty()) << "the sheet heard nothing";
  run(core->shutdownCompleted());
}

// Holds the core's thread inside `changed` from the revision given on,
// until released, so that a test calls a screen while its task waits.
class HeldObserver final : public ScreenObserver {
 public:
  explicit HeldObserver(std::uint64_t from) : from_(from) {}
  std::expected<void, BoundaryError<PortFailure>> changed(std::uint64_t revision) override {
    std::unique_lock lock(mutex_);
    if (revision < from_ || released_) return {};
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
    return {};
  }
  void waitUntilHeld() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return held_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  const std::uint64_t from_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

TEST_F(ScreenCore, TheExtraOperationsOnlyQueueLikeSend) {
  // A phone's home pane shows whether the keyboard's full access is off.
  auto made = Core::withoutClient(CopyPlatform::ios, CoreLinks{}, std::nullopt, screens.services());
  ASSERT_TRUE(made);
  const auto core = kept(std::move(*made));
  const auto home = core->homeScreen();
  const auto scratch = core->scratchScreen(screens.lent<RecordingSheet>(screens.log));
  ASSERT_TRUE(home && scratch);
  struct Row {
    const char* name;
    std::function<std::uint64_t()> revision;
    std::function<void(const std::shared_ptr<ScreenObserver>&)> observe;
    std::function<void(int)> operation;
  };
  const std::vector<Row> rows{
      {"fullAccess", [&] { return (*home)->revision(); },
       [&](const std::shared_ptr<ScreenObserver>& o) { (*home)->observe(o); },
       [&](int step) { (*home)->fullAccess(step % 2 == 0); }},
      {"dictated", [&] { return (*scratch)->revision(); },
       [&](const std::shared_ptr<ScreenObserver>& o) { (*scratch)->observe(o); },
       [&](int step) { (*scratch)->dictated("part " + std::to_string(step)); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto start = row.revision();
    const auto held = std::make_shared<HeldObserver>(start + 1);
    row.observe(held);
    const auto seen = std::make_shared<RevisionRecorder>();
    row.observe(seen);
    // The screen's publication waits in the held observer; the next call
    // still returns, and what it queued shows once the observer lets go.
    row.operation(0);
    held->waitUntilHeld();
    row.operation(1);
    EXPECT_EQ(row.revision(), start + 1);
    held->release();
    EXPECT_TRUE(seen->waitFor(start + 2));
  }
  EXPECT_EQ((*scratch)->state().text, std::optional<std::string>("part 0 part 1"));
  run(core->shutdownCompleted());
}

TEST_F(ScreenCore, AScreenWhoseTaskEndedTakesCallsAndDoesNothing) {
  const auto core = clientless();
  ASSERT_TRUE(core);
  const auto dictionary = core->dictionaryScreen();
  const auto scratch = core->scratchScreen(screens.lent<RecordingSheet>(screens.log));
  ASSERT_TRUE(dictionary && scratch);
  const auto dictionaryState = (*dictionary)->state();
  const auto dictionaryRevision = (*dictionary)->revision();
  const auto scratchRevision = (*scratch)->revision();
  run(core->shutdownCompleted());

  (*dictionary)->send(DictionaryIntent{DictionaryIntent::appeared{}});
  (*dictionary)->send(DictionaryIntent{DictionaryIntent::searchChanged{"alpha"}});
  (*scratch)->dictated("too late");
  (*scratch)->send(ScratchIntent::clear);
  const auto seen = observed(*dictionary);
  EXPECT_EQ(seen->revisions(), std::vector<std::uint64_t>{dictionaryRevision}) << "still told the last revision";
  EXPECT_EQ((*dictionary)->revision(), dictionaryRevision);
  EXPECT_EQ((*dictionary)->state(), dictionaryState);
  EXPECT_EQ((*scratch)->revision(), scratchRevision);
  EXPECT_FALSE((*scratch)->state().text.has_value());
}

TEST(ContentWrappers, AWrapperWithoutAHandleGoesWithoutACoreCall) {
  // The testing core stops the process at any call on a handle it never
  // handed out, 0 among them.
  const std::vector<std::pair<const char*, std::function<void()>>> released{
      {"AccountScreen", [] { (void)std::make_shared<AccountScreen>(AccountScreen::NoHandle{}); }},
      {"DictionaryScreen", [] { (void)std::make_shared<DictionaryScreen>(DictionaryScreen::NoHandle{}); }},
      {"HomeScreen", [] { (void)std::make_shared<HomeScreen>(HomeScreen::NoHandle{}); }},
      {"MicrophoneInputsScreen",
       [] { (void)std::make_shared<MicrophoneInputsScreen>(MicrophoneInputsScreen::NoHandle{}); }},
      {"ProblemReportScreen", [] { (void)std::make_shared<ProblemReportScreen>(ProblemReportScreen::NoHandle{}); }},
      {"ScratchScreen", [] { (void)std::make_shared<ScratchScreen>(ScratchScreen::NoHandle{}); }},
      {"ServiceScreen", [] { (void)std::make_shared<ServiceScreen>(ServiceScreen::NoHandle{}); }},
      {"SnippetsScreen", [] { (void)std::make_shared<SnippetsScreen>(SnippetsScreen::NoHandle{}); }},
      {"TemplatesScreen", [] { (void)std::make_shared<TemplatesScreen>(TemplatesScreen::NoHandle{}); }},
      {"ScratchSheetImpl", [] { (void)std::make_shared<ScratchSheetImpl>(ScratchSheetImpl::NoHandle{}); }},
      {"LevelMeterImpl", [] { (void)std::make_shared<LevelMeterImpl>(LevelMeterImpl::NoHandle{}); }},
      {"LevelObserverImpl", [] { (void)std::make_shared<LevelObserverImpl>(LevelObserverImpl::NoHandle{}); }},
      {"MicrophoneChoiceImpl", [] { (void)std::make_shared<MicrophoneChoiceImpl>(MicrophoneChoiceImpl::NoHandle{}); }},
      {"LevelSink", [] { (void)std::make_shared<LevelSink>(LevelSink::NoHandle{}); }},
      {"MicrophoneRequestReply",
       [] { (void)std::make_shared<MicrophoneRequestReply>(MicrophoneRequestReply::NoHandle{}); }},
  };
  for (const auto& [name, release] : released) {
    SCOPED_TRACE(name);
    release();
  }
}

TEST_F(ScreenCore, ADictionaryStateThatDoesNotReadStopsNamingTheWrapper) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto core = clientless();
  ASSERT_TRUE(core);
  const auto dictionary = core->dictionaryScreen();
  ASSERT_TRUE(dictionary);
  EXPECT_DEATH(
      {
        padNextDictionaryState();
        (void)(*dictionary)->state();
      },
      "still has data after lifting.*DictionaryScreen::state.*content_screens_objects\\.cpp:[0-9]+");
  const auto state = (*dictionary)->state();
  EXPECT_FALSE(std::holds_alternative<DictionaryBody::rows>(state.body.value)) << "unpadded, the same state reads";
  run(core->shutdownCompleted());
}

}  // namespace
}  // namespace VelunorCore::testing::screens::content_objects
