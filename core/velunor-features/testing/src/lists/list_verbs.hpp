#pragma once

// The verbs of a listing pane's cases: those every listing pane takes alike,
// and the pane's own.

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "velunor/features/testing/fixture/library_script.hpp"

namespace velunor::features::list_verbs {

template <class Intent>
using Verb = fixture::StepVerb<Intent>;

// A verb that sends `I`, which carries nothing.
template <class Intent, class I>
Verb<Intent> plain() {
  return {fixture::StepTakes::nothing, [](std::string) { return Intent{I{}}; }};
}

// The shared verbs, then `own`.
template <class Intent>
std::vector<fixture::Token<Verb<Intent>>> verbs(std::initializer_list<fixture::Token<Verb<Intent>>> own) {
  using fixture::StepTakes;
  std::vector<fixture::Token<Verb<Intent>>> out = {
      {u"appear", plain<Intent, typename Intent::appeared>()},
      {u"search",
       {StepTakes::text, [](std::string text) { return Intent{typename Intent::searchChanged{std::move(text)}}; }}},
      {u"add", plain<Intent, typename Intent::add>()},
      {u"edit", {StepTakes::item, [](std::string id) { return Intent{typename Intent::edit{std::move(id)}}; }}},
      {u"delete", {StepTakes::item, [](std::string id) { return Intent{typename Intent::delete_{std::move(id)}}; }}},
      {u"save", plain<Intent, typename Intent::save>()},
      {u"cancel", plain<Intent, typename Intent::cancel>()},
      {u"checkAgain", plain<Intent, typename Intent::checkAgain>()},
      {u"confirmDelete", plain<Intent, typename Intent::confirmDelete>()},
      {u"keep", plain<Intent, typename Intent::keep>()},
      {u"deleteAgain", plain<Intent, typename Intent::deleteAgain>()},
      {u"tryAgain", plain<Intent, typename Intent::tryAgain>()},
  };
  out.insert(out.end(), own.begin(), own.end());
  return out;
}

}  // namespace velunor::features::list_verbs
