#pragma once

#include <optional>
#include <string>
#include <vector>

#include "velunor/features/dictionary/dictionary_model.hpp"
#include "velunor/features/generated/library_screens.hpp"
#include "velunor/features/ports/formatter.hpp"

// The dictionary pane's display record, built afresh from the model after
// every input; the shell renders it and formats no text of its own.
namespace velunor::features::dictionary::state {

// `phone`: the core's copy platform is the phone's, which changes two
// sentences.
generated::DictionaryState on(const DictionaryModel& model, ports::Formatter& formatter, bool phone);

// The entries sorted by id, then in the formatter's order of their phrases
// when it answers with a permutation; the id order otherwise.
std::vector<Entry> display_order(const std::vector<Entry>& entries, ports::Formatter& formatter);

// The sentence that tells the user about a status; none for checking and
// ready.
std::optional<std::string> sentence(ServiceStatus status, bool phone);

}  // namespace velunor::features::dictionary::state
