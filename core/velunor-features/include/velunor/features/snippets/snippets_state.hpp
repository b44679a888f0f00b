#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/features/generated/library_screens.hpp"
#include "velunor/features/ports/formatter.hpp"
#include "velunor/features/snippets/snippets_model.hpp"

// The snippets pane's display record, built afresh from the model after
// every input; the shell renders it and formats no text of its own.
namespace velunor::features::snippets::state {

// `phone`: the application context names the phone platform.
generated::SnippetsState on(const SnippetsModel& model, ports::Formatter& formatter, bool phone);

// The snippets sorted by id, then in the formatter's order of their triggers
// when it answers with a permutation; the id order otherwise.
std::vector<Snippet> display_order(const std::vector<Snippet>& snippets, ports::Formatter& formatter);

// The first line of an expansion (without its line break), cut to 80
// Unicode scalar values and an ellipsis when longer.
std::string preview(std::string_view text);

// The sentence that tells the user about a status; none for checking and
// ready.
std::optional<std::string> sentence(ServiceStatus status, bool phone);

}  // namespace velunor::features::snippets::state
