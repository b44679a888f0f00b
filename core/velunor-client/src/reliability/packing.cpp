#include "velunor/client/reliability/packing.hpp"

#include <algorithm>
#include <string_view>

#include "velunor/client/reliability/queue_format.hpp"
#include "velunor/protocol/json/canonical.hpp"

namespace velunor::client::reliability::packing {

namespace {

namespace json = protocol::json;
using protocol::generated::ReliabilityAttemptEvent;
using protocol::generated::ReliabilityEvent;

constexpr std::size_t kDowngradedLimit = 2048;

std::size_t size_of(const json::JsonValue& value) { return json::canonical::serialize(value).size(); }

// The last member of that name, as lookups take it.
json::JsonValue* member(json::JsonObject& object, std::string_view name) {
  for (auto it = object.rbegin(); it != object.rend(); ++it) {
    if (it->key() == name) return &it->value;
  }
  return nullptr;
}

void remove_members(json::JsonObject& object, std::initializer_list<std::string_view> names) {
  erase_if(object, [&](const json::JsonEntry& entry) {
    const std::string key = entry.key();
    return std::find(names.begin(), names.end(), key) != names.end();
  });
}

std::optional<ReliabilityEvent> decoded(const json::JsonValue& value) {
  auto event = ReliabilityEvent::decode(value, {}, protocol::runtime::Context{});
  if (!event) return std::nullopt;
  return *std::move(event);
}

// The generation of an attempt event's diagnostic, none for any other event.
std::optional<std::uint64_t> diagnostic_version(const ReliabilityEvent& event) {
  const auto* attempt = std::get_if<ReliabilityAttemptEvent>(&event.value());
  if (attempt == nullptr || !attempt->diagnostic()) return std::nullopt;
  return attempt->diagnostic()->value().index() + 1;
}

}  // namespace

ReliabilityEvent summary_only(const ReliabilityEvent& event) {
  json::JsonValue value = event.canonical_json();
  auto* object = value.if_object();
  if (object == nullptr) return event;
  remove_members(*object, {"diagnostic", "diagnosticTrimmed"});
  return decoded(value).value_or(event);
}

ReliabilityEvent fit(const ReliabilityEvent& event, std::size_t limit) {
  json::JsonValue value = event.canonical_json();
  if (size_of(value) <= limit) return event;
  auto* object = value.if_object();
  if (object == nullptr) return event;
  json::JsonValue* diagnostic = member(*object, "diagnostic");
  if (diagnostic == nullptr || diagnostic->if_object() == nullptr) return event;
  json::JsonObject& members = *diagnostic->if_object();
  for (;;) {
    auto list = std::find_if(members.begin(), members.end(), [](const json::JsonEntry& entry) {
      const std::string key = entry.key();
      return key == "steps" || key == "failures";
    });
    if (list == members.end()) return summary_only(event);
    auto* elements = list->value.if_array();
    if (elements == nullptr || elements->empty()) return summary_only(event);
    if (list->key() == "steps") {
      elements->pop_back();
    } else {
      elements->erase(elements->begin());
    }
    if (json::JsonValue* completeness = member(members, "completeness")) {
      *completeness = json::JsonValue::string("truncated");
    }
    if (auto shorter = decoded(value); shorter && size_of(shorter->canonical_json()) <= limit) return *shorter;
  }
}

Packed for_transmit(const ReliabilityEvent& event, std::optional<std::uint64_t> version) {
  if (!version || *version < 1 || *version > 3) return Packed{summary_only(event), false};
  const auto carried = diagnostic_version(event);
  if (!carried || *carried <= *version) return Packed{event, false};

  json::JsonValue value = event.canonical_json();
  auto* object = value.if_object();
  json::JsonValue* diagnostic = object == nullptr ? nullptr : member(*object, "diagnostic");
  if (diagnostic == nullptr || diagnostic->if_object() == nullptr) return Packed{summary_only(event), true};
  json::JsonObject& members = *diagnostic->if_object();
  if (*version == 1) remove_members(members, {"boundary"});
  if (json::JsonValue* number = member(members, "version")) {
    *number = json::JsonValue::integer(static_cast<std::int64_t>(*version));
  } else {
    members.push_back(json::JsonEntry::make("version", json::JsonValue::integer(static_cast<std::int64_t>(*version))));
  }
  if (json::JsonValue* steps = member(members, "steps"); steps != nullptr && steps->if_array() != nullptr) {
    for (json::JsonValue& step : *steps->if_array()) {
      if (auto* fields = step.if_object()) remove_members(*fields, {"readbackDiffers", "lengthDelta", "unreadableBy"});
    }
  }
  auto older = decoded(value);
  if (!older) return Packed{summary_only(event), true};
  ReliabilityEvent fitted = fit(*older, kDowngradedLimit);
  const bool trimmed = !(fitted == *older);
  return Packed{std::move(fitted), trimmed};
}

}  // namespace velunor::client::reliability::packing
