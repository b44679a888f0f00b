#pragma once

// Valid reliability events as stored JSON text, and the event of a text.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "velunor/protocol/generated/reliability_submission.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/scanner.hpp"

namespace velunor::client::reliability_samples {

inline std::string event_header(std::string_view kind, std::string_view recorded_at = "2026-12-15T11:31:14Z") {
  return R"({"schemaVersion":1,"kind":")" + std::string(kind) +
         R"(","eventId":"0f8e6d2c-1b4a-4c3d-9e8f-7a6b5c4d3e2f","recordedAt":")" + std::string(recorded_at) +
         R"(","clientVersion":"1.2.3","clientBuild":42,"channel":"beta","osMajor":15)";
}

// A verified attempt; `members` replaces its members after the header.
inline std::string attempt(std::string_view recorded_at = "2026-12-15T11:31:14Z") {
  return event_header("attempt", recorded_at) +
         R"(,"surface":"production","operation":"insert","stageReached":"verification",)"
         R"("terminalStage":"verification","outcomeClass":"verified","reason":"verification.readback.matches",)"
         R"("faultDomain":"none","mutation":"confirmed","warning":"none","warningDetail":"none","warningShown":false,)"
         R"("appClass":"document","supportedApp":"notes","targetRole":"textArea","route":"direct"})";
}

// One full diagnostic step; the third generation adds its three members.
inline std::string diagnostic_step(int generation, int elapsed_ms = 60000) {
  std::string step = R"({"elapsedMs":)" + std::to_string(elapsed_ms) +
                     R"(,"stage":"clipboardRestoration","gate":"invalidated","recheck":"notSecure",)"
                     R"("result":"unavailable","readback":"unavailable.lengthUnreadable","lengthCheck":"shorterByOne",)"
                     R"("caretCheck":"insertedSelected")";
  if (generation == 3)
    step += R"(,"readbackDiffers":"outsidePaste","lengthDelta":"many","unreadableBy":"sizeMismatch")";
  return step + "}";
}

// A verified attempt carrying a diagnostic of that generation with `steps`
// steps (elapsed 0, 1, ... ms, so each is told apart).
inline std::string attempt_with_diagnostic(int generation, int steps, std::string_view event_id = "") {
  std::string list;
  for (int i = 0; i < steps; ++i) list += (i == 0 ? "" : ",") + diagnostic_step(generation, i);
  std::string diagnostic = R"({"version":)" + std::to_string(generation) +
                           R"(,"completeness":"complete","appVersion":"1.2.3","steps":[)" + list + "]";
  if (generation > 1) diagnostic += R"(,"boundary":{"audioFailure":"framesStopped"})";
  diagnostic += "}";
  std::string text = attempt();
  text.replace(text.size() - 1, 1, R"(,"diagnostic":)" + diagnostic + "}");
  if (!event_id.empty()) {
    const std::size_t at = text.find("0f8e6d2c-1b4a-4c3d-9e8f-7a6b5c4d3e2f");
    text.replace(at, 36, event_id);
  }
  return text;
}

inline std::string recovered() {
  return event_header("attemptRecovered") +
         R"(,"surface":"practice","stageReached":"capture","outcomeClass":"unknown",)"
         R"("reason":"interruption.recoveredAtLaunch","mutation":"possible"})";
}

inline std::string queue_health() {
  return event_header("queueHealth") +
         R"(,"overflowDropped":1,"expiredDropped":0,"uploadRejected":2,"corruptDiscarded":0,"queueDepth":7})";
}

inline std::string hotkey_status() {
  return event_header("hotkeyStatus") + R"(,"hotkeyStatus":"registered","hotkeyKey":"fn"})";
}

// The text with every occurrence of `from` replaced by `to`.
inline std::string replaced(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

inline protocol::generated::ReliabilityEvent event_of(std::string_view text) {
  auto value = protocol::json::scanner::parse(text);
  if (!value) {
    ADD_FAILURE() << "not JSON: " << text;
    std::abort();
  }
  auto event = protocol::generated::ReliabilityEvent::decode(*value, {}, protocol::runtime::Context{});
  if (!event) {
    ADD_FAILURE() << "not an event: " << text;
    std::abort();
  }
  return *std::move(event);
}

}  // namespace velunor::client::reliability_samples
