#pragma once

// The parts of a listing pane's display record that every such pane builds
// the same way from its model; the texts that name the pane's items are the
// pane's own.

#include <cstdint>
#include <optional>
#include <ranges>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "velunor/features/context/ordered.hpp"
#include "velunor/features/ports/formatter.hpp"
#include "velunor/features/service/service_status.hpp"

namespace velunor::features::lists {

// `items` sorted by `id_of`, then in the formatter's order of what `name_of`
// gives of them when it answers with a permutation; the id order otherwise.
template <class Item, class IdOf, class NameOf>
std::vector<Item> display_order(const std::vector<Item>& items, ports::Formatter& formatter, IdOf id_of,
                                NameOf name_of) {
  std::vector<Item> sorted = items;
  // The id order makes items the formatter ranks alike independent of the
  // order the server returned them in.
  std::ranges::stable_sort(sorted, {}, id_of);
  std::vector<std::string> names;
  names.reserve(sorted.size());
  for (const auto& item : sorted) names.push_back(name_of(item));
  std::vector<Item> out;
  out.reserve(sorted.size());
  for (const std::uint32_t position : context::ordered(formatter, names, ports::Collation::caseInsensitiveNumeric)) {
    out.push_back(sorted[position]);
  }
  return out;
}

// The body of the record and the notices about the list: with no list, the
// sentence `sentence` gives of the status or the reading placeholder; with a
// list, the body `listed` builds of it, with the status's sentence as a
// notice. Then the notice of a search too long and, after a failed deletion,
// the notice of that failure, `could_not_delete` naming the item. The status
// controls come with the failed deletion's own.
template <class State, class Model, class Sentence, class Listed, class CouldNotDelete>
void show_list(State& out, const Model& model, Sentence sentence, Listed listed, CouldNotDelete could_not_delete) {
  using Body = decltype(out.body);
  using service::ServiceStatus;
  if (!model.shown.list) {
    if (auto text = sentence(model.shown.status)) {
      out.body = {typename Body::message{std::move(*text)}};
    } else {
      out.body = {typename Body::reading{}};
    }
  } else {
    out.body = listed(*model.shown.list);
    if (auto text = sentence(model.shown.status)) out.notices.push_back(std::move(*text));
    out.refreshing = model.shown.status == ServiceStatus::checking;
  }
  if (model.search_too_long) out.notices.push_back("That search is too long");

  out.controls = model.controls();
  const auto& deletion = model.deletion;
  using Kind = typename std::decay_t<decltype(*deletion)>::Kind;
  if (!deletion || deletion->kind != Kind::Failed) return;
  // The deletion is a plain record of its step, its item and its status.
  [[maybe_unused]] const auto& [kind, item, status] = *deletion;
  out.notices.push_back(status == ServiceStatus::unreachable ? std::string("Velunor's service didn't answer")
                                                             : could_not_delete(item));
  for (auto& control : model.deletion_controls()) out.controls.push_back(std::move(control));
}

// The count line `count_line` makes of the count and the item's noun (`one`
// or `many`), and the count as the badge unless it is zero.
template <class State, class CountLine>
void show_count(State& out, std::optional<std::int64_t> count, ports::Formatter& formatter, const char* one,
                const char* many, CountLine count_line) {
  if (!count) return;
  out.subtitle = count_line(formatter.integer(*count), *count == 1 ? one : many);
  if (*count >= 1) out.badge = formatter.integer(*count);
}

// What a screen reader announces: the body's message, else the editor's
// notice, else the first notice.
template <class State>
void announce(State& out, const std::optional<std::string>& editor_notice) {
  using Body = decltype(out.body);
  if (const auto* message = std::get_if<typename Body::message>(&out.body.value)) {
    out.announcement = message->text;
  } else if (editor_notice) {
    out.announcement = editor_notice;
  } else if (!out.notices.empty()) {
    out.announcement = out.notices.front();
  }
}

}  // namespace velunor::features::lists
