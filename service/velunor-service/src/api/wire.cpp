#include "velunor/service/api/wire.hpp"

#include <chrono>
#include <fmt/format.h>

namespace velunor::service::api::wire {

std::string timestamp(std::int64_t epoch_ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> instant{milliseconds(epoch_ms)};
  const auto day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> time{instant - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count(), time.subseconds().count());
}

std::string text_of(const protocol::json::JsonValue& object, std::string_view key) {
  const auto* member = object.get(key);
  if (member == nullptr) return {};
  return member->text().value_or(std::string());
}

protocol::json::JsonValue* member_of(protocol::json::JsonValue& object, std::string_view key) {
  auto* members = object.if_object();
  if (members == nullptr) return nullptr;
  protocol::json::JsonValue* found = nullptr;
  for (auto& entry : *members) {
    if (entry.key() == key) found = &entry.value;
  }
  return found;
}

void set_member(protocol::json::JsonValue& object, std::string_view key, protocol::json::JsonValue value) {
  if (auto* member = member_of(object, key)) {
    *member = std::move(value);
  } else if (auto* members = object.if_object()) {
    members->push_back(protocol::json::JsonEntry::make(key, std::move(value)));
  }
}

}  // namespace velunor::service::api::wire
