#include "velunor/session/keyboard/field.hpp"

#include <array>
#include <utility>

#include "velunor/client/ports/identifier_source.hpp"

namespace velunor::session::keyboard {

namespace generated = protocol::generated;

namespace {

using KeyboardType = generated::IosKeyboardType;
using ReturnKey = generated::IosReturnKeyKind;

constexpr std::array<std::pair<std::string_view, KeyboardType::Case>, 10> kKeyboardTypes{{
    {"default", KeyboardType::default_},
    {"asciiCapable", KeyboardType::asciiCapable},
    {"numbersAndPunctuation", KeyboardType::numbersAndPunctuation},
    {"url", KeyboardType::url},
    {"numberPad", KeyboardType::numberPad},
    {"emailAddress", KeyboardType::emailAddress},
    {"decimalPad", KeyboardType::decimalPad},
    {"twitter", KeyboardType::twitter},
    {"webSearch", KeyboardType::webSearch},
    {"asciiCapableNumberPad", KeyboardType::asciiCapableNumberPad},
}};

constexpr std::array<std::pair<std::string_view, ReturnKey::Case>, 12> kReturnKeys{{
    {"default", ReturnKey::default_},
    {"go", ReturnKey::go},
    {"google", ReturnKey::google},
    {"join", ReturnKey::join},
    {"next", ReturnKey::next},
    {"route", ReturnKey::route},
    {"search", ReturnKey::search},
    {"send", ReturnKey::send},
    {"yahoo", ReturnKey::yahoo},
    {"done", ReturnKey::done},
    {"emergencyCall", ReturnKey::emergencyCall},
    {"continue", ReturnKey::continue_},
}};

template <typename Case, std::size_t N>
Case named(const std::array<std::pair<std::string_view, Case>, N>& table, std::string_view name, Case other) {
  for (const auto& [known, code] : table) {
    if (known == name) return code;
  }
  return other;
}

}  // namespace

target::KeyboardContext field(std::string_view keyboard_type, std::string_view return_key_kind) {
  return target::KeyboardContext{
      .keyboard_type = named(kKeyboardTypes, keyboard_type, KeyboardType::other),
      .return_key_kind = named(kReturnKeys, return_key_kind, ReturnKey::other),
  };
}

std::expected<std::string, client::error::ClientError> new_marker() {
  return client::ports::SystemIdentifierSource().random_uuid();
}

}  // namespace velunor::session::keyboard
