#pragma once

// A full reliability queue for the benchmarks: 500 large attempts, about
// 1 MiB of canonical JSON.

#include <cstdlib>
#include <string>
#include <vector>

#include "velunor/client/reliability/queue_format.hpp"
#include "velunor/protocol/json/scanner.hpp"

namespace velunor::client::reliability::format {

// An attempt carrying a third-generation diagnostic of five full steps: about
// 2 KiB of canonical JSON, so 500 of them fill a queue file to about 1 MiB.
inline protocol::generated::ReliabilityEvent large_attempt() {
  std::string steps;
  for (int i = 0; i < 5; ++i) {
    steps += (i == 0 ? "" : ",");
    steps += R"({"elapsedMs":60000,"stage":"clipboardRestoration","gate":"invalidated","recheck":"notSecure",)"
             R"("result":"failed","readback":"unavailable.noContentCheck","lengthCheck":"shorterByOne",)"
             R"("caretCheck":"insertedSelected","readbackDiffers":"outsidePaste","lengthDelta":"some",)"
             R"("unreadableBy":"sizeMismatch"})";
  }
  const std::string text =
      R"({"schemaVersion":1,"kind":"attempt","eventId":"0f8e6d2c-1b4a-4c3d-9e8f-7a6b5c4d3e2f",)"
      R"("recordedAt":"2026-12-15T11:31:14Z","clientVersion":"1.2.3","clientBuild":42,"channel":"beta","osMajor":15,)"
      R"("surface":"production","operation":"insert","stageReached":"verification","terminalStage":"verification",)"
      R"("outcomeClass":"verified","reason":"verification.readback.matches","faultDomain":"none",)"
      R"("mutation":"confirmed","warning":"none","warningDetail":"none","warningShown":false,"appClass":"document",)"
      R"("supportedApp":"notes","targetRole":"textArea","route":"direct","diagnostic":{"version":3,)"
      R"("completeness":"complete","steps":[)" +
      steps + "]}}";
  auto event = protocol::generated::ReliabilityEvent::decode(*protocol::json::scanner::parse(text), {}, {});
  if (!event) std::abort();
  return *std::move(event);
}

inline const std::vector<ReliabilityQueueEntry>& full_queue() {
  static const std::vector<ReliabilityQueueEntry> entries = [] {
    std::vector<ReliabilityQueueEntry> made;
    const auto event = large_attempt();
    for (int i = 0; i < 500; ++i) made.push_back(ReliabilityQueueEntry::make(i % 7 == 0, i % 5, event));
    return made;
  }();
  return entries;
}

inline const std::string kPartition = ReliabilityQueueFormat::partition("bench-device");

}  // namespace velunor::client::reliability::format
