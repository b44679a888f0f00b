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
