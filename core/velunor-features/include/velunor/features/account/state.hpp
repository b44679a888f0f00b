#pragma once

#include <optional>
#include <string>

#include "velunor/features/account/model.hpp"
#include "velunor/features/generated/home_and_account.hpp"
#include "velunor/features/ports/formatter.hpp"

namespace velunor::features::account::state {

// The screen's record: pure apart from the formatter's answers.
generated::AccountState of(const AccountModel& model, const AccountContext& context, ports::Formatter& formatter);

// The screen's sentence for a status; none for checking and ready.
std::optional<std::string> sentence(ServiceStatus status, bool phone);

}  // namespace velunor::features::account::state
