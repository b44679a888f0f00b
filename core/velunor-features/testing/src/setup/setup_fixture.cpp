#include "velunor/features/testing/setup/setup_fixture.hpp"

#include <optional>
#include <utility>

#include "velunor/protocol/generated/identity.hpp"

namespace velunor::features::setup::catalogue {

namespace {

namespace document = features::fixture;
using document::JsonValue;
using document::Read;
using document::refused;

// A required member whose text, if it is a string, is kept; any other kind
// (null included) stands for "not known".
Read<std::optional<std::string>> loose_text(const JsonValue& object, std::string_view name) {
  auto member = document::required(object, name);
  if (!member) return refused();
  if (auto read = document::text(**member)) return std::optional<std::string>(std::move(*read));
  return std::optional<std::string>();
}

Read<std::string> required_text(const JsonValue& object, std::string_view name) {
  return document::with(object, name, document::text);
}

Read<std::int64_t> seconds(const JsonValue& value) {
  auto number = document::integer(value);
  if (!number || *number < 0) return refused();
  return *number;
}

}  // namespace

Read<generated::ThisDevice> device(const JsonValue& object, std::string_view name) {
  auto facts = document::required(object, name);
  if (!facts || !document::object(**facts)) return refused();
  auto device_name = required_text(**facts, "name");
  if (!device_name) return refused();
  auto chip = loose_text(**facts, "chip");
  if (!chip) return refused();
  auto system = loose_text(**facts, "system");
  if (!system) return refused();
  return generated::ThisDevice{std::move(*device_name), std::move(*chip), std::move(*system)};
}

Read<SetupFixture> SetupFixture::parse(std::string_view text) {
  auto scanned = document::scan(text);
  if (!scanned) return refused();
  const JsonValue& facts = *scanned;
  auto practice = document::required(facts, "practice");
  if (!practice) return refused();
  auto address = required_text(facts, "address");
  auto partial_code = required_text(facts, "partialCode");
  auto whole_code = required_text(facts, "wholeCode");
  if (!address || !partial_code || !whole_code) return refused();
  auto this_device = device(facts, "thisDevice");
  auto this_phone = device(facts, "thisPhone");
  if (!this_device || !this_phone) return refused();
  auto device_id = document::with(facts, "deviceId", document::decoded<protocol::generated::DeviceId>);
  if (!device_id) return refused();
  auto no_chip = device(facts, "noChip");
  auto at_launch = device(facts, "atLaunch");
  if (!no_chip || !at_launch) return refused();
  auto device_limit = document::with(facts, "deviceLimit", document::integer);
  auto words = document::with(**practice, "words", document::integer_in<std::uint32_t>);
  auto practice_seconds = document::with(**practice, "seconds", seconds);
  auto revision = document::with(facts, "contextRevision", document::integer);
  if (!device_limit || !words || !practice_seconds || !revision) return refused();
  return SetupFixture{std::move(*address),    std::move(*partial_code),
                      std::move(*whole_code), std::move(*this_device),
                      std::move(*this_phone), std::move(*no_chip),
                      std::move(*at_launch),  device_id->value().units,
                      *device_limit,          *words,
                      *practice_seconds,      *revision};
}

}  // namespace velunor::features::setup::catalogue
