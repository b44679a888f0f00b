#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>

#include "velunor/protocol/generated/api_error.hpp"
#include "velunor/protocol/generated/applications.hpp"

namespace velunor::client::preferences {

// Why a per-application override was refused.
enum class AppOverrideRefusal : std::uint8_t {
  // The account holds as many application overrides as the server allows.
  LimitReached,
  // The override itself is not acceptable.
  Invalid,
};

std::ostream& operator<<(std::ostream& out, AppOverrideRefusal refusal);

// Checks a per-application override before it is offered to the server, and
// tells which server refusals are refusals of the override.
struct AppOverrideInput {
  // The application as it will travel: its canonical text read back strictly
  // must give an equal value, else Invalid.
  static std::expected<protocol::generated::Application, AppOverrideRefusal> check(
      const protocol::generated::Application& application);

  // LimitReached for a limit on "appOverrides"; Invalid for a validation
  // failure at the override's style, application or context flag (under
  // "intent." or "command."), or anywhere below its application; none for
  // every other refusal, which the caller handles as a service failure.
  static std::optional<AppOverrideRefusal> refusal(const protocol::generated::ApiError& error);
};

}  // namespace velunor::client::preferences
