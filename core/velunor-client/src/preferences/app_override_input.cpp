#include "velunor/client/preferences/app_override_input.hpp"

#include <array>
#include <string_view>
#include <variant>

#include "velunor/client/request_body/validated.hpp"

namespace velunor::client::preferences {

namespace generated = protocol::generated;

namespace {

// Where a refused override's own members sit in a validation failure, under
// the intent and under the command that carries it.
constexpr std::array<std::u16string_view, 6> kOverrideFields = {
    u"intent.style",        u"command.style",         u"intent.application",
    u"command.application", u"intent.contextEnabled", u"command.contextEnabled",
};
constexpr std::array<std::u16string_view, 2> kApplicationPrefixes = {u"intent.application.", u"command.application."};

bool names_the_override(std::u16string_view field) {
  for (const auto exact : kOverrideFields) {
    if (field == exact) return true;
  }
  for (const auto prefix : kApplicationPrefixes) {
    if (field.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, AppOverrideRefusal refusal) {
  return out << (refusal == AppOverrideRefusal::LimitReached ? "LimitReached" : "Invalid");
}

std::expected<generated::Application, AppOverrideRefusal> AppOverrideInput::check(
    const generated::Application& application) {
  // The round trip already proved the travelling value equal to this one.
  if (!request_body::validated(application)) return std::unexpected(AppOverrideRefusal::Invalid);
  return application;
}

std::optional<AppOverrideRefusal> AppOverrideInput::refusal(const generated::ApiError& error) {
  if (const auto* limit = std::get_if<generated::LimitExceeded>(&error.value())) {
    if (limit->resource().value() == generated::LimitExceededResource::appOverrides) {
      return AppOverrideRefusal::LimitReached;
    }
    return std::nullopt;
  }
  if (const auto* invalid = std::get_if<generated::ValidationFailed>(&error.value())) {
    if (names_the_override(invalid->field().value().units)) return AppOverrideRefusal::Invalid;
  }
  return std::nullopt;
}

}  // namespace velunor::client::preferences
