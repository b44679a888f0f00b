#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velunor/features/generated/library_screens.hpp"
#include "velunor/features/problem_report/model.hpp"

namespace velunor::features::problem_report::state {

// The window's record; pure.
generated::ProblemReportState on(const ProblemReportModel& model, bool phone);

// What the report tells about this installation, row by row, in the order
// the review lists them.
std::vector<generated::ProblemReportRow> rows(const PreparedProblemReport& report, bool phone);

// The failure's sentence and its hint, if any.
std::pair<std::string, std::optional<std::string>> sentence(ProblemReportFailure kind, bool phone);

}  // namespace velunor::features::problem_report::state
