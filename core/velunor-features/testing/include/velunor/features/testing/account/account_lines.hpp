#pragma once

#include <string>
#include <vector>

#include "velunor/features/generated/home_and_account.hpp"

namespace velunor::features::generated {

// The account state as snapshot lines, one text per line: the heading with
// its subtitle and sign-out control, the body by its form, the diagnostics
// group and its facts, and the report control last. Texts are copied as
// they are.
std::vector<std::string> visible_lines(const AccountState& state);

}  // namespace velunor::features::generated
