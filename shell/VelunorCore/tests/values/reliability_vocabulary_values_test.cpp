// The reliability vocabulary on the shell's side: the enums and the warning
// report as the core reads them, and the lookup by name through which the
// shell forms a vocabulary value from a value of its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "VelunorCore/boundary_enum_cases.hpp"
#include "VelunorCore/generated/core_events_converters.hpp"
#include "VelunorCore/generated/execution_converters.hpp"
#include "VelunorCore/generated/protocol_values_converters.hpp"
#include "VelunorCore/generated/reliability_converters.hpp"
#include "VelunorCore/generated/screen_shared_converters.hpp"
#include "VelunorCore/generated/target_context_converters.hpp"
#include "VelunorCore/generated/values_converters.hpp"
#include "values/value_buffers.hpp"

namespace VelunorCore::reliabilityVocabularyValues {
namespace {

using testing::Bytes;
using testing::expectGolden;
using testing::readFailure;

const std::string badCase = "Raw enum value doesn't match any cases";

Bytes tag(std::size_t number) {
  return {static_cast<std::uint8_t>(number >> 24), static_cast<std::uint8_t>(number >> 16),
          static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number)};
}

// Every vocabulary enum of the reliability diagnostics; the hold key is the
// vocabulary's hotkey key under the name the screens give it.
using Vocabulary =
    std::tuple<ReliabilityStage, ReliabilityOperation, ReliabilityAppClass, ReliabilitySupportedApp,
               ReliabilityTargetRole, ReliabilityRoute, ReliabilityLedger, ReliabilityGate, ReliabilityFailedCheck,
               ReliabilityWriteOutcome, ReliabilityTier, ReliabilityFallbackPath, ReliabilityTransport,
               ReliabilityPasteMenu, ReliabilityRestore, ReliabilityReadback, ReliabilityReadbackAvailability,
               ReliabilityReadbackDifference, ReliabilityReadbackUnreadableBy, ReliabilityLengthCheck,
               ReliabilityLengthDelta, ReliabilityCaretCheck, ReliabilityOrigin, ReliabilityRecheck,
               ReliabilityWireResult, ReliabilityAudioFailureBoundary, ReliabilityTargetFailureBoundary,
               ReliabilityHotkeyStatus, HoldKey, ReliabilityHotkeyConflict, ReliabilityHotkeyFailure,
               ReliabilityTapDisruption, ReliabilityWarning, ReliabilityWarningDetail>;
static_assert(std::tuple_size_v<Vocabulary> == 34);

template <typename F, typename... E>
void forEachEnum(std::tuple<E...>*, F&& check) {
  (check(E{}), ...);
}

template <typename F>
void forEachVocabularyEnum(F&& check) {
  forEachEnum(static_cast<Vocabulary*>(nullptr), check);
}

// Each case crosses as its tag counted from 1; 0 and one past the last case
// are no case.
template <typename E>
void expectTagsOf(const char* name) {
  SCOPED_TRACE(name);
  const auto& all = allCases<E>();
  for (std::size_t i = 0; i < all.size(); ++i) expectGolden(all[i], tag(i + 1));
  EXPECT_EQ(readFailure<E>(tag(0)), badCase);
  EXPECT_EQ(readFailure<E>(tag(all.size() + 1)), badCase);
}

TEST(ReliabilityVocabulary, TheEnumsAddedForTheShellCrossAsTheirTags) {
  expectTagsOf<ReliabilityWireResult>("ReliabilityWireResult");
  expectTagsOf<ReliabilityHotkeyStatus>("ReliabilityHotkeyStatus");
  expectTagsOf<HoldKey>("HoldKey");
  expectTagsOf<ReliabilityHotkeyConflict>("ReliabilityHotkeyConflict");
  expectTagsOf<ReliabilityHotkeyFailure>("ReliabilityHotkeyFailure");
  expectTagsOf<ReliabilityWarning>("ReliabilityWarning");
  expectTagsOf<ReliabilityWarningDetail>("ReliabilityWarningDetail");

  EXPECT_EQ(allCases<ReliabilityWireResult>().size(), 16U);
  EXPECT_EQ(allCases<ReliabilityWarning>().size(), 8U);
  const auto& keys = allCases<HoldKey>();
  ASSERT_EQ(keys.size(), 32U);
  EXPECT_EQ(keys.front(), HoldKey::fn);
  EXPECT_EQ(keys.back(), HoldKey::f20);
}

TEST(ReliabilityVocabulary, AWarningReportCrossesAsItsTwoTagsWarningFirst) {
  expectGolden(ReliabilityWarningReport{ReliabilityWarning::failure, ReliabilityWarningDetail::signedOut},
               testing::bytes({tag(2), tag(17)}));
  expectGolden(ReliabilityWarningReport{ReliabilityWarning::clipboard, ReliabilityWarningDetail::restoreFailed},
               testing::bytes({tag(4), tag(24)}));
  EXPECT_EQ(readFailure<ReliabilityWarningReport>(testing::bytes({tag(2), tag(0)})), badCase);
  EXPECT_EQ(readFailure<ReliabilityWarningReport>(tag(2)),
            "Reading the requested value would read past the end of the buffer");
}

TEST(ReliabilityVocabulary, EveryCaseIsFoundByItsOwnNameAndNoTwoCasesFoldAlike) {
  forEachVocabularyEnum([]<typename E>(E) {
    const auto& all = allCases<E>();
    const auto& names = BoundaryEnumCases<E>::names;
    for (std::size_t i = 0; i < all.size(); ++i) {
      EXPECT_EQ(caseNamed<E>(names[i]), all[i]) << names[i];
      for (std::size_t j = i + 1; j < all.size(); ++j) {
        EXPECT_FALSE(detail::sameNameApartFromDots(names[i], names[j])) << names[i] << " and " << names[j];
      }
    }
  });
}

// The names the shell forms from its own values, each with the case it must
// find; the orders and lengths of the shell's enums differ from the
// vocabulary's, so a tag would find the wrong case.
TEST(ReliabilityVocabulary, TheNamesTheShellFormsFindTheirCases) {
  // The raw names of the hold keys, in the order the settings list them.
  const std::vector<std::string> rawKeys{"fn",           "rightCommand", "optionSpace", "rightOption",
                                         "rightControl", "controlSpace", "shiftSpace",  "leftCommand",
                                         "leftOption",   "leftControl",  "leftShift",   "rightShift"};
  for (std::size_t i = 0; i < 32; ++i) {
    const auto raw = i < rawKeys.size() ? rawKeys[i] : "f" + std::to_string(i - rawKeys.size() + 1);
    EXPECT_EQ(caseNamed<HoldKey>(raw), allCases<HoldKey>()[i]) << raw;
  }

  // An action's outcome: applied, invalidated, or a kind and its reason.
  using Result = ReliabilityWireResult;
  EXPECT_EQ(caseNamed<Result>("applied"), Result::applied);
  EXPECT_EQ(caseNamed<Result>("invalidated"), Result::invalidated);
  const auto reasons = [](std::string_view kind, const auto& cases) {
    std::vector<std::string> formed;
    for (const auto reason : cases) formed.push_back(std::string(kind) + "." + std::string(caseName(reason)));
    return formed;
  };
  std::vector<std::string> outcomes;
  for (const auto& names :
       {reasons("failed", allCases<ActionFailureReason>()), reasons("unverified", allCases<UnverifiedReason>()),
        reasons("stale", allCases<StaleReason>())}) {
    outcomes.insert(outcomes.end(), names.begin(), names.end());
  }
  ASSERT_EQ(outcomes.size(), 13U);
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    EXPECT_EQ(caseNamed<Result>(outcomes[i]), allCases<Result>()[i + 3]) << outcomes[i];
  }

  // A readback verdict, or the gap that left it unavailable.
  using Verdict = ReliabilityReadback;
  EXPECT_EQ(caseNamed<Verdict>("matches"), Verdict::matches);
  EXPECT_EQ(caseNamed<Verdict>("unchanged"), Verdict::unchanged);
  EXPECT_EQ(caseNamed<Verdict>("differs"), Verdict::differs);
  const std::vector<Verdict> unavailable{Verdict::unavailableNotDelivered,   Verdict::unavailableNoContentCheck,
                                         Verdict::unavailableRecheck,        Verdict::unavailableLengthUnreadable,
                                         Verdict::unavailableTextUnreadable, Verdict::unavailableUnconfirmed};
  ASSERT_EQ(allCases<ReadbackGap>().size(), unavailable.size());
  for (std::size_t i = 0; i < unavailable.size(); ++i) {
    const auto name = "unavailable." + std::string(caseName(allCases<ReadbackGap>()[i]));
    EXPECT_EQ(caseNamed<Verdict>(name), unavailable[i]) << name;
  }

  // The gate's outcomes.
  EXPECT_EQ(caseNamed<ReliabilityGate>("entered"), ReliabilityGate::entered);
  EXPECT_EQ(caseNamed<ReliabilityGate>("refused"), ReliabilityGate::refused);
  EXPECT_EQ(caseNamed<ReliabilityGate>("invalidated"), ReliabilityGate::invalidated);

  // The secure state, listed in another order than the recheck.
  const struct {
    SecureState state;
    ReliabilityRecheck recheck;
  } rechecks[] = {{SecureState::secure, ReliabilityRecheck::secure},
                  {SecureState::notSecure, ReliabilityRecheck::notSecure},
                  {SecureState::unknown, ReliabilityRecheck::unknown}};
  for (const auto& row : rechecks) EXPECT_EQ(caseNamed<ReliabilityRecheck>(caseName(row.state)), row.recheck);
}

TEST(ReliabilityVocabulary, ALookupIgnoresLetterCaseAndDotsAndNothingElse) {
  const struct {
    std::string_view name;
    std::optional<ReliabilityWireResult> found;
  } rows[] = {
      {"FAILED.SECURETARGET", ReliabilityWireResult::failedSecureTarget},
      {"stale.TextChanged", ReliabilityWireResult::staleTextChanged},
      {"failedSecureTarget", ReliabilityWireResult::failedSecureTarget},
      {".un.verified..no.readback.", ReliabilityWireResult::unverifiedNoReadback},
      {"", std::nullopt},
      {".", std::nullopt},
      {"failed", std::nullopt},
      {"failed.secureTarge", std::nullopt},
      {"failed.secureTargets", std::nullopt},
      {"failed secureTarget", std::nullopt},
      {"failed_secureTarget", std::nullopt},
      // A capital dotted I, and a Kelvin sign, that a locale might fold.
      {"\xC4\xB0nvalidated", std::nullopt},
      {"applied\xE2\x84\xAA", std::nullopt},
      {"appli\xC3\xA9"
       "d",
       std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(caseNamed<ReliabilityWireResult>(row.name), row.found) << row.name;
  EXPECT_EQ(caseNamed<HoldKey>("F20"), HoldKey::f20);
  EXPECT_EQ(caseNamed<HoldKey>("f21"), std::nullopt);
  EXPECT_EQ(caseNamed<HoldKey>("f2.0"), HoldKey::f20);
}

}  // namespace
}  // namespace VelunorCore::reliabilityVocabularyValues
