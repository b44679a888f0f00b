#pragma once

// Valid samples of the reliability records and a way to change one member of
// a sample, shared by the tests of the reliability wire types.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "velunor/protocol/json/canonical.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::reliability_test {

constexpr std::string_view kUuid = "0f8e6d2c-1b4a-4c3d-9e8f-7a6b5c4d3e2f";
constexpr std::string_view kSessionUuid = "6f1c2b1e-8d3a-4c59-9b7e-2a4d5e6f7a8b";

// A member change: the key and its new JSON text; an empty text removes the
// member, a key the object lacks is added at the end.
using Change = std::pair<std::string_view, std::string_view>;

// The object of `base` with the changes made, written canonically.
inline std::string edited(std::string_view base, std::initializer_list<Change> changes) {
  json::JsonValue object = wire_test::parse(base);
  auto* members = object.if_object();
  for (const auto& [key, text] : changes) {
    bool found = false;
    for (auto it = members->begin(); it != members->end(); ++it) {
      if (it->key() != key) continue;
      found = true;
      if (text.empty()) {
        members->erase(it);
      } else {
        it->value = wire_test::parse(text);
      }
      break;
    }
    if (!found && !text.empty()) members->push_back(json::JsonEntry::make(key, wire_test::parse(text)));
  }
  return json::canonical::serialize(object);
}

// The eight members every reliability event begins with, "kind" second.
inline std::string header(std::string_view kind) {
  return R"({"schemaVersion":1,"kind":")" + std::string(kind) + R"(","eventId":")" + std::string(kUuid) +
         R"(","recordedAt":"2026-12-15T11:31:14Z","clientVersion":"1.2.3","clientBuild":42,"channel":"beta",)"
         R"("osMajor":15)";
}

// An attempt event with its 23 required members only.
inline std::string attempt() {
  return header("attempt") +
         R"(,"surface":"production","operation":"insert","stageReached":"verification",)"
         R"("terminalStage":"verification","outcomeClass":"verified","reason":"verification.readback.matches",)"
         R"("faultDomain":"none","mutation":"confirmed","warning":"none","warningDetail":"none","warningShown":false,)"
         R"("appClass":"document","supportedApp":"notes","targetRole":"textArea","route":"direct"})";
}

inline std::string recovered() {
  return header("attemptRecovered") + R"(,"surface":"practice","stageReached":"capture","outcomeClass":"unknown",)"
                                      R"("reason":"interruption.recoveredAtLaunch","mutation":"possible"})";
}

// A queue-health event with its 13 required members only.
inline std::string queue_health() {
  return header("queueHealth") +
         R"(,"overflowDropped":1,"expiredDropped":0,"uploadRejected":2,"corruptDiscarded":0,"queueDepth":7})";
}

inline std::string hotkey_status() {
  return header("hotkeyStatus") + R"(,"hotkeyStatus":"registered","hotkeyKey":"fn"})";
}

}  // namespace velunor::protocol::reliability_test
