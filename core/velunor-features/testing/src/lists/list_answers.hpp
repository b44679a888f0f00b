#pragma once

// How a listing pane's driver answers the effects every listing pane has:
// the list read and the count through the scripted source, the search delay
// at once, and nothing for the rest (cancellations, the shell's
// destinations, the account page). Each answer carries the request's own
// values back as the live pane fills it.

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "velunor/features/lists/list_messages.hpp"
#include "velunor/features/testing/fixture/scripted.hpp"

namespace velunor::features::list_answers {

// The input that answers `effect`, or none: the effect is dropped, or its
// call is held and stays pending. Without a source no call is made, as in
// the live pane. `own(call)` answers the pane's writes and lookups.
template <class Input, class Source, class Effect, class Own>
std::optional<Input> answer(const Source* source, Effect effect, const Own& own) {
  if (auto* delay = std::get_if<lists::DelaySearch>(&effect.value)) {
    return Input{lists::SearchSettled{delay->generation}};
  }
  auto* call = std::get_if<typename Effect::Call>(&effect.value);
  if (call == nullptr || source == nullptr) return std::nullopt;
  return std::visit(
      [&](auto& made) -> std::optional<Input> {
        using C = std::decay_t<decltype(made)>;
        if constexpr (std::is_same_v<C, lists::ListCall>) {
          auto result = fixture::polled(source->listing(made.query, made.limit));
          if (!result) return std::nullopt;
          return Input{typename Input::Listed{std::move(made.query), std::move(*result), made.generation}};
        } else if constexpr (std::is_same_v<C, lists::CountCall>) {
          auto result = fixture::polled(source->count());
          if (!result) return std::nullopt;
          return Input{lists::CountRead{std::move(*result), made.generation}};
        } else {
          return own(std::move(made));
        }
      },
      call->call.value);
}

}  // namespace velunor::features::list_answers
