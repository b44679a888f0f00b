// The bar over a real core's bar screen through the binding, with the
// scripted dictation server and the port adapters over the simulated
// desktop: one hold of fn shows the bar's looks in turn and orders the panel
// in and out on the simulated screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorAgent/Workspace/system_settings_opener.hpp"
#include "VelunorApp/system_dictation_sounds.hpp"
#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPlatform/Simulated/recording_sounds.hpp"
#include "VelunorPlatform/Simulated/window_server.hpp"
#include "VelunorPlatform/Views/Probe/probe.hpp"
#include "VelunorPlatform/Views/State/observable.hpp"
#include "VelunorPorts/desktop_bar_choices.hpp"
#include "VelunorPorts/system_settings_ports.hpp"
#include "VelunorPresentation/bar_style.hpp"
#include "VelunorPresentation/screen_stores.hpp"
#include "VelunorPresentation/velunor_bar_panel.hpp"
#include "screen_ports/screen_ports.hpp"
#include "velunor/async/changes.hpp"
#include "whole_dictation.hpp"

namespace VelunorApp::bar_over_a_dictation_test {
namespace {

using VelunorCore::BarFrame;
using VelunorCore::BarState;
using VelunorPlatform::Simulated::WindowEvent;

// The looks of the bar, by the frame's case.
enum class Look { hidden, dormant, listening, writing, notice, other };

Look lookOf(const BarState& state) {
  if (std::holds_alternative<BarFrame::hidden>(state.frame.value)) return Look::hidden;
  if (std::holds_alternative<BarFrame::dormant>(state.frame.value)) return Look::dormant;
  if (std::holds_alternative<BarFrame::listening>(state.frame.value)) return Look::listening;
  if (std::holds_alternative<BarFrame::writing>(state.frame.value)) return Look::writing;
  if (std::holds_alternative<BarFrame::notice>(state.frame.value)) return Look::notice;
  return Look::other;
}

// The loudest level the store held, read again after each change.
class LoudestLevel final : public VelunorPlatform::Views::ObservationSink,
                           public std::enable_shared_from_this<LoudestLevel> {
 public:
  explicit LoudestLevel(std::shared_ptr<VelunorPresentation::MicrophoneLevelStore> store) : store_(std::move(store)) {}
  void watch() {
    const VelunorPlatform::Views::ObservationScope scope(weak_from_this());
    loudest = std::max(loudest, store_->level());
  }
  void valueChanged() override { watch(); }
  float loudest = 0;

 private:
  std::shared_ptr<VelunorPresentation::MicrophoneLevelStore> store_;
};

// The desktop's settings opener, telling the test's waits once it opened a
// pane.
class ToldOpener final : public VelunorAgent::SystemSettingsOpener {
 public:
  explicit ToldOpener(VelunorPlatform::Workspace& workspace) : inner_(workspace) {}
  bool open(VelunorAgent::SystemSettingsPane pane) override {
    const bool opened = inner_.open(pane);
    ++openings;
    ::velunor::async::test_changes().notify();
    return opened;
  }
  std::atomic<int> openings{0};

 private:
  VelunorAgent::WorkspaceSettingsOpener inner_;
};

class BarOverADictation : public VelunorPorts::testing::WholeDictation {
 protected:
  BarOverADictation() : WholeDictation(VelunorCore::testing::ScreenShell{}.services()) {
    // The dictation is heard.
    preferences_->sounds = true;
  }
  ~BarOverADictation() override {
    // The bar lets go of the core's screen before the core shuts down, and
    // the core shuts down while the sounds its last blocks play still exist.
    bar_.reset();
    shutDown();
  }

  // The bar screen over the shell's adapters, and the bar over its store;
  // every state the store takes is kept, with the level the bar drew then.
  void withBar() {
    const VelunorCore::BarScreenPorts ports{
        std::make_shared<VelunorPorts::DesktopBarChoices>(
            preferences_,
            [] {
              return VelunorAgent::ReplacementShortcutStatus{VelunorAgent::ReplacementShortcutStatus::unavailable{}};
            },
            queue_),
        std::make_shared<SystemDictationSounds>(sounds_, queue_), level_->observer(),
        std::make_shared<VelunorPorts::DesktopPlatformSettings>(opener_, queue_)};
    loudest_->watch();
    auto screen = core_->barScreen(ports);
    ASSERT_TRUE(screen && *screen);
    bar_ = VelunorPresentation::VelunorBar::make({queue_, world_.clock(), windows_, &announcer_},
                                                 VelunorPresentation::barStore(queue_, *screen), level_);
    looks_.push_back(lookOf(bar_->store()->state()));
    auto own = bar_->store()->onChange;
    bar_->store()->onChange = [this, own](const BarState& state) {
      own(state);
      const auto look = lookOf(state);
      if (looks_.empty() || looks_.back() != look) looks_.push_back(look);
      shown_ = look;
      if (const auto* listening = std::get_if<BarFrame::listening>(&state.frame.value)) {
        const std::scoped_lock guard(heardMutex_);
        heard_ = listening->look.partial;
      }
      ::velunor::async::test_changes().notify();
    };
  }

  // What the bar and the desktop showed over one whole hold of fn.
  struct Seen {
    std::u16string written;
    std::vector<Look> looks;
    std::vector<WindowEvent::Kind> ordering;
    bool visible = false;
    float loudest = 0;
    std::vector<std::string> sounds;
  };
  Seen holdOnce(bool hidesWhenIdle) {
    preferences_->hidesWhenIdle = hidesWhenIdle;
    withBar();
    armed();
    // The key is let go once the meter has drawn the microphone's sound:
    // on a busy machine its level can still be on its way at the release.
    dictateUntilPlanned(planAt(6, "hello world"), {}, [&] { serveUntil([&] { return loudest_->loudest > 0.0F; }); });
    serveTheWrite();
    EXPECT_TRUE(server_->emit(VelunorCore::testing::session::json(VelunorCore::testing::session::kCompleted)));
    (void)await(VelunorCore::testing::session::is<VelunorCore::CoreEvent::attemptEnded>());
    (void)await(VelunorCore::testing::session::armed());
    // The bar's store takes the core's last publication on main, after the
    // session is armed again.
    const auto idle = hidesWhenIdle ? Look::hidden : Look::dormant;
    serveUntil([&] { return shown_.load() == idle; });
    return {body_.text(), looks_, ordering(), bar_->panel().isVisible(), loudest_->loudest, sounds_.played()};
  }

  // The words of the last listening look the store took. Any thread.
  std::optional<VelunorCore::BarPartial> heard() const {
    const std::scoped_lock guard(heardMutex_);
    return heard_;
  }

  // The listening line as the panel draws it: each run's text, and whether
  // it is in the settled colour of confirmed words or the provisional one.
  struct Run {
    std::string text;
    bool settled;
    friend bool operator==(const Run&, const Run&) = default;
  };
  std::vector<Run> drawnLine() {
    VelunorPlatform::Views::Probe probe(queue_, bar_->host().content());
    probe.settle();
    std::vector<Run> line;
    std::function<void(const VelunorPlatform::Views::Element&)> walk = [&](const auto& element) {
      if (element.node.kind == VelunorPlatform::Views::NodeKind::text) {
        for (const auto& run : element.node.runs) {
          const VelunorPlatform::Views::Color settled = VelunorPresentation::BarStyle::say;
          const VelunorPlatform::Views::Color provisional = VelunorPresentation::BarStyle::part;
          if (run.color == settled || run.color == provisional) line.push_back({run.text, run.color == settled});
        }
      }
      for (const auto& child : element.children) walk(child);
    };
    walk(probe.find("bar.listening"));
    return line;
  }

  std::vector<WindowEvent::Kind> ordering() const {
    std::vector<WindowEvent::Kind> kinds;
    for (const auto& event : windows_.events()) {
      if (event.kind == WindowEvent::Kind::shown || event.kind == WindowEvent::Kind::hidden) {
        kinds.push_back(event.kind);
      }
    }
    return kinds;
  }

  VelunorPlatform::Simulated::WindowServer windows_{
      std::vector<VelunorPlatform::Screen>{{{0, 0, 1440, 900}, {0, 0, 1440, 875}}}};
  VelunorPlatform::Simulated::RecordingAnnouncer announcer_;
  VelunorPlatform::Simulated::RecordingSounds sounds_{{"Tink", "Pop"}};
  std::shared_ptr<VelunorPresentation::MicrophoneLevelStore> level_ =
      VelunorPresentation::MicrophoneLevelStore::make(queue_);
  std::shared_ptr<VelunorPresentation::VelunorBar> bar_;
  std::shared_ptr<ToldOpener> opener_ = std::make_shared<ToldOpener>(world_.workspace());
  std::vector<Look> looks_;
  std::atomic<Look> shown_{Look::other};
  mutable std::mutex heardMutex_;
  std::optional<VelunorCore::BarPartial> heard_;
  std::shared_ptr<LoudestLevel> loudest_ = std::make_shared<LoudestLevel>(level_);
};

TEST_F(BarOverADictation, OneHoldShowsEachLookInTurnOnThePanelKeptWhileIdle) {
  const auto seen = holdOnce(/*hidesWhenIdle=*/false);
  EXPECT_EQ(seen.written, u"Notes hello world");
  // Hidden until the session is armed, dormant then, and dormant again once
  // the words are written.
  EXPECT_EQ(seen.looks, (std::vector{Look::hidden, Look::dormant, Look::listening, Look::writing, Look::dormant}));
  // Shown once, when armed, and left in front.
  EXPECT_EQ(seen.ordering, (std::vector{WindowEvent::Kind::shown}));
  EXPECT_TRUE(seen.visible);
  // The microphone's sample reached the meter through the level relay.
  EXPECT_GT(seen.loudest, 0.0F);
  // The start and the stop of the dictation were heard.
  EXPECT_EQ(seen.sounds, (std::vector<std::string>{"Tink", "Pop"}));
}

TEST_F(BarOverADictation, OneHoldShowsThePanelOnlyWhileItRunsWhenTheBarHidesWhenIdle) {
  const auto seen = holdOnce(/*hidesWhenIdle=*/true);
  EXPECT_EQ(seen.written, u"Notes hello world");
  // Hidden while armed and idle; the hold shows it, the write hides it.
  EXPECT_EQ(seen.looks, (std::vector{Look::hidden, Look::listening, Look::writing, Look::hidden}));
  EXPECT_EQ(seen.ordering, (std::vector{WindowEvent::Kind::shown, WindowEvent::Kind::hidden}));
  EXPECT_FALSE(seen.visible);
}

// The server tells what it heard so far while fn is held: the core splits
// each partial transcript against the one before, and the listening line
// draws the words the last one kept in the settled colour and the newer
// ones in the provisional colour, the space before them theirs. The final
// words are then written as planned.
TEST_F(BarOverADictation, PartialWordsShowOnTheListeningLineAsTheCoreSplitsThem) {
  withBar();
  armed();
  struct Heard {
    std::string partial;
    VelunorCore::BarPartial split;
    std::vector<Run> line;
  };
  const std::vector<Heard> told{
      {"hello", {"", "hello"}, {{"", true}, {"hello", false}}},
      {"hello wor", {"hello", "wor"}, {{"hello", true}, {" wor", false}}},
      {"hello world", {"hello", "world"}, {{"hello", true}, {" world", false}}},
      {"hello world again", {"hello world", "again"}, {{"hello world", true}, {" again", false}}},
  };
  dictateUntilPlanned(planAt(6, "hello world"), {}, [&] {
    for (const auto& words : told) {
      SCOPED_TRACE(words.partial);
      hear(words.partial);
      serveUntil([&] { return heard() == std::optional(words.split); });
      EXPECT_EQ(shown_.load(), Look::listening);
      EXPECT_EQ(drawnLine(), words.line);
    }
  });
  serveTheWrite();
  EXPECT_EQ(body_.text(), u"Notes hello world");
  ASSERT_TRUE(server_->emit(VelunorCore::testing::session::json(VelunorCore::testing::session::kCompleted)));
  (void)await(VelunorCore::testing::session::is<VelunorCore::CoreEvent::attemptEnded>());
  (void)await(VelunorCore::testing::session::armed());
  serveUntil([&] { return shown_.load() == Look::dormant; });
  EXPECT_EQ(looks_, (std::vector{Look::hidden, Look::dormant, Look::listening, Look::writing, Look::dormant}));
}

// The microphone goes while the user holds fn: the attempt fails, and the
// bar, once its store took the core's failure on main, shows the notice in
// place of the listening look.
TEST_F(BarOverADictation, AMicrophoneUnpluggedMidHoldShowsTheNoticeInPlaceOfListening) {
  withBar();
  armed();
  microphone_.runInRealTime(true);
  pressFn();
  (void)await(VelunorCore::testing::session::is<VelunorCore::CoreEvent::sessionStarted>());
  ASSERT_TRUE(server_->emit(VelunorCore::testing::session::json(R"({"type":"sessionAccepted"})")));
  serveUntil([&] { return server_->audioFrames() > 0; });
  microphone_.unplug();
  (void)await(VelunorCore::testing::session::phaseIs<VelunorCore::DictationPhase::failed>());
  serveUntil([&] { return shown_.load() == Look::notice; });
  releaseFn();
  EXPECT_EQ(looks_, (std::vector{Look::hidden, Look::dormant, Look::listening, Look::notice}));
  EXPECT_TRUE(bar_->panel().isVisible());

  const auto state = bar_->store()->state();
  const auto* notice = std::get_if<BarFrame::notice>(&state.frame.value);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->look.headline, "The microphone stopped");
  EXPECT_TRUE(VelunorPlatform::Views::Probe(queue_, bar_->host().content()).exists(notice->look.id));
}

// The system blocks the microphone: the hold ends in the bar's notice,
// whose button asks the core, through the bar's platform settings port,
// to open the microphone's privacy settings.
TEST_F(BarOverADictation, ABlockedMicrophonesNoticeButtonOpensItsSettingsThroughTheCore) {
  withBar();
  armed();
  world_.audio().setAccess(VelunorPlatform::RecordingAccess::refused);
  pressFn();
  serveUntil([&] { return shown_.load() == Look::notice; });
  releaseFn();
  const auto state = bar_->store()->state();
  const auto* notice = std::get_if<BarFrame::notice>(&state.frame.value);
  ASSERT_TRUE(notice);
  ASSERT_TRUE(notice->look.action) << notice->look.id << ": " << notice->look.headline;
  EXPECT_EQ(notice->look.action->intent, (VelunorCore::BarIntent{VelunorCore::BarIntent::openMicrophoneSettings{}}));
  ASSERT_TRUE(VelunorPlatform::Views::Probe(queue_, bar_->host().content()).press(notice->look.id + ".action"));
  serveUntil([&] { return opener_->openings.load() == 1; });
  ASSERT_FALSE(world_.openedURLs().empty());
  EXPECT_EQ(world_.openedURLs().back(), "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone");
}

}  // namespace
}  // namespace VelunorApp::bar_over_a_dictation_test
