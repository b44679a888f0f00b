#include "velunor/client/identity/device_name.hpp"

#include <cstddef>
#include <string>

#include "velunor/protocol/json/value.hpp"
#include "velunor/protocol/runtime/rules.hpp"
#include "velunor/protocol/text/code_units.hpp"

namespace velunor::client::identity {

namespace code_units = protocol::text::code_units;
namespace runtime = protocol::runtime;

namespace {

constexpr std::size_t kMaxCharacters = 64;
// The name when the host name leaves nothing.
constexpr std::u16string_view kFallback = u"Mac";

bool is_high(char16_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(char16_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The length in units of the character starting at `at`: two for a
// surrogate pair, one otherwise (an unpaired surrogate counts as one).
std::size_t width_at(std::u16string_view units, std::size_t at) noexcept {
  return at + 1 < units.size() && is_high(units[at]) && is_low(units[at + 1]) ? 2 : 1;
}

std::u16string encoded(char32_t character) {
  if (character < 0x10000) return std::u16string(1, static_cast<char16_t>(character));
  const char32_t offset = character - 0x10000;
  return {static_cast<char16_t>(0xD800 + (offset >> 10)), static_cast<char16_t>(0xDC00 + (offset & 0x3FF))};
}

char32_t decoded(std::u16string_view piece) noexcept {
  if (piece.size() == 2) return 0x10000 + ((char32_t(piece[0]) - 0xD800) << 10) + (char32_t(piece[1]) - 0xDC00);
  return piece[0];
}

// The units with at most `limit` characters kept from the start.
std::u16string first_characters(std::u16string_view units, std::size_t limit) {
  std::size_t at = 0;
  for (std::size_t kept = 0; kept < limit && at < units.size(); ++kept) at += width_at(units, at);
  return std::u16string(units.substr(0, at));
}

}  // namespace

bool enrollment::is_control_or_format(char32_t character) {
  static const runtime::RuleDescriptor rule =
      runtime::RuleDescriptor::from_json("text.noControls", "String", protocol::json::JsonValue::object());
  const auto accepted = runtime::rules::accepts(rule, runtime::RuleValue(encoded(character)));
  return !accepted || !*accepted;
}

std::expected<protocol::generated::DeviceName, error::ClientError> device_name(const runtime::NativeText& host_name) {
  const std::u16string_view units = host_name.units;
  std::u16string kept;
  for (std::size_t at = 0; at < units.size();) {
    const std::size_t width = width_at(units, at);
    const auto piece = units.substr(at, width);
    // An unpaired surrogate is no character: it stays for the schema to refuse.
    const bool unpaired = width == 1 && (is_high(piece[0]) || is_low(piece[0]));
    if (unpaired || !enrollment::is_control_or_format(decoded(piece))) kept.append(piece);
    at += width;
  }
  std::u16string name = code_units::trim(first_characters(code_units::trim(kept), kMaxCharacters));
  if (name.empty()) name = kFallback;
  auto made = protocol::generated::DeviceName::make(runtime::NativeText(std::move(name)));
  if (!made) return std::unexpected(error::ClientError::local(error::LocalFailure::invalidInput));
  return std::move(*made);
}

}  // namespace velunor::client::identity
