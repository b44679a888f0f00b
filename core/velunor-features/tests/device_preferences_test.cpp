#include <gtest/gtest.h>

#include <barrier>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "velunor/features/preferences/device_preferences.hpp"
#include "velunor/features/testing/memory_store.hpp"

namespace velunor::features::preferences {
namespace {

using testing::MemoryStore;
using Calls = std::vector<std::string>;
using Texts = std::vector<std::string>;

constexpr const char* list_key = "velunor.v1.holdToTalkKeys";
constexpr const char* single_key = "velunor.v1.holdToTalkKey";
constexpr const char* bar_key = "velunor.v1.barPosition";
constexpr const char* microphone_key = "velunor.v1.microphoneInput";
constexpr const char* phone_count_key = "keyboardDictations";

struct CountingChanges final : PreferenceChanges {
  std::string debug_form() const override { return "CountingChanges"; }
  void hold_keys_changed() override { ++hold_keys; }
  void bar_changed() override { ++bar; }
  int hold_keys = 0;
  int bar = 0;
};

// A note that may already hold a value and may refuse to keep one.
struct ScriptedNote final : SwitchNote {
  std::string debug_form() const override { return "ScriptedNote"; }
  bool kept() override {
    calls.push_back("kept");
    return holds;
  }
  bool on() override {
    calls.push_back("on");
    return value;
  }
  bool keep(bool on) override {
    calls.push_back(std::string("keep ") + (on ? "true" : "false"));
    if (accepts) {
      holds = true;
      value = on;
    }
    return accepts;
  }
  bool holds = false;
  bool value = false;
  bool accepts = true;
  Calls calls;
};

struct Preferences {
  explicit Preferences(PreferenceKeys keys, bool with_note = false)
      : store(std::make_shared<MemoryStore>()),
        changes(std::make_shared<CountingChanges>()),
        note(with_note ? std::make_shared<ScriptedNote>() : nullptr),
        device(keys, store, changes, note) {}
  std::shared_ptr<MemoryStore> store;
  std::shared_ptr<CountingChanges> changes;
  std::shared_ptr<ScriptedNote> note;
  DevicePreferences device;
};

const char* name_of(PreferenceKeys keys) { return keys == PreferenceKeys::mac ? "mac" : "iphone"; }

TEST(DevicePreferenceFlags, EachFlagReadsItsKeyAndItsTwoDefaultsInBothKeySets) {
  struct Row {
    PreferenceFlag flag;
    PreferenceKeys keys;
    const char* key;  // null: the key set has no such flag
    bool absent;
    bool not_boolean;
  };
  using F = PreferenceFlag;
  constexpr auto mac = PreferenceKeys::mac;
  constexpr auto iphone = PreferenceKeys::iphone;
  const Row rows[] = {
      {F::clipboardConsent, mac, "velunor.v1.clipboardFallbackConsent", true, false},
      {F::preferClipboard, mac, "velunor.v1.preferClipboardInsertion", true, false},
      {F::privacySeen, mac, "velunor.setup.v1.privacySeen", false, false},
      {F::setupCompleted, mac, "velunor.setup.v1.completed", false, false},
      {F::microphoneFallback, mac, "velunor.v1.microphoneFallback", true, true},
      {F::barShowsWords, mac, "velunor.v1.barShowsWords", true, true},
      {F::barHidesWhenIdle, mac, "velunor.v1.barHidesWhenIdle", false, false},
      {F::sounds, mac, "velunor.v1.dictationSounds", false, false},
      {F::reliabilityDiagnostics, mac, "velunor.v1.reliabilityDiagnostics", true, true},
      {F::keyboardStepPassed, mac, nullptr, false, false},
      {F::keyboardTrip, mac, nullptr, false, false},
      {F::clipboardConsent, iphone, "clipboardConsent", false, false},
      {F::preferClipboard, iphone, nullptr, false, false},
      {F::privacySeen, iphone, "privacySeen", false, false},
      {F::setupCompleted, iphone, "setupCompleted", false, false},
      {F::microphoneFallback, iphone, nullptr, true, true},
      {F::barShowsWords, iphone, "showsWords", true, true},
      {F::barHidesWhenIdle, iphone, nullptr, false, false},
      {F::sounds, iphone, "sounds", false, false},
      {F::keyboardStepPassed, iphone, "keyboardStepPassed", false, false},
      {F::keyboardTrip, iphone, "keyboardTrip", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << name_of(row.keys) << " flag " << static_cast<int>(row.flag));
    struct State {
      const char* what;
      std::optional<MemoryStore::Value> stored;
      bool expected;
    };
    // A flag without a key in this key set reads its absent value whatever
    // is stored.
    const State states[] = {
        {"absent", std::nullopt, row.absent},
        {"true", true, row.key != nullptr || row.absent},
        {"false", false, row.key == nullptr && row.absent},
        {"a text", std::string("yes"), row.key ? row.not_boolean : row.absent},
    };
    for (const State& state : states) {
      SCOPED_TRACE(state.what);
      Preferences prefs(row.keys);
      // With no key of its own, the flag ignores whatever its desktop key holds.
      const std::string key = row.key ? row.key : "velunor.v1.preferClipboardInsertion";
      if (state.stored) prefs.store->put(key, *state.stored);
      EXPECT_EQ(prefs.device.flag(row.flag), state.expected);
      Calls calls;
      if (row.key) {
        calls.push_back("get_bool " + key);
        const bool boolean = state.stored && std::holds_alternative<bool>(*state.stored);
        if (!boolean && row.absent != row.not_boolean) calls.push_back("contains " + key);
      }
      EXPECT_EQ(prefs.store->take_calls(), calls);

      prefs.device.set_flag(row.flag, true);
      EXPECT_EQ(prefs.store->take_calls(), row.key ? Calls{"set_bool " + key + " true"} : Calls{});
      EXPECT_EQ(prefs.changes->hold_keys + prefs.changes->bar, 0) << "a flag write tells no one";
    }
  }
}

TEST(DevicePreferenceFlags, PhoneDiagnosticsLiveInTheNoteAndNeverInTheStore) {
  Preferences without(PreferenceKeys::iphone);
  without.store->put("reliabilityDiagnostics", true);
  EXPECT_FALSE(without.device.flag(PreferenceFlag::reliabilityDiagnostics));
  without.device.set_flag(PreferenceFlag::reliabilityDiagnostics, true);
  EXPECT_EQ(without.store->calls(), Calls{});

  Preferences with(PreferenceKeys::iphone, true);
  with.note->value = true;
  EXPECT_TRUE(with.device.flag(PreferenceFlag::reliabilityDiagnostics));
  with.device.set_flag(PreferenceFlag::reliabilityDiagnostics, false);
  EXPECT_EQ(with.note->calls, (Calls{"on", "keep false"}));
  EXPECT_FALSE(with.device.setup().reliability_diagnostics);
  for (const auto& call : with.store->calls()) EXPECT_EQ(call.find("reliabilityDiagnostics"), std::string::npos);
}

TEST(DevicePreferenceRecords, NothingStoredOnTheDesktopReadsEveryDefault) {
  Preferences prefs(PreferenceKeys::mac);
  EXPECT_EQ(prefs.device.settings(), (LocalSettingsValues{
                                         .hold_keys = {},
                                         .sounds = false,
                                         .bar_position = BarEdge::bottom,
                                         .bar_shows_words = true,
                                         .bar_hides_when_idle = false,
                                         .microphone_fallback = true,
                                         .clipboard_consent = true,
                                         .prefer_clipboard = true,
                                         .reliability_diagnostics = true,
                                     }));
  EXPECT_EQ(prefs.device.setup(), (SetupLocalValues{
                                      .hold_key = std::nullopt,
                                      .hold_keys = {},
                                      .first_dictation = std::nullopt,
                                      .privacy_seen = false,
                                      .setup_completed = false,
                                      .clipboard_consent = true,
                                      .reliability_diagnostics = true,
                                      .keyboard_step_passed = false,
                                      .keyboard_trip = false,
                                  }));
  EXPECT_EQ(prefs.device.keyboard(), (KeyboardLocalValues{.sounds = false, .dictations = 0, .shows_words = true}));
  EXPECT_EQ(prefs.device.microphone_input(), std::nullopt);
  EXPECT_TRUE(prefs.store->values().empty()) << "reading writes nothing";
}

TEST(DevicePreferenceHoldKeys, TheListKeepsKnownKeysOnceInStoredOrderAndWinsOverTheSingleKey) {
  struct Row {
    const char* what;
    std::optional<MemoryStore::Value> list;
    std::optional<MemoryStore::Value> single;
    std::vector<HoldKey> expected;
  };
  const Row rows[] = {
      {"a list with an unknown name and a repeat",
       Texts{"rightCommand", "capsLock", "rightCommand", "f5"},
       "fn",
       {HoldKey::rightCommand, HoldKey::f5}},
      {"an empty list", Texts{}, "fn", {}},
      {"a list key holding a text", std::string("fn"), "f5", {}},
      {"only the single key", std::nullopt, "f5", {HoldKey::f5}},
      {"an unknown single key", std::nullopt, "F5", {}},
      {"a single key holding a list", std::nullopt, Texts{"fn"}, {}},
      {"nothing", std::nullopt, std::nullopt, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Preferences prefs(PreferenceKeys::mac);
    if (row.list) prefs.store->put(list_key, *row.list);
    if (row.single) prefs.store->put(single_key, *row.single);
    EXPECT_EQ(prefs.device.hold_keys(), row.expected);
    const Calls calls = row.list ? Calls{std::string("contains ") + list_key, std::string("get_texts ") + list_key}
                                 : Calls{std::string("contains ") + list_key, std::string("get_text ") + single_key};
    EXPECT_EQ(prefs.store->take_calls(), calls);
  }
}

TEST(DevicePreferenceHoldKeys, WritesKeepThePrimaryKeyFirstAndTellTheListener) {
  struct Row {
    const char* what;
    std::vector<HoldKey> write_list;  // used when no single key is set
    std::optional<HoldKey> set_key;
    Texts list;
    std::optional<std::string> single;
  };
  const Row rows[] = {
      {"leftOption replaces fn", {}, HoldKey::leftOption, {"leftOption", "rightCommand"}, "leftOption"},
      {"rightCommand takes the lead once", {}, HoldKey::rightCommand, {"rightCommand"}, "rightCommand"},
      {"fn again changes nothing", {}, HoldKey::fn, {"fn", "rightCommand"}, "fn"},
      {"a list with a repeat", {HoldKey::fn, HoldKey::fn, HoldKey::f5}, std::nullopt, {"fn", "f5"}, "fn"},
      {"an empty list", {}, std::nullopt, {}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Preferences prefs(PreferenceKeys::mac);
    prefs.store->put(list_key, Texts{"fn", "rightCommand"});
    prefs.store->put(single_key, std::string("fn"));
    if (row.set_key) {
      prefs.device.set_hold_key(*row.set_key);
    } else {
      prefs.device.set_hold_keys(row.write_list);
    }
    EXPECT_EQ(prefs.store->value(list_key), std::optional<MemoryStore::Value>(row.list));
    EXPECT_EQ(prefs.store->value(single_key),
              row.single ? std::optional<MemoryStore::Value>(*row.single) : std::optional<MemoryStore::Value>());
    EXPECT_EQ(prefs.changes->hold_keys, 1);
    EXPECT_EQ(prefs.changes->bar, 0);
  }

  // An empty list hides an old single key the store still holds.
  Preferences prefs(PreferenceKeys::mac);
  prefs.device.set_hold_keys({});
  prefs.store->put(single_key, std::string("fn"));
  EXPECT_EQ(prefs.device.hold_keys(), std::vector<HoldKey>{});
  EXPECT_EQ(prefs.device.setup().hold_key, std::nullopt);
}

TEST(DevicePreferenceKeySets, ThePhoneIgnoresWhatItLacksAndTheDesktopCountsNoDictations) {
  Preferences phone(PreferenceKeys::iphone);
  phone.store->put(list_key, Texts{"fn"});
  phone.store->put(bar_key, std::string("top"));
  phone.store->put(microphone_key, std::string("usb-1"));
  EXPECT_EQ(phone.device.hold_keys(), std::vector<HoldKey>{});
  EXPECT_EQ(phone.device.bar_edge(), BarEdge::bottom);
  EXPECT_EQ(phone.device.microphone_input(), std::nullopt);
  phone.device.set_hold_keys({HoldKey::fn});
  phone.device.set_hold_key(HoldKey::f5);
  phone.device.set_bar_edge(BarEdge::top);
  phone.device.set_microphone_input("usb-2");
  phone.device.set_microphone_input(std::nullopt);
  phone.device.write_setting(LocalSettingChange{LocalSettingChange::preferClipboard{true}});
  phone.device.write_setting(LocalSettingChange{LocalSettingChange::barHidesWhenIdle{true}});
  EXPECT_EQ(phone.store->calls(), Calls{}) << "no store call at all";
  EXPECT_EQ(phone.changes->hold_keys, 0);

  Preferences desktop(PreferenceKeys::mac);
  desktop.store->put(phone_count_key, std::int64_t{7});
  desktop.device.count_dictation();
  EXPECT_EQ(desktop.store->calls(), Calls{});
  EXPECT_EQ(desktop.device.keyboard().dictations, 0u);
  desktop.device.write_setup(SetupLocalChange{SetupLocalChange::keyboardStepPassed{}});
  desktop.device.write_setup(SetupLocalChange{SetupLocalChange::keyboardTrip{true}});
  for (const auto& call : desktop.store->calls()) EXPECT_EQ(call.rfind("set", 0), std::string::npos) << call;
}

TEST(DevicePreferenceCount, CountsAddOneWithoutOverflowAndTheKeyboardClampsTheCount) {
  struct Row {
    std::optional<MemoryStore::Value> stored;
    std::int64_t written;
    std::uint32_t reported;
  };
  constexpr auto largest = std::numeric_limits<std::int64_t>::max();
  const Row rows[] = {
      {std::nullopt, 1, 1},
      {std::int64_t{-5}, -4, 0},
      {std::int64_t{41}, 42, 42},
      {std::int64_t{4'294'967'295}, 4'294'967'296, 4'294'967'295},
      {largest, largest, 4'294'967'295},
      {std::string("12"), 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.written);
    Preferences prefs(PreferenceKeys::iphone);
    if (row.stored) prefs.store->put(phone_count_key, *row.stored);
    prefs.device.count_dictation();
    EXPECT_EQ(prefs.store->take_calls(),
              (Calls{std::string("get_int ") + phone_count_key,
                     std::string("set_int ") + phone_count_key + " " + std::to_string(row.written)}));
    EXPECT_EQ(prefs.device.keyboard().dictations, row.reported);
  }
}

TEST(DevicePreferenceCount, CountsFromManyThreadsThroughOneObjectAddUp) {
  constexpr int threads = 8;
  constexpr int each = 200;
  Preferences prefs(PreferenceKeys::iphone);
  std::barrier start(threads);
  std::vector<std::thread> counting;
  for (int i = 0; i < threads; ++i) {
    counting.emplace_back([&] {
      start.arrive_and_wait();
      for (int n = 0; n < each; ++n) prefs.device.count_dictation();
    });
  }
  for (auto& thread : counting) thread.join();
  EXPECT_EQ(prefs.store->value(phone_count_key), std::optional<MemoryStore::Value>(std::int64_t{threads * each}));
}

TEST(DevicePreferenceTexts, BarEdgeFirstDictationAndMicrophoneReadOnlyTheirExactTexts) {
  struct Edge {
    std::optional<MemoryStore::Value> stored;
    BarEdge expected;
  };
  const Edge edges[] = {{std::string("top"), BarEdge::top},
                        {std::string("bottom"), BarEdge::bottom},
                        {std::string("Top"), BarEdge::bottom},
                        {std::int64_t{1}, BarEdge::bottom},
                        {std::nullopt, BarEdge::bottom}};
  for (const Edge& edge : edges) {
    Preferences prefs(PreferenceKeys::mac);
    if (edge.stored) prefs.store->put(bar_key, *edge.stored);
    EXPECT_EQ(prefs.device.bar_edge(), edge.expected) << (edge.stored ? testing::shown(*edge.stored) : "nothing");
    EXPECT_EQ(prefs.device.settings().bar_position, edge.expected);
  }

  struct First {
    std::string stored;
    std::optional<StoredFirstDictation> expected;
  };
  const First firsts[] = {{"practised", StoredFirstDictation::practised},
                          {"skipped", StoredFirstDictation::skipped},
                          {"Practised", std::nullopt}};
  for (const auto keys : {PreferenceKeys::mac, PreferenceKeys::iphone}) {
    const std::string key = keys == PreferenceKeys::mac ? "velunor.setup.v1.firstDictation" : "firstDictation";
    for (const First& first : firsts) {
      Preferences prefs(keys);
      prefs.store->put(key, first.stored);
      EXPECT_EQ(prefs.device.first_dictation(), first.expected) << first.stored;
    }
    Preferences prefs(keys);
    prefs.device.write_setup(SetupLocalChange{SetupLocalChange::firstDictation{StoredFirstDictation::skipped}});
    EXPECT_EQ(prefs.store->take_calls(), Calls{"set_text " + key + " skipped"});
    EXPECT_EQ(prefs.device.setup().first_dictation, StoredFirstDictation::skipped);
  }

  Preferences prefs(PreferenceKeys::mac);
  prefs.device.set_microphone_input("usb-1");
  EXPECT_EQ(prefs.device.microphone_input(), std::optional<std::string>("usb-1"));
  prefs.device.set_microphone_input(std::nullopt);
  EXPECT_EQ(prefs.store->take_calls(),
            (Calls{std::string("set_text ") + microphone_key + " usb-1", std::string("get_text ") + microphone_key,
                   std::string("remove ") + microphone_key}));
  EXPECT_FALSE(prefs.store->value(microphone_key));
}

TEST(DevicePreferenceWrites, EachChangeWritesItsOwnKeyAndOnlyTheBarRelayTellsOfTheBar) {
  using L = LocalSettingChange;
  using S = SetupLocalChange;
  struct Row {
    std::variant<L, S> change;
    std::string call;
  };
  const Row rows[] = {
      {L{L::sounds{true}}, "set_bool velunor.v1.dictationSounds true"},
      {L{L::barEdge{BarEdge::top}}, "set_text velunor.v1.barPosition top"},
      {L{L::barShowsWords{false}}, "set_bool velunor.v1.barShowsWords false"},
      {L{L::barHidesWhenIdle{true}}, "set_bool velunor.v1.barHidesWhenIdle true"},
      {L{L::microphoneFallback{false}}, "set_bool velunor.v1.microphoneFallback false"},
      {L{L::clipboardConsent{false}}, "set_bool velunor.v1.clipboardFallbackConsent false"},
      {L{L::preferClipboard{false}}, "set_bool velunor.v1.preferClipboardInsertion false"},
      {L{L::reliabilityDiagnostics{false}}, "set_bool velunor.v1.reliabilityDiagnostics false"},
      {S{S::privacySeen{}}, "set_bool velunor.setup.v1.privacySeen true"},
      {S{S::setupCompleted{}}, "set_bool velunor.setup.v1.completed true"},
      {S{S::clipboardConsent{true}}, "set_bool velunor.v1.clipboardFallbackConsent true"},
      {S{S::reliabilityDiagnostics{false}}, "set_bool velunor.v1.reliabilityDiagnostics false"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    Preferences prefs(PreferenceKeys::mac);
    if (const auto* setting = std::get_if<L>(&row.change)) {
      prefs.device.write_setting(*setting);
    } else {
      prefs.device.write_setup(std::get<S>(row.change));
    }
    EXPECT_EQ(prefs.store->take_calls(), Calls{row.call});
    EXPECT_EQ(prefs.changes->bar + prefs.changes->hold_keys, 0);
  }

  Preferences prefs(PreferenceKeys::mac);
  prefs.device.write_setting(L{L::holdKeys{{HoldKey::f5, HoldKey::fn}}});
  prefs.device.write_setup(S{S::holdKey{HoldKey::fn}});
  EXPECT_EQ(prefs.device.setup().hold_keys, (std::vector<HoldKey>{HoldKey::fn}));
  EXPECT_EQ(prefs.changes->hold_keys, 2);
  prefs.device.bar_changed();
  EXPECT_EQ(prefs.changes->bar, 1);

  // Without a listener nobody is told, and nothing fails.
  DevicePreferences alone(PreferenceKeys::mac, std::make_shared<MemoryStore>());
  alone.set_hold_keys({HoldKey::fn});
  alone.bar_changed();
  EXPECT_EQ(alone.hold_keys(), std::vector<HoldKey>{HoldKey::fn});
}

TEST(DevicePreferenceNote, MovingHandsABooleanOverOnceAndKeepsWhatTheNoteRefused) {
  struct Row {
    const char* what;
    std::optional<MemoryStore::Value> stored;
    bool note_holds;
    bool note_accepts;
    Calls note_calls;
    bool key_stays;
  };
  const Row rows[] = {
      {"a boolean handed over", true, false, true, {"kept", "keep true"}, false},
      {"the note kept a value already", false, true, true, {"kept"}, false},
      {"the note refuses", false, false, false, {"kept", "keep false"}, true},
      {"a text under the key", std::string("on"), false, true, {}, true},
      {"nothing stored", std::nullopt, false, true, {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Preferences prefs(PreferenceKeys::iphone, true);
    prefs.note->holds = row.note_holds;
    prefs.note->accepts = row.note_accepts;
    if (row.stored) prefs.store->put("reliabilityDiagnostics", *row.stored);
    prefs.device.move_to_note();
    EXPECT_EQ(prefs.note->calls, row.note_calls);
    EXPECT_EQ(prefs.store->value("reliabilityDiagnostics").has_value(), row.key_stays);
    for (const auto& call : prefs.store->calls()) EXPECT_NE(call.rfind("set", 0), 0u) << call;
  }

  Preferences without(PreferenceKeys::iphone);
  without.store->put("reliabilityDiagnostics", true);
  without.device.move_to_note();
  EXPECT_EQ(without.store->calls(), Calls{});
  EXPECT_TRUE(without.store->value("reliabilityDiagnostics"));

  Preferences desktop(PreferenceKeys::mac, true);
  desktop.store->put("velunor.v1.reliabilityDiagnostics", true);
  desktop.device.move_to_note();
  EXPECT_EQ(desktop.store->calls(), Calls{}) << "no desktop switch lives in the note";
  EXPECT_EQ(desktop.note->calls, Calls{});
}

}  // namespace
}  // namespace velunor::features::preferences
