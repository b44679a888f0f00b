// The core's free functions as the shell calls them, each through its
// exported entry: checks that answer their argument unchanged or nothing,
// the device key's address, the text digest, the reliability classification
// the hold keys' stored names, setup completion over the setup plans, and
// the constants.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "VelunorCore/boundary_enum_cases.hpp"
#include "VelunorCore/generated/reliability_converters.hpp"
#include "VelunorCore/generated/reliability_objects.hpp"
#include "VelunorCore/generated/screen_shared_converters.hpp"
#include "VelunorCore/generated/settings_screen_objects.hpp"
#include "VelunorCore/generated/target_context_converters.hpp"
#include "VelunorCore/generated/values_converters.hpp"
#include "VelunorCore/generated/values_objects.hpp"
#include "record_hashes.hpp"
#include "values/value_buffers.hpp"

namespace VelunorCore {
namespace {

using testing::Bytes;
using testing::written;

TEST(FreeFunctions, DeviceKeyAddressOnlyForAStorableBundleIdentifier) {
  const std::string origin = "https://api.example.test";  // 24 bytes
  ASSERT_EQ(origin.size(), 24u);
  const auto address = deviceKeyAddress("com.example.velunor", origin);
  ASSERT_TRUE(address.has_value());
  EXPECT_EQ(address->service, "com.example.velunor.device-key.v1");
  EXPECT_EQ(address->account, "24:https://api.example.test");
  // The origin is not checked here.
  EXPECT_EQ(deviceKeyAddress("com.example.velunor", "")->account, "0:");
  EXPECT_EQ(deviceKeyAddress(std::string(255, 'a'), origin)->service, std::string(255, 'a') + ".device-key.v1");
  for (const std::string& refused :
       {std::string(".com.example"), std::string(""), std::string(256, 'a'), std::string("com.example_app"),
        std::string("../x"), std::string("com/example"), std::string("com.exämple")}) {
    EXPECT_FALSE(deviceKeyAddress(refused, origin).has_value()) << refused;
  }
}

TEST(FreeFunctions, ChecksAnswerTheirArgumentUnchangedOrNothing) {
  struct Row {
    std::optional<std::string> (*check)(const std::string&);
    std::string text;
    bool accepted;
  };
  const std::vector<Row> rows{
      {checkedActionText, "Grüße, señor 👋", true},
      {checkedActionText, "  leading and trailing  ", true},
      {checkedActionText, std::string(8000, 'x'), true},
      {checkedActionText, std::string(8001, 'x'), false},
      {checkedActionText, "", false},
      {checkedBundleId, "com.Example.App-2", true},
      {checkedBundleId, "notes", false},
      {checkedBundleId, "com.example..app", false},
      {checkedBundleId, "com.example.app ", false},
      {checkedHttpsUrl, "https://example.test/Path?q=1", true},
      {checkedHttpsUrl, "http://example.test", false},
      {checkedHttpsUrl, "https://user@example.test", false},
      {apiOriginChecked, "https://api.example.test", true},
      {apiOriginChecked, "https://api.example.test:8443", true},
      // What the client refuses as an origin: a path, upper case, the
      // default port written out, plain http.
      {apiOriginChecked, "https://api.example.test/", false},
      {apiOriginChecked, "https://API.example.test", false},
      {apiOriginChecked, "https://api.example.test:443", false},
      {apiOriginChecked, "http://api.example.test", false},
      {apiOriginChecked, "", false},
  };
  for (const auto& row : rows) {
    const auto answer = row.check(row.text);
    if (row.accepted) {
      ASSERT_TRUE(answer.has_value()) << row.text;
      EXPECT_EQ(*answer, row.text);
    } else {
      EXPECT_FALSE(answer.has_value()) << row.text;
    }
  }
}

TEST(FreeFunctions, TextDigestIsLowerCaseHexOfTheUtf8Bytes) {
  EXPECT_EQ(textSha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(textSha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(textSha256Hex("é").size(), 64u);
}

TEST(FreeFunctions, ReliabilityApplicationOfTheBundledClasses) {
  struct Row {
    std::string bundleId;
    ReliabilityApplication expected;
  };
  const std::vector<Row> rows{
      {"com.apple.mail", {ReliabilitySupportedApp::mail, ReliabilityAppClass::email}},
      {"com.tinyspeck.slackmacgap", {ReliabilitySupportedApp::slack, ReliabilityAppClass::messaging}},
      {"com.microsoft.VSCode", {ReliabilitySupportedApp::vscode, ReliabilityAppClass::code}},
      {"com.google.Chrome", {ReliabilitySupportedApp::chrome, ReliabilityAppClass::browser}},
      {"com.apple.Terminal", {ReliabilitySupportedApp::terminal, ReliabilityAppClass::terminal}},
      {"com.example.unknown", {ReliabilitySupportedApp::other, ReliabilityAppClass::other}},
      {"", {ReliabilitySupportedApp::other, ReliabilityAppClass::other}},
  };
  for (const auto& row : rows) EXPECT_EQ(reliabilityApplication(row.bundleId), row.expected) << row.bundleId;
}

// What the classification answers keys hashed containers, by both fields.
TEST(FreeFunctions, AReliabilityApplicationHashesByBothFields) {
  const ReliabilityApplication slack{ReliabilitySupportedApp::slack, ReliabilityAppClass::messaging};
  testing::expectHashFollowsFields<ReliabilityApplication>(
      slack, {
                 {"supportedApp", {ReliabilitySupportedApp::mail, ReliabilityAppClass::messaging}},
                 {"appClass", {ReliabilitySupportedApp::slack, ReliabilityAppClass::email}},
                 {"both", {ReliabilitySupportedApp::other, ReliabilityAppClass::other}},
             });
  std::unordered_map<ReliabilityApplication, int> seen;
  for (const char* bundleId : {"com.tinyspeck.slackmacgap", "com.apple.mail", "com.tinyspeck.slackmacgap", "x.y"}) {
    ++seen[reliabilityApplication(bundleId)];
  }
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[slack], 2);
}

// The stored name of every key is the key's own name, and reads back as that
// key and no other; a name that differs in case or spacing names no key.
TEST(FreeFunctions, HoldKeyNamesBothWays) {
  const auto keys = allCases<HoldKey>();
  ASSERT_EQ(keys.size(), 32u);
  for (const auto key : keys) {
    const std::string raw = holdKeyRaw(key);
    EXPECT_EQ(raw, caseName(key));
    EXPECT_EQ(holdKeyFromRaw(raw), key) << raw;
  }
  struct Row {
    std::string raw;
    std::optional<HoldKey> key;
  };
  const std::vector<Row> rows{
      {"rightCommand", HoldKey::rightCommand},
      {"fn", HoldKey::fn},
      {"f20", HoldKey::f20},
      {"rightcommand", std::nullopt},
      {"RightCommand", std::nullopt},
      {"F1", std::nullopt},
      {" rightCommand", std::nullopt},
      {"rightCommand ", std::nullopt},
      {"f21", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(holdKeyFromRaw(row.raw), row.key) << row.raw;
}

TEST(FreeFunctions, SetupPlansOfTheDesktopAndThePhone) {
  EXPECT_EQ(setupStepsMac(), (std::vector<SetupStepKind>{SetupStepKind::profession, SetupStepKind::microphone,
                                                         SetupStepKind::accessibility, SetupStepKind::shortcut,
                                                         SetupStepKind::privacy}));
  EXPECT_EQ(setupStepsIphone(), (std::vector<SetupStepKind>{SetupStepKind::profession, SetupStepKind::microphone,
                                                            SetupStepKind::keyboard, SetupStepKind::practice}));
}

// Never completed before setup finished; without a hold key only on a plan
// that never asks for one.
TEST(FreeFunctions, SetupCompletionOverAPlan) {
  const auto mac = setupStepsMac();
  const auto phone = setupStepsIphone();
  const std::vector<SetupStepKind> shortcutOnly{SetupStepKind::shortcut};
  const std::vector<SetupStepKind> none;
  struct Row {
    std::string plan;
    const std::vector<SetupStepKind>& steps;
    bool setupCompleted;
    bool hasHoldKey;
    bool completed;
  };
  const std::vector<Row> rows{
      {"mac", mac, true, true, true},
      {"mac", mac, true, false, false},
      {"mac", mac, false, true, false},
      {"mac", mac, false, false, false},
      {"phone", phone, true, true, true},
      {"phone", phone, true, false, true},
      {"phone", phone, false, true, false},
      {"phone", phone, false, false, false},
      {"shortcut only", shortcutOnly, true, false, false},
      {"no steps", none, true, false, true},
      {"no steps", none, false, true, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(setupIsCompletedFor(row.steps, row.setupCompleted, row.hasHoldKey), row.completed)
        << row.plan << " " << row.setupCompleted << " " << row.hasHoldKey;
  }
  for (const bool setupCompleted : {false, true}) {
    for (const bool hasHoldKey : {false, true}) {
      EXPECT_EQ(setupIsCompleted(setupCompleted, hasHoldKey), setupCompleted && hasHoldKey);
    }
  }
}

// A byte other than 0 or 1 is no Boolean: the call fails naming the argument
// and answers nothing.
TEST(FreeFunctions, SetupCompletionRefusesABooleanByteOfTwo) {
  struct Row {
    std::string argument;
    std::function<std::int8_t(CoreCallStatus*)> call;
  };
  const auto noSteps = [] { return lowerWith([](BoundaryWriter& out) { out.writeCount(0); }); };
  const std::vector<Row> rows{
      {"setup_completed", [](CoreCallStatus* s) { return velunor_ffi_fn_func_setup_is_completed(2, 1, s); }},
      {"has_hold_key", [](CoreCallStatus* s) { return velunor_ffi_fn_func_setup_is_completed(1, 2, s); }},
      {"setup_completed",
       [&](CoreCallStatus* s) { return velunor_ffi_fn_func_setup_is_completed_for(noSteps(), 2, 0, s); }},
      {"has_hold_key",
       [&](CoreCallStatus* s) { return velunor_ffi_fn_func_setup_is_completed_for(noSteps(), 1, 2, s); }},
  };
  for (const auto& row : rows) {
    CoreCallStatus status{};
    EXPECT_EQ(row.call(&status), 0) << row.argument;
    ASSERT_EQ(status.code, 2) << row.argument;
    EXPECT_EQ(liftString(status.error_buf),
              "Failed to convert arg '" + row.argument + "':\nunexpected byte for Boolean");
  }
}

TEST(FreeFunctions, Constants) {
  EXPECT_EQ(irVersion(), 1u);
  EXPECT_EQ(insertionSettlePollsMs(), (std::vector<std::uint32_t>{50, 100, 150, 200}));
  EXPECT_EQ(templateSwitchWindowMs(), 8000u);
  EXPECT_EQ(contextReadBounds(), (ContextReadBounds{2256, 2256, 12000, 16512}));
}

// The window a shell without a core shows: it names the version it was
// given, even an empty one, and offers only to wait or to quit.
TEST(FreeFunctions, UpdateWindowWithoutCore) {
  for (const std::string version : {"", "1.4 (57)"}) {
    const auto window = updateWindowWithoutCore(version);
    EXPECT_FALSE(window.state.has_value());
    EXPECT_FALSE(window.manual);
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(window.heading, "Update Velunor to carry on");
    EXPECT_EQ(window.sentences,
              (std::vector<std::string>{"This version (" + version + ") can no longer talk to Velunor's servers.",
                                        "Install the latest build of Velunor, then open it again."}));
    ASSERT_EQ(window.controls.size(), 2u);
    EXPECT_EQ(window.controls[0].id, "update.notNow");
    EXPECT_EQ(window.controls[0].intent, UpdateWindowIntent::notNow);
    EXPECT_EQ(window.controls[1].id, "update.quit");
    EXPECT_EQ(window.controls[1].intent, UpdateWindowIntent::quit);
    EXPECT_FALSE(window.announcement.has_value());
  }
}

// Core to shell only, two case numbers and nothing else.
TEST(FixedSizeRecords, AReliabilityApplicationIsEightBytes) {
  EXPECT_EQ(testing::readBack<ReliabilityApplication>(Bytes{0, 0, 0, 5, 0, 0, 0, 4}),
            (ReliabilityApplication{ReliabilitySupportedApp::slack, ReliabilityAppClass::code}));
  EXPECT_EQ(testing::readFailure<ReliabilityApplication>(Bytes{0, 0, 0, 5, 0, 0, 0, 4, 0}),
            BoundaryInternalError(BoundaryInternalError::Kind::incompleteData).what());
  EXPECT_EQ(testing::readFailure<ReliabilityApplication>(Bytes{0, 0, 0, 12, 0, 0, 0, 4}),
            BoundaryInternalError(BoundaryInternalError::Kind::unexpectedEnumCase).what());
}

}  // namespace
}  // namespace VelunorCore
