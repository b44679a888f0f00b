// The key-recording sheet running on the screen runtime with the test clock:
// key events through the sink the opener is handed, conflict readings from a
// scripted keyboard that answers inline or when released, and the opener's
// final answer.

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "screen_fixture.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/features/screen/port_queue.hpp"
#include "velunor/features/settings/recording/key_recording_host.hpp"
#include "velunor/features/testing/recording_ports.hpp"

namespace velunor::features::settings::recording_test {

using recording::KeyRecordingHost;
using recording::RecordingValidity;
using K = context::HoldKey;
using generated::KeyPhase;
using generated::RecordedKey;
using Keys = std::vector<std::optional<K>>;
using Caps = std::vector<std::string>;

generated::KeyEvent hold(K key, KeyPhase phase) { return {{RecordedKey::hold{key}}, phase}; }
generated::KeyEvent escape() { return {{RecordedKey::escape{}}, KeyPhase::down}; }
generated::KeyEvent return_key() { return {{RecordedKey::return_{}}, KeyPhase::down}; }
generated::KeyEvent chord(std::vector<generated::ChordModifier> modifiers, std::optional<generated::ChordKey> key) {
  return {{RecordedKey::other{std::move(modifiers), key}}, KeyPhase::down};
}

// Forwards to the scripted keyboard and counts down when the sheet and its
// last conflict job have let go of it: the sheet's task has ended.
class TrackedKeyboard final : public KeyboardReadings {
 public:
  TrackedKeyboard(std::shared_ptr<testing::ScriptedKeyboard> inner, std::shared_ptr<std::latch> gone)
      : inner_(std::move(inner)), signal_(std::move(gone)) {}
  std::string debug_form() const override { return "TrackedKeyboard"; }
  std::optional<generated::KeyConflict> conflict(K key) override { return inner_->conflict(key); }

 private:
  std::shared_ptr<testing::ScriptedKeyboard> inner_;
  testing::DropSignal signal_;
};

class KeyRecordingTest : public testing::ScreenTest {
 protected:
  void TearDown() override {
    keyboard_->release_all();
    ScreenTest::TearDown();
  }

  void open(std::vector<K> others = {}, std::optional<RecordingValidity::OpenerGeneration> opener = std::nullopt) {
    gone_ = testing::make_latch();
    host_ = KeyRecordingHost::spawn_on_queue(runtime_->handle(), context_.subscribe(), opener_queue_, std::move(others),
                                             {std::make_shared<TrackedKeyboard>(keyboard_, gone_), keys_, clock_},
                                             std::move(opener));
    observer_ = observe_with(*host_);
    seen_ = 1;
    sink_ = keys_->wait_for_listen(++listens_);
  }

  // The state once the next change was published.
  generated::KeyRecordingState next() {
    EXPECT_TRUE(observer_->wait_for(++seen_));
    return host_->state();
  }

  void press_for(K key, async::Duration held) {
    sink_->key(hold(key, KeyPhase::down));
    next();  // holding, once the conflict reading came back
    clock_->advance(held);
    sink_->key(hold(key, KeyPhase::up));
  }

  // Waits for the final answer, lets go of the sheet and waits until its task
  // has ended and the opener's queue has run everything it was given; then
  // every answer the sheet gave is in.
  Keys settle() {
    keys_->wait_for_finished(1);
    host_.reset();
    sink_.reset();
    keys_->drop_sinks();
    gone_->wait();
    std::latch ran(1);
    opener_queue_.run([&] { ran.count_down(); });
    ran.wait();
    return keys_->finished_calls();
  }

  std::shared_ptr<testing::ScriptedKeyboard> keyboard_ = std::make_shared<testing::ScriptedKeyboard>();
  std::shared_ptr<testing::RecordingKeysProbe> keys_ = std::make_shared<testing::RecordingKeysProbe>();
  std::shared_ptr<async::TestClock> clock_ = std::make_shared<async::TestClock>();
  screen::PortQueue opener_queue_ = screen::PortQueue::spawn(runtime_->handle());
  std::optional<KeyRecordingHost> host_;
  std::shared_ptr<testing::RecordingObserver> observer_;
  std::shared_ptr<const KeySink> sink_;
  std::shared_ptr<std::latch> gone_;
  std::uint64_t seen_ = 1;
  std::size_t listens_ = 0;
};

std::vector<std::string> titles(const generated::KeyRecordingState& state) {
  std::vector<std::string> out;
  for (const auto& control : state.controls) out.push_back(control.title);
  return out;
}

TEST_F(KeyRecordingTest, AKeyHeldForASecondIsCaptured) {
  struct Row {
    const char* what;
    async::Duration held;
    std::optional<std::string> hint;
    std::optional<std::string> chip;
    std::vector<std::string> controls;
  };
  const Row rows[] = {
      {"0.9 s", async::Duration::from_millis(900), "Hold it a little longer", std::nullopt, {"Cancel"}},
      {"1.0 s", async::Duration::from_millis(1000), std::nullopt, "That's your talk key", {"Cancel", "Use this key"}},
  };
  for (const auto& row : rows) {
    open();
    press_for(K::rightOption, row.held);
    const auto state = next();
    EXPECT_EQ(state.hint, row.hint) << row.what;
    EXPECT_EQ(state.chip ? std::optional<std::string>(state.chip->text) : std::nullopt, row.chip) << row.what;
    EXPECT_EQ(titles(state), row.controls) << row.what;
    EXPECT_EQ(state.caps, row.chip ? Caps{"right ⌥"} : Caps{}) << row.what;
    host_->send(generated::KeyRecordingIntent::use);
    if (!row.chip) {
      // Use is ignored without a captured key: the sheet still listens.
      sink_->key(chord({generated::ChordModifier::command}, generated::ChordKey::other));
      EXPECT_TRUE(next().chip.has_value()) << row.what;
      host_->send(generated::KeyRecordingIntent::cancel);
    }
    EXPECT_EQ(settle(), row.chip ? Keys{K::rightOption} : Keys{std::nullopt}) << row.what;
    keys_ = std::make_shared<testing::RecordingKeysProbe>();
    listens_ = 0;
  }
}

TEST_F(KeyRecordingTest, AChosenKeyIsRefusedAndItsSpaceChordContinues) {
  open({K::leftShift});
  sink_->key(hold(K::leftShift, KeyPhase::down));
  auto state = next();
  EXPECT_EQ(state.chip, (generated::RecordingChip{"This shortcut is already added.", true}));
  EXPECT_EQ(titles(state), (std::vector<std::string>{"Cancel", "Try another key"}));
  EXPECT_TRUE(keyboard_->wait_for_calls(0).empty()) << "a chosen key needs no reading";

  press_for(K::shiftSpace, async::Duration::from_seconds(1));
  state = next();
  EXPECT_EQ(state.caps, (Caps{"⇧", "space"}));
  EXPECT_EQ(keyboard_->wait_for_calls(1), std::vector<K>{K::shiftSpace});
  sink_->key(return_key());
  EXPECT_EQ(settle(), Keys{K::shiftSpace}) << "return uses the captured key";
}

TEST_F(KeyRecordingTest, UnusableKeysAndConflictsAreRefused) {
  using M = generated::ChordModifier;
  using C = generated::ChordKey;
  open();
  sink_->key(chord({M::command}, C::other));
  auto state = next();
  EXPECT_EQ(state.caps, (Caps{"⌘", "another key"}));
  // The refusal gives its reason: the keys that can serve.
  EXPECT_EQ(state.chip, (generated::RecordingChip{"Velunor can't use this key. " + state.supported_keys, true}));
  EXPECT_NE(state.supported_keys.find("F1–F20"), std::string::npos) << state.supported_keys;

  sink_->key(return_key());
  state = next();
  EXPECT_TRUE(state.caps.empty()) << "return on a refusal listens again";
  sink_ = keys_->wait_for_listen(++listens_);

  sink_->key(return_key());
  state = next();
  EXPECT_EQ(state.caps, Caps{"return"}) << "return while listening is refused";

  host_->send(generated::KeyRecordingIntent::tryAnother);
  next();
  keyboard_->set_conflict(K::fn, generated::KeyConflict::globeStartsDictation);
  sink_->key(hold(K::fn, KeyPhase::down));
  state = next();
  EXPECT_EQ(state.caps, Caps{"fn"});
  EXPECT_EQ(state.chip, (generated::RecordingChip{"macOS uses this one to start dictation", true}));
  host_->send(generated::KeyRecordingIntent::cancel);
  EXPECT_EQ(settle(), Keys{std::nullopt});
}

TEST_F(KeyRecordingTest, EscapeCancelsAtOnceAndTheLateReadingIsIgnored) {
  open();
  keyboard_->hold();
  sink_->key(hold(K::rightOption, KeyPhase::down));
  keyboard_->wait_for_calls(1);
  sink_->key(escape());
  EXPECT_EQ(keys_->wait_for_finished(1), Keys{std::nullopt}) << "without waiting for the reading";
  EXPECT_FALSE(sink_->is_active());
  keyboard_->release_all();
  keyboard_->wait_for_answers(1);
  EXPECT_EQ(settle(), Keys{std::nullopt});
  EXPECT_EQ(observer_->revisions().back(), 2U) << "only the end was published";
}

TEST_F(KeyRecordingTest, AReadingOfAnOlderGenerationIsIgnored) {
  open({K::leftShift});
  keyboard_->set_conflict(K::shiftSpace, generated::KeyConflict::systemShortcut);
  keyboard_->hold();
  sink_->key(hold(K::leftShift, KeyPhase::down));
  next();  // refused as already chosen
  sink_->key(hold(K::shiftSpace, KeyPhase::down));
  keyboard_->wait_for_calls(1);
  host_->send(generated::KeyRecordingIntent::tryAnother);  // listens again, dropping the sample in flight
  next();
  sink_->key(hold(K::rightOption, KeyPhase::down));
  keyboard_->release_one();  // the old reading, with a conflict, after the new sample went in flight
  keyboard_->wait_for_answers(1);
  EXPECT_EQ(keyboard_->wait_for_calls(2), (std::vector<K>{K::shiftSpace, K::rightOption}));
  keyboard_->release_one();
  const auto state = next();
  EXPECT_EQ(state.caps, Caps{"right ⌥"});
  EXPECT_FALSE(state.chip.has_value()) << "the old reading's conflict was not applied";
}

TEST_F(KeyRecordingTest, OnlyCancelReachesAnInactiveSheet) {
  auto counter = std::make_shared<std::atomic<std::uint64_t>>(5);
  open({}, RecordingValidity::OpenerGeneration{counter, 5});
  press_for(K::rightOption, async::Duration::from_seconds(2));
  next();  // captured
  counter->store(6);
  EXPECT_FALSE(sink_->is_active());
  host_->send(generated::KeyRecordingIntent::use);
  sink_->key(return_key());
  host_->send(generated::KeyRecordingIntent::cancel);
  EXPECT_EQ(settle(), Keys{std::nullopt}) << "the captured key was never used";
}

TEST_F(KeyRecordingTest, DismissalAndTheSheetsOwnEndRace) {
  for (int round = 0; round < 100; ++round) {
    open();
    std::thread dismissing([host = *host_] { host.dismiss(); });
    std::thread cancelling([host = *host_] { host.send(generated::KeyRecordingIntent::cancel); });
    std::thread pressing([sink = sink_] {
      sink->key(escape());
      sink->key(return_key());
    });
    std::thread holding([sink = sink_] {
      sink->key(hold(K::f5, KeyPhase::down));
      sink->key(hold(K::f5, KeyPhase::up));
    });
    dismissing.join();
    cancelling.join();
    pressing.join();
    holding.join();
    EXPECT_EQ(settle(), Keys{std::nullopt}) << "round " << round;
    keys_ = std::make_shared<testing::RecordingKeysProbe>();
    listens_ = 0;
  }
}

TEST(ChordCaps, ModifiersInOrderThenTheKey) {
  using M = generated::ChordModifier;
  using C = generated::ChordKey;
  struct Row {
    std::vector<M> modifiers;
    std::optional<C> key;
    Caps caps;
  };
  const Row rows[] = {
      {{M::command, M::shift, M::option, M::control}, C::space, {"⌃", "⌥", "⇧", "⌘", "space"}},
      {{}, C::escape, {"esc"}},
      {{M::shift}, C::tab, {"⇧", "tab"}},
      {{}, C::delete_, {"delete"}},
      {{M::function}, std::nullopt, {"fn"}},
      {{M::function, M::option}, C::return_, {"⌥", "return"}},
      {{M::control}, std::nullopt, {"⌃"}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(recording::chord_caps({row.modifiers, row.key}), row.caps) << ::testing::PrintToString(row.caps);
  }
}

}  // namespace velunor::features::settings::recording_test
