#pragma once

#include <optional>
#include <string>

#include "velunor/features/generated/home_and_account.hpp"
#include "velunor/features/home/model.hpp"
#include "velunor/features/ports/formatter.hpp"

namespace velunor::features::home::state {

// The pane's record: pure apart from the formatter's answers.
generated::HomeState of(const HomeModel& model, const HomeFacts& facts, ports::Formatter& formatter);

// The pane's sentence for a status; none for checking and ready.
std::optional<std::string> sentence(ServiceStatus status, bool phone);

}  // namespace velunor::features::home::state
