#pragma once

#include <concepts>
#include <type_traits>

#include "velunor/features/context/local_preferences.hpp"
#include "velunor/features/screen/inbox.hpp"

namespace velunor::features::screen {

// A screen: a model fed its inputs one at a time by its host task, which
// derives its display state after each input and each change of the
// application context. It names its input type (everything that can happen
// to it) and its state type (a plain record with deep equality and copy).
// Only its host task touches it, so it needs no lock. Neither `input` nor
// `state` may fail: an exception escaping either stops the process.
//
//   input(input, facts, inbox): updates the model and starts its effects; an
//     effect that answers keeps its own copy of the inbox.
//   state(facts) const: the display state of the model; pure.
template <typename S>
concept Screen = std::move_constructible<S> && std::copy_constructible<typename S::State> &&
                 std::equality_comparable<typename S::State> && std::move_constructible<typename S::Input> &&
                 requires(S& screen, const S& shown, typename S::Input input, const context::ContextFacts& facts,
                          const Inbox<typename S::Input>& inbox) {
                   { screen.input(std::move(input), facts, inbox) } -> std::same_as<void>;
                   { shown.state(facts) } -> std::same_as<typename S::State>;
                 };

}  // namespace velunor::features::screen
