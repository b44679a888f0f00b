#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "support/reliability_samples.hpp"
#include "velunor/client/reliability/queue_format.hpp"
#include "velunor/protocol/text/measures.hpp"

namespace velunor::client::reliability::format {
namespace {

using protocol::generated::ReliabilityEvent;
using protocol::generated::ReliabilityInstant;
using protocol::generated::ReliabilityQueueHealthEvent;
using namespace reliability_samples;
using protocol::runtime::NativeText;

ReliabilityInstant instant_of(std::string_view text) { return *ReliabilityInstant::make(NativeText::from_text(text)); }

TEST(ReliabilityQueueFormatDate, ConvertsRealDatesOnly) {
  struct Case {
    std::string_view text;
    std::optional<std::int64_t> seconds;
  };
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2024-02-29T23:59:59Z", 1709251199},
      {"2000-02-29T00:00:00Z", 951782400},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2100-02-29T00:00:00Z", std::nullopt},
      {"2024-04-31T00:00:00Z", std::nullopt},
      {"2024-04-30T00:00:00Z", 1714435200},
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-00-01T00:00:00Z", std::nullopt},
      {"2024-01-00T00:00:00Z", std::nullopt},
      {"2024-01-01T24:00:00Z", std::nullopt},
      {"2024-01-01T23:60:00Z", std::nullopt},
      {"2024-01-01T23:59:60Z", std::nullopt},
      {"1969-12-31T23:59:59Z", -1},
      {"0000-01-01T00:00:00Z", -62167219200},
      {"9999-12-31T23:59:59Z", 253402300799},
  };
  for (const Case& c : cases) EXPECT_EQ(ReliabilityQueueFormat::date(instant_of(c.text)), c.seconds) << c.text;
}

TEST(ReliabilityQueueFormatInstant, FormatsSecondsAndRefusesYearsOutsideFourDigits) {
  struct Case {
    std::int64_t epoch_ms;
    std::optional<std::string_view> text;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {999, "1970-01-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {-1000, "1969-12-31T23:59:59Z"},
      {-1001, "1969-12-31T23:59:58Z"},
      {1709251199999, "2024-02-29T23:59:59Z"},
      {253402300799999, "9999-12-31T23:59:59Z"},
      {253402300800000, std::nullopt},
      {-62167219200000, "0000-01-01T00:00:00Z"},
      {-62167219200001, std::nullopt},
      {INT64_MAX, std::nullopt},
      {INT64_MIN, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = ReliabilityQueueFormat::instant(c.epoch_ms);
    ASSERT_EQ(got.has_value(), c.text.has_value()) << c.epoch_ms;
    if (got) {
      EXPECT_EQ(got->text(), *c.text) << c.epoch_ms;
      EXPECT_EQ(ReliabilityQueueFormat::date(*got), c.epoch_ms / 1000 - (c.epoch_ms % 1000 < 0 ? 1 : 0));
    }
  }
}

TEST(ReliabilityQueueFormatPartition, IsAStableLowercaseDigestPerDevice) {
  const std::string first = ReliabilityQueueFormat::partition("device-1");
  EXPECT_TRUE(is_partition(first)) << first;
  EXPECT_EQ(ReliabilityQueueFormat::partition("device-1"), first);
  EXPECT_NE(ReliabilityQueueFormat::partition("device-2"), first);
  // Stored files depend on the label: a change of it must fail here.
  EXPECT_EQ(ReliabilityQueueFormat::partition(""),
            protocol::text::sha256_hex(std::string_view("velunor.reliability.partition.v1\0", 33)));
}

TEST(ReliabilityQueueFormatPartition, RecognisesOnlyTheSixtyFourDigitForm) {
  const std::string digits(64, 'a');
  EXPECT_TRUE(is_partition(digits));
  EXPECT_FALSE(is_partition(digits.substr(1)));
  EXPECT_FALSE(is_partition(digits + "0"));
  EXPECT_FALSE(is_partition("A" + digits.substr(1)));
  EXPECT_FALSE(is_partition("g" + digits.substr(1)));
}

TEST(ReliabilityQueueFormatEventId, IsAFreshVersionFourIdentifier) {
  std::set<std::string> seen;
  for (int i = 0; i < 32; ++i) {
    const auto id = ReliabilityQueueFormat::new_event_id();
    ASSERT_TRUE(id);
    seen.insert(id->text());
  }
  EXPECT_EQ(seen.size(), 32u);
}

const std::string kPartition = ReliabilityQueueFormat::partition("device-1");

std::string empty_file(std::string_view partition) {
  return R"({"format":"velunor-reliability-queue","version":1,"partition":")" + std::string(partition) +
         R"(","counters":{"overflowDropped":0,"expiredDropped":0,"uploadRejected":0,"corruptDiscarded":0,)"
         R"("storageUnavailable":0,"deliveryAbandoned":0},"report":null,"entries":[]})";
}

std::string entry_text(std::string_view event, std::string_view held = "false", std::string_view failures = "0") {
  return R"({"held":)" + std::string(held) + R"(,"failures":)" + std::string(failures) + R"(,"event":)" +
         std::string(event) + "}";
}

// The empty file of kPartition holding the given entry texts.
std::string file_with(std::initializer_list<std::string> entries) {
  std::string file = empty_file(kPartition);
  file.resize(file.size() - 2);
  bool first = true;
  for (const std::string& entry : entries) {
    if (!first) file += ',';
    first = false;
    file += entry;
  }
  return file + "]}";
}

std::uint64_t discarded_of(std::string_view bytes) {
  const auto decoded = ReliabilityQueueFormat::decode(bytes);
  EXPECT_FALSE(decoded) << bytes;
  return decoded ? 0xffffffff : decoded.error().discarded;
}

TEST(ReliabilityQueueFile, TheEmptyQueueHasOneExactForm) {
  const std::string bytes = ReliabilityQueueFormat::encode_parts(kPartition, {}, std::nullopt, {});
  EXPECT_EQ(bytes, empty_file(kPartition));
  const auto decoded = ReliabilityQueueFormat::decode(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->partition, kPartition);
  EXPECT_TRUE(decoded->counters.is_zero());
  EXPECT_FALSE(decoded->report);
  EXPECT_TRUE(decoded->entries.empty());
  EXPECT_EQ(decoded->skipped, 0u);
}

TEST(ReliabilityQueueFile, EntriesCountersAndReportRoundTrip) {
  const ReliabilityQueueCounters counters{1, 2, 3, 4, 5, 100000};
  const auto report = std::get<ReliabilityQueueHealthEvent>(event_of(queue_health()).value());
  const std::vector<ReliabilityQueueEntry> entries = {
      ReliabilityQueueEntry::make(false, 0, event_of(attempt())),
      ReliabilityQueueEntry::make(true, 4, event_of(recovered())),
      ReliabilityQueueEntry::make(false, 2, event_of(hotkey_status())),
  };
  EXPECT_EQ(entries[0].encoded, attempt());
  EXPECT_EQ(entries[0].recorded_at_seconds, 1797334274);
  const std::string bytes = ReliabilityQueueFormat::encode_parts(kPartition, counters, report, entries);
  const auto decoded = ReliabilityQueueFormat::decode(bytes);
  ASSERT_TRUE(decoded) << bytes;
  EXPECT_EQ(decoded->counters, counters);
  EXPECT_EQ(decoded->report, report);
  EXPECT_EQ(decoded->entries, entries);
  EXPECT_EQ(decoded->skipped, 0u);
  // What encode_parts pieces together is the canonical form of the whole.
  EXPECT_EQ(protocol::json::canonical::serialize(*protocol::json::scanner::parse(bytes)), bytes);
}

TEST(ReliabilityQueueFile, AnyDamageToTheHeadDiscardsEveryEntry) {
  const std::string good = file_with({entry_text(attempt()), entry_text(hotkey_status())});
  ASSERT_TRUE(ReliabilityQueueFormat::decode(good));
  std::string upper = kPartition;
  upper[upper.find_first_of("abcdef")] = 'A';
  const std::string damaged[] = {
      replaced(good, R"("version":1)", R"( "version":1)"),
      replaced(good, R"(,"entries")", R"(, "entries")"),
      replaced(good, R"("held":false)", R"("held": false)"),
      replaced(good, R"("format":"velunor-reliability-queue","version":1)",
               R"("version":1,"format":"velunor-reliability-queue")"),
      replaced(good, R"("version":1)", R"("version":2)"),
      replaced(good, R"("format":"velunor-reliability-queue")", R"("format":"velunor-reliability-queuf")"),
      replaced(good, kPartition, upper),
      replaced(good, kPartition, kPartition.substr(1)),
      replaced(good, kPartition, kPartition + "0"),
      replaced(good, R"("uploadRejected":0)", R"("uploadRejected":100001)"),
      replaced(good, R"("uploadRejected":0)", R"("uploadRejected":1.5)"),
      replaced(good, R"("uploadRejected":0)", R"("uploadRejected":-1)"),
      replaced(good, R"("uploadRejected":0,)", ""),
      replaced(good, R"("report":null)", R"("report":)" + hotkey_status()),
      replaced(good, R"("report":null)",
               R"("report":)" + replaced(queue_health(), R"("queueDepth":7)", R"("queueDepth":7.0)")),
      replaced(good, R"("report":null)", R"("report":{})"),
      replaced(good, R"("report":null,)", ""),
      // The whole file must be canonical, so a number written 42.0 inside an
      // entry costs every entry, not only its own.
      replaced(good, R"("clientBuild":42)", R"("clientBuild":42.0)"),
  };
  for (const std::string& bytes : damaged) EXPECT_EQ(discarded_of(bytes), 2u) << bytes;
  EXPECT_EQ(discarded_of("{}"), 0u);
  EXPECT_EQ(discarded_of(R"({"entries":{}})"), 0u);
  EXPECT_EQ(discarded_of(good.substr(0, good.size() - 1)), 0u);
  EXPECT_EQ(discarded_of(""), 0u);
}

TEST(ReliabilityQueueFile, IsReadUpToItsLimitAndNotParsedBeyond) {
  // Pad the file with white space: the canonical check fails, so a parsed
  // file reports its one entry and an unparsed one none.
  const std::string base = file_with({entry_text(hotkey_status())});
  const std::string at_limit =
      "{" + std::string(ReliabilityQueueFormat::kFileLimit - base.size(), ' ') + base.substr(1);
  ASSERT_EQ(at_limit.size(), ReliabilityQueueFormat::kFileLimit);
  EXPECT_EQ(discarded_of(at_limit), 1u);
  EXPECT_EQ(discarded_of(at_limit + " "), 0u);
}

TEST(ReliabilityQueueFile, ADamagedEntrySkipsOnlyItself) {
  const std::string skipped[] = {
      entry_text(attempt(), "false", "5"),
      entry_text(attempt(), "false", "-1"),
      entry_text(attempt(), "false", "1.5"),
      entry_text(attempt(), "0", "0"),
      R"({"failures":0,"held":false,"event":)" + attempt() + "}",
      R"({"held":false,"failures":0})",
      R"({"held":false,"failures":0,"event":)" + attempt() + R"(,"extra":1})",
      entry_text(queue_health()),
      entry_text(replaced(attempt(), R"("route":"direct")", R"("route":"direct","unknownMember":1)")),
      entry_text(replaced(attempt(), R"("route":"direct")", R"("route":"pasteOnly")")),
      entry_text("{}"),
      "[]",
      "null",
  };
  for (const std::string& entry : skipped) {
    const std::string bytes = file_with({entry_text(attempt(), "true", "1"), entry, entry_text(hotkey_status())});
    const auto decoded = ReliabilityQueueFormat::decode(bytes);
    ASSERT_TRUE(decoded) << entry;
    EXPECT_EQ(decoded->skipped, 1u) << entry;
    ASSERT_EQ(decoded->entries.size(), 2u) << entry;
    EXPECT_TRUE(decoded->entries[0].held);
    EXPECT_EQ(decoded->entries[0].failures, 1u);
    EXPECT_EQ(decoded->entries[1].encoded, hotkey_status());
  }
}

// An attempt carrying a full diagnostic of the given generation: eight steps
// with every member the generation knows, more than 2048 bytes either way.
std::string attempt_with_diagnostic(int generation) {
  const std::string step =
      generation == 3
          ? R"({"elapsedMs":60000,"stage":"clipboardRestoration","gate":"invalidated","recheck":"notSecure",)"
            R"("result":"failed","readback":"unavailable.noContentCheck","lengthCheck":"shorterByOne",)"
            R"("caretCheck":"insertedSelected","readbackDiffers":"outsidePaste","lengthDelta":"some",)"
            R"("unreadableBy":"sizeMismatch"})"
          : R"({"elapsedMs":60000,"stage":"clipboardRestoration","gate":"invalidated","result":"failed",)"
            R"("readback":"unavailable.noContentCheck","lengthCheck":"shorterByOne","caretCheck":"insertedSelected"})";
  std::string steps;
  for (int i = 0; i < 8; ++i) steps += (i == 0 ? "" : ",") + step;
  const std::string diagnostic = R"({"version":)" + std::to_string(generation) +
                                 R"(,"completeness":"complete","appVersion":"9999.9999.9999",)"
                                 R"("supportsReadSelection":true,"supportsReadSurroundingText":true,)"
                                 R"("supportsInsertAtCaret":true,"supportsReplaceSelection":true,"steps":[)" +
                                 steps + "]}";
  const std::string base = attempt();
  return base.substr(0, base.size() - 1) + R"(,"diagnostic":)" + diagnostic + "}";
}

TEST(ReliabilityQueueFile, OnlyAThirdGenerationDiagnosticMayPassTheEventLimit) {
  for (const int generation : {2, 3}) {
    const std::string stored =
        protocol::json::canonical::serialize(event_of(attempt_with_diagnostic(generation)).canonical_json());
    ASSERT_EQ(stored, attempt_with_diagnostic(generation));
    ASSERT_GT(stored.size(), 2048u);
    ASSERT_LE(stored.size(), 4096u);
    const auto decoded = ReliabilityQueueFormat::decode(file_with({entry_text(stored), entry_text(hotkey_status())}));
    ASSERT_TRUE(decoded) << generation;
    EXPECT_EQ(decoded->entries.size(), generation == 3 ? 2u : 1u) << generation;
    EXPECT_EQ(decoded->skipped, generation == 3 ? 0u : 1u) << generation;
  }
}

TEST(ReliabilityQueueCounters, TakeSixValuesWithinTheLimit) {
  const std::int64_t six[] = {0, 1, 2, 3, 4, 100000};
  EXPECT_EQ(ReliabilityQueueCounters::from_values(six), (ReliabilityQueueCounters{0, 1, 2, 3, 4, 100000}));
  const std::int64_t over[] = {0, 1, 2, 3, 4, 100001};
  const std::int64_t negative[] = {0, -1, 2, 3, 4, 5};
  const std::int64_t five[] = {0, 1, 2, 3, 4};
  const std::int64_t seven[] = {0, 1, 2, 3, 4, 5, 6};
  EXPECT_FALSE(ReliabilityQueueCounters::from_values(over));
  EXPECT_FALSE(ReliabilityQueueCounters::from_values(negative));
  EXPECT_FALSE(ReliabilityQueueCounters::from_values(five));
  EXPECT_FALSE(ReliabilityQueueCounters::from_values(seven));
  EXPECT_TRUE(ReliabilityQueueCounters{}.is_zero());
  EXPECT_FALSE((ReliabilityQueueCounters{0, 0, 0, 0, 0, 1}.is_zero()));
}

TEST(ReliabilityQueueRefusal, ChecksSizeReproducibilityAndConsistency) {
  struct Case {
    std::string name;
    std::string event;
    std::optional<ReliabilityQueueRefusal> refusal;
  };
  const auto attempt_with = [](std::string_view from, std::string_view to) { return replaced(attempt(), from, to); };
  const Case cases[] = {
      {"verified attempt", attempt(), std::nullopt},
      {"recovered", recovered(), std::nullopt},
      {"hotkey status", hotkey_status(), std::nullopt},
      {"queue health", queue_health(), ReliabilityQueueRefusal::Inconsistent},
      {"outcome class against reason", attempt_with(R"("outcomeClass":"verified")", R"("outcomeClass":"unconfirmed")"),
       ReliabilityQueueRefusal::Inconsistent},
      {"fault domain against reason", attempt_with(R"("faultDomain":"none")", R"("faultDomain":"client")"),
       ReliabilityQueueRefusal::Inconsistent},
      {"mutation against outcome", attempt_with(R"("mutation":"confirmed")", R"("mutation":"likely")"),
       ReliabilityQueueRefusal::Inconsistent},
      {"terminal stage not of the reason",
       attempt_with(R"("terminalStage":"verification")", R"("terminalStage":"execution")"),
       ReliabilityQueueRefusal::Inconsistent},
      {"stage reached before terminal stage",
       attempt_with(R"("stageReached":"verification")", R"("stageReached":"execution")"),
       ReliabilityQueueRefusal::Inconsistent},
      {"stage reached outside the pipeline",
       attempt_with(R"("stageReached":"verification")", R"("stageReached":"interruption")"),
       ReliabilityQueueRefusal::Inconsistent},
      {"stage reached after terminal stage",
       attempt_with(R"("stageReached":"verification")", R"("stageReached":"clipboardRestoration")"), std::nullopt},
      {"app class against app", attempt_with(R"("appClass":"document")", R"("appClass":"email")"),
       ReliabilityQueueRefusal::Inconsistent},
      {"verified through paste only", attempt_with(R"("route":"direct")", R"("route":"pasteOnly")"),
       ReliabilityQueueRefusal::Inconsistent},
      {"verified with no readback possible",
       attempt_with(R"("route":"direct")", R"("route":"direct","readbackAvailability":"structurallyUnavailable")"),
       ReliabilityQueueRefusal::Inconsistent},
      {"verified with readback",
       attempt_with(R"("route":"direct")", R"("route":"direct","readbackAvailability":"available")"), std::nullopt},
      {"attempt with the recovery reason",
       replaced(
           attempt_with(R"("reason":"verification.readback.matches")", R"("reason":"interruption.recoveredAtLaunch")"),
           R"("outcomeClass":"verified")", R"("outcomeClass":"unknown")"),
       ReliabilityQueueRefusal::Inconsistent},
      {"recovered with another reason", replaced(recovered(), "interruption.recoveredAtLaunch", "failure.internal"),
       ReliabilityQueueRefusal::Inconsistent},
      {"recovered with another class",
       replaced(recovered(), R"("outcomeClass":"unknown")", R"("outcomeClass":"cancelled")"),
       ReliabilityQueueRefusal::Inconsistent},
      {"recovered with another mutation", replaced(recovered(), R"("mutation":"possible")", R"("mutation":"none")"),
       ReliabilityQueueRefusal::Inconsistent},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReliabilityQueueFormat::refusal(event_of(c.event), false, 0, 2048), c.refusal) << c.name;
  }
}

TEST(ReliabilityQueueRefusal, SizeIsCheckedFirstAndAgeLast) {
  const ReliabilityEvent event = event_of(attempt());
  const std::size_t size = attempt().size();
  EXPECT_EQ(ReliabilityQueueFormat::refusal(event, false, 0, size), std::nullopt);
  EXPECT_EQ(ReliabilityQueueFormat::refusal(event, false, 0, size - 1), ReliabilityQueueRefusal::TooLarge);
  EXPECT_EQ(ReliabilityQueueFormat::refusal(event_of(queue_health()), false, 0, 10), ReliabilityQueueRefusal::TooLarge);

  const std::int64_t recorded_ms = 1797334274000;  // 2026-12-15T11:31:14Z
  const std::int64_t week_ms = 604800000;
  EXPECT_EQ(ReliabilityQueueFormat::refusal(event, true, recorded_ms + week_ms, 2048), std::nullopt);
  EXPECT_EQ(ReliabilityQueueFormat::refusal(event, true, recorded_ms + week_ms + 1000, 2048),
            ReliabilityQueueRefusal::Expired);
  EXPECT_EQ(ReliabilityQueueFormat::refusal(event, true, recorded_ms - 3600000, 2048), std::nullopt);
  EXPECT_EQ(ReliabilityQueueFormat::refusal(event_of(attempt("2026-02-30T00:00:00Z")), true, recorded_ms, 2048),
            ReliabilityQueueRefusal::Expired);
  EXPECT_EQ(ReliabilityQueueFormat::refusal(event_of(attempt("2026-02-30T00:00:00Z")), false, recorded_ms, 2048),
            std::nullopt);
}

}  // namespace
}  // namespace velunor::client::reliability::format
