#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "recording_watch.hpp"
#include "velunor/audio/microphone/input_failure.hpp"
#include "velunor/audio/microphone/inputs.hpp"
#include "velunor/audio/microphone/inputs_listener.hpp"
#include "velunor/audio/microphone/route.hpp"

namespace velunor::audio::microphone {
namespace {

MicrophoneInput input(std::string id, std::string name, bool built_in = false) {
  return {MicrophoneInputId{std::move(id)}, std::move(name), built_in};
}

std::vector<std::string> ids(const MicrophoneInputList& list) {
  std::vector<std::string> result;
  for (const MicrophoneInput& i : list.inputs()) {
    result.push_back(i.id.value);
  }
  return result;
}

TEST(MicrophoneInputList, FirstOfAnIdWinsBuiltInFirstThenNameThenIdInByteOrder) {
  struct Case {
    const char* name;
    std::vector<MicrophoneInput> reported;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"repeated id and built-in first",
       {input("B", "Desk"), input("A", "Laptop", true), input("B", "Other name")},
       {"A", "B"}},
      {"uppercase before lowercase", {input("1", "apple"), input("2", "Zoom")}, {"2", "1"}},
      {"a prefix first", {input("1", "Mic 2"), input("2", "Mic")}, {"2", "1"}},
      {"equal names by id", {input("y", "USB"), input("x", "USB")}, {"x", "y"}},
      {"UTF-8 bytes after ASCII",
       {input("1",
              "\xC3\x89"
              "cho"),
        input("2", "zed")},
       {"2", "1"}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids(MicrophoneInputList::create(c.reported, std::nullopt)), c.order) << c.name;
  }
  const auto list = MicrophoneInputList::create(
      {input("B", "Desk"), input("A", "Laptop", true), input("B", "Other name")}, std::nullopt);
  ASSERT_NE(list.input(MicrophoneInputId{"B"}), nullptr);
  EXPECT_EQ(list.input(MicrophoneInputId{"B"})->name, "Desk");
  EXPECT_EQ(list.input(MicrophoneInputId{"C"}), nullptr);
}

TEST(MicrophoneInputList, KeepsTheSystemDefaultOnlyIfItIsListed) {
  const std::vector<MicrophoneInput> reported = {input("A", "One"), input("B", "Two")};
  EXPECT_EQ(MicrophoneInputList::create(reported, MicrophoneInputId{"B"}).system_default(), MicrophoneInputId{"B"});
  EXPECT_EQ(MicrophoneInputList::create(reported, MicrophoneInputId{"Z"}).system_default(), std::nullopt);
}

TEST(MicrophoneInputId, ATextFromTheShellNamesAnInputOnlyWhenItIsAUsableIdentifier) {
  struct Case {
    const char* what;
    std::string text;
    bool usable;
  };
  const std::vector<Case> cases{
      {"one byte", "a", true},
      {"512 bytes", std::string(512, 'a'), true},
      {"512 bytes of two-byte characters",
       [] {
         std::string text;
         for (int i = 0; i < 256; ++i) text += "\u00e9";
         return text;
       }(),
       true},
      {"empty", "", false},
      {"513 bytes", std::string(513, 'a'), false},
      {"a line feed (Cc)", "usb\nmic", false},
      {"a NUL (Cc)", std::string("usb\0mic", 7), false},
      {"a zero width joiner (Cf)", "usb\u200dmic", false},
      {"a right-to-left mark (Cf)", "\u200fusb", false},
      {"spaces and symbols", "AppleUSBAudioEngine:Vendor:Mic:1234:1,2", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto id = MicrophoneInputId::checked(c.text);
    EXPECT_EQ(id.has_value(), c.usable);
    if (id) {
      EXPECT_EQ(id->value, c.text);
    }
  }
}

TEST(MicrophoneRoute, ResolvesTheInputOrSaysWhyNone) {
  const auto usb = input("usb", "USB");
  const auto laptop = input("laptop", "Laptop", true);
  const auto desk = input("desk", "Desk");
  const MicrophoneInputList with_default = MicrophoneInputList::create({usb, laptop, desk}, MicrophoneInputId{"usb"});
  const MicrophoneInputList without_built_in = MicrophoneInputList::create({usb, desk}, MicrophoneInputId{"usb"});
  const MicrophoneInputList no_default = MicrophoneInputList::create({usb, desk}, std::nullopt);
  const MicrophoneInputList empty;
  const MicrophoneInputFailure none_chosen{MicrophoneInputFailure::NoInputChosen{}};
  const MicrophoneInputFailure missing{MicrophoneInputFailure::ChosenInputMissing{}};
  struct Case {
    const char* name;
    std::optional<std::string> chosen;
    const MicrophoneInputList& list;
    bool fallback;
    std::expected<MicrophoneResolution, MicrophoneInputFailure> result;
  };
  const Case cases[] = {
      {"no choice: the system default", std::nullopt, with_default, false,
       MicrophoneResolution{usb, MicrophoneSource::SystemDefault}},
      {"no choice, no default: the first input", std::nullopt, no_default, false,
       MicrophoneResolution{desk, MicrophoneSource::SystemDefault}},
      {"no choice, no inputs", std::nullopt, empty, true, std::unexpected(none_chosen)},
      {"the chosen input", "desk", with_default, false, MicrophoneResolution{desk, MicrophoneSource::Chosen}},
      {"chosen and missing", "gone", with_default, false, std::unexpected(missing)},
      {"missing, fallback prefers built-in", "gone", with_default, true,
       MicrophoneResolution{laptop, MicrophoneSource::Fallback}},
      {"missing, fallback to the default", "gone", without_built_in, true,
       MicrophoneResolution{usb, MicrophoneSource::Fallback}},
      {"missing, fallback to the first", "gone", no_default, true,
       MicrophoneResolution{desk, MicrophoneSource::Fallback}},
      {"missing, no inputs, fallback", "gone", empty, true, std::unexpected(none_chosen)},
      {"missing, no inputs, no fallback", "gone", empty, false, std::unexpected(missing)},
  };
  for (const Case& c : cases) {
    const auto chosen = c.chosen ? std::optional(MicrophoneInputId{*c.chosen}) : std::nullopt;
    EXPECT_EQ(MicrophoneRoute::resolve(chosen, c.list, c.fallback), c.result) << c.name;
  }
}

TEST(InputsListener, EachChangeRaisesTheCountAndWakesReceivers) {
  auto watch = std::make_shared<RecordingWatch<std::uint64_t>>();
  InputsListener listener(watch);
  listener.changed();
  listener.changed();
  EXPECT_EQ(watch->value(), 2u);
  EXPECT_EQ(watch->updates(), (std::vector<RecordingWatch<std::uint64_t>::Update>{{1, true}, {2, true}}));
}

TEST(MicrophoneInputFailure, DebugFormNamesTheCaseAndItsValue) {
  EXPECT_EQ(debug_form(MicrophoneInputFailure{MicrophoneInputFailure::NotAuthorized{MicrophoneAuthorization::Denied}}),
            "NotAuthorized(Denied)");
  EXPECT_EQ(debug_form(MicrophoneInputFailure{MicrophoneInputFailure::CaptureFailed{-50}}), "CaptureFailed(-50)");
  EXPECT_EQ(debug_form(MicrophoneInputFailure{MicrophoneInputFailure::NoInputChosen{}}), "NoInputChosen");
}

}  // namespace
}  // namespace velunor::audio::microphone
