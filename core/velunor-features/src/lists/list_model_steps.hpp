#pragma once

// The steps of ListModel, included by the models built on it.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "velunor/protocol/cases.hpp"
#include "velunor/features/lists/list_editor.hpp"
#include "velunor/features/lists/list_model.hpp"

namespace velunor::features::lists {

// Whether one of `candidates` is enabled and carries `intent`.
template <class Control, class Intent>
bool offers(const std::vector<Control>& candidates, const Intent& intent) {
  return std::ranges::any_of(candidates, [&](const Control& c) { return c.enabled && c.intent == intent; });
}

template <class Pane, class Shown, class Effect, class Listing>
ListModel<Pane, Shown, Effect, Listing>::ListModel(bool connected_, bool account_page_, std::uint64_t limit_)
    : shown{connected_ ? ServiceStatus::checking : ServiceStatus::unsupportedBuild, std::nullopt},
      limit(limit_),
      connected(connected_),
      account_page(account_page_) {}

template <class Pane, class Shown, class Effect, class Listing>
void ListModel<Pane, Shown, Effect, Listing>::read(Effects& out) {
  if (!connected) {
    shown = {ServiceStatus::unsupportedBuild, std::nullopt};
    return;
  }
  if (in_flight) out.push_back({CancelRead{}});
  if (search_delay) {
    search_delay.reset();
    out.push_back({CancelSearchDelay{}});
  }
  reread = false;
  ++read_generation;
  in_flight = query;
  // The list read last stays shown while the new one runs.
  shown.status = ServiceStatus::checking;
  out.push_back({typename Effect::Call{{ListCall{query, read_generation, limit}}}});
}

template <class Pane, class Shown, class Effect, class Listing>
void ListModel<Pane, Shown, Effect, Listing>::refresh(Effects& out) {
  if (!in_flight) {
    read(out);
  } else {
    reread = true;
  }
}

template <class Pane, class Shown, class Effect, class Listing>
void ListModel<Pane, Shown, Effect, Listing>::drop_reads(ServiceStatus status, Effects& out) {
  ++read_generation;
  if (in_flight) out.push_back({CancelRead{}});
  in_flight.reset();
  if (search_delay) {
    search_delay.reset();
    out.push_back({CancelSearchDelay{}});
  }
  reread = false;
  shown = {status, std::nullopt};
  count.reset();
  added.reset();
}

template <class Pane, class Shown, class Effect, class Listing>
template <class Show>
void ListModel<Pane, Shown, Effect, Listing>::failed(ServiceStatus status, Effects& out, Show show) {
  if (status.drops_held()) {
    pane().drop_held(status, out);
  } else {
    show();
  }
}

template <class Pane, class Shown, class Effect, class Listing>
void ListModel<Pane, Shown, Effect, Listing>::window_closed(Effects& out) {
  pane().drop_held(connected ? ServiceStatus::checking : ServiceStatus::unsupportedBuild, out);
  if (counting) out.push_back({CancelCount{}});
  ++count_generation;
  counting = false;
  search_text.clear();
  search_too_long = false;
  query.reset();
}

template <class Pane, class Shown, class Effect, class Listing>
void ListModel<Pane, Shown, Effect, Listing>::appeared(Effects& out) {
  if (!connected) {
    shown = {ServiceStatus::unsupportedBuild, std::nullopt};
    return;
  }
  if (in_flight && *in_flight == query) return;
  read(out);
}

template <class Pane, class Shown, class Effect, class Listing>
template <class Searched>
void ListModel<Pane, Shown, Effect, Listing>::search_for(std::string text, const Searched& searched, Effects& out) {
  search_text = std::move(text);
  const bool was_armed = search_delay.has_value();
  const bool was_too_long = search_too_long;
  if (search_delay) {
    search_delay.reset();
    out.push_back({CancelSearchDelay{}});
  }
  if (!searched) {
    search_too_long = true;
    return;
  }
  search_too_long = false;
  if (!connected) return;
  std::optional<std::string> next;
  if (*searched) next = (*searched)->text();
  if (next == query && !was_armed && !was_too_long) return;
  query = std::move(next);
  ++search_generation;
  search_delay = search_generation;
  out.push_back({DelaySearch{search_generation}});
}

template <class Pane, class Shown, class Effect, class Listing>
void ListModel<Pane, Shown, Effect, Listing>::search_settled(SearchSettled settled, Effects& out) {
  if (search_delay != settled.generation) return;
  search_delay.reset();
  read(out);
}

template <class Pane, class Shown, class Effect, class Listing>
void ListModel<Pane, Shown, Effect, Listing>::counted(Effects& out) {
  if (!connected || in_flight || counting) return;
  counting = true;
  out.push_back({typename Effect::Call{{CountCall{count_generation}}}});
}

template <class Pane, class Shown, class Effect, class Listing>
void ListModel<Pane, Shown, Effect, Listing>::listed(Listed<Listing> listed, Effects& out) {
  if (listed.generation != read_generation) return;
  in_flight.reset();
  if (!listed.result && listed.result.error().template is<client::error::ClientError::Cancelled>()) return;
  shown = Pane::decided(listed.result, shown, listed.query);
  if (listed.result) {
    if (!listed.query) count = Pane::total(*listed.result);
  } else if (!shown.list) {
    const ServiceStatus status = shown.status;
    if (status.drops_held()) {
      pane().drop_held(status, out);
    } else {
      count.reset();
    }
  }
  if (reread && shown.list) read(out);
}

template <class Pane, class Shown, class Effect, class Listing>
void ListModel<Pane, Shown, Effect, Listing>::count_read(CountRead read, Effects& out) {
  if (read.generation != count_generation || !counting) return;
  counting = false;
  if (!read.result) {
    if (read.result.error().template is<client::error::ClientError::Cancelled>()) return;
    const ServiceStatus status = ServiceStatus::of(read.result.error());
    if (status.drops_held()) {
      pane().drop_held(status, out);
    } else if (!shown.list) {
      count.reset();
    }
    return;
  }
  count = *read.result;
}

// Shows `item` at the end of the list `model` read last, unless `listed`
// finds it there, and counts it in the list's total and the model's count.
template <class Model, class List, class Item, class Listed>
void show_added(Model& model, std::vector<Item> List::*items, const Item& item, Listed listed) {
  if (!model.shown.list) return;
  auto& list = *model.shown.list;
  if (std::ranges::any_of(list.*items, listed)) return;
  (list.*items).push_back(item);
  ++list.total;
  if (model.count) ++*model.count;
}

// Takes the items `gone` finds out of the list `model` read last and, when
// there were any, counts one less (never below zero).
template <class Model, class List, class Item, class Gone>
void show_removed(Model& model, std::vector<Item> List::*items, Gone gone) {
  if (!model.shown.list) return;
  auto& list = *model.shown.list;
  if (std::erase_if(list.*items, gone) == 0) return;
  list.total = std::max<std::int64_t>(0, list.total - 1);
  if (model.count) model.count = std::max<std::int64_t>(0, *model.count - 1);
}

// The first item of the list `model` read last whose id, as `id_of` gives
// its text, is `id`.
template <class Model, class List, class Item, class IdOf>
std::optional<Item> listed_item(const Model& model, std::vector<Item> List::*items, const std::string& id, IdOf id_of) {
  if (!model.shown.list) return std::nullopt;
  for (const auto& item : (*model.shown.list).*items) {
    if (id_of(item) == id) return item;
  }
  return std::nullopt;
}

// Whether a deletion waits for the server's answer.
template <class Deletion>
bool deleting(const std::optional<Deletion>& deletion) noexcept {
  return deletion && deletion->kind == Deletion::Kind::Deleting;
}

// Whether a save or a deletion is under way, which the list's controls wait
// for.
template <class Editor, class Deletion>
bool writing(const std::optional<Editor>& editor, const std::optional<Deletion>& deletion) noexcept {
  return (editor && editor->phase.template is<SavingPhase>()) || deleting(deletion);
}

// Sends the asked or failed deletion unless none is held or one is already
// under way; whether the pane is to call the server now.
template <class Deletion>
bool start_deleting(bool connected, std::optional<Deletion>& deletion) {
  if (!connected || !deletion || deleting(deletion)) return false;
  deletion->kind = Deletion::Kind::Deleting;
  return true;
}

// The status a deletion's answer leaves to show, or none when the item is
// gone. An item the server no longer has is what a deletion asks for:
// retrying would meet the same answer for ever. `classify` gives the class
// of a failed write.
template <class Classify>
std::optional<ServiceStatus> deletion_failure(const Answer<void>& result, Classify classify) {
  if (result) return std::nullopt;
  const auto failure = classify(result.error());
  using Kind = typename decltype(failure)::Kind;
  if (failure.kind == Kind::Missing) return std::nullopt;
  return failure.kind == Kind::Other ? failure.status : ServiceStatus(ServiceStatus::failed);
}

template <class Pane, class Shown, class Effect, class Listing>
auto ListModel<Pane, Shown, Effect, Listing>::listed_item(const std::string& id) const {
  return lists::listed_item(*this, Pane::listed_items, id, [](const auto& item) { return Pane::id_of(item); });
}

template <class Pane, class Shown, class Effect, class Listing>
template <class Item>
void ListModel<Pane, Shown, Effect, Listing>::added_item(const Item& item, Effects& out) {
  const std::string id = Pane::id_of(item);
  added = id;
  show_added(*this, Pane::listed_items, item, [&](const Item& listed) { return Pane::id_of(listed) == id; });
  pane().saved(item);
  refresh(out);
}

template <class Pane, class Shown, class Effect, class Listing>
template <class Item>
void ListModel<Pane, Shown, Effect, Listing>::updated_item(const Item& item, Effects& out) {
  if (shown.list) {
    const std::string id = Pane::id_of(item);
    for (auto& listed : (*shown.list).*Pane::listed_items) {
      if (Pane::id_of(listed) == id) listed = item;
    }
  }
  pane().saved(item);
  refresh(out);
}

template <class Pane, class Shown, class Effect, class Listing>
template <class I>
auto ListModel<Pane, Shown, Effect, Listing>::shared_candidates(const I& intent) const {
  using Intent = typename Pane::Intent;
  using Controls = std::vector<typename Pane::Control>;
  const Pane& p = pane();
  if constexpr (velunor::protocol::one_of<I, typename Intent::tryAgain, typename Intent::signIn,
                                          typename Intent::manageAccount>) {
    return p.controls();
  } else if constexpr (std::is_same_v<I, typename Intent::add>) {
    return Controls{p.add_control()};
  } else if constexpr (velunor::protocol::one_of<I, typename Intent::edit, typename Intent::delete_>) {
    auto item = listed_item(intent.id);
    return item ? p.row_controls(*item) : Controls{};
  } else if constexpr (velunor::protocol::one_of<I, typename Intent::save, typename Intent::cancel,
                                                 typename Intent::close, typename Intent::checkAgain>) {
    return p.editor_controls();
  } else if constexpr (velunor::protocol::one_of<I, typename Intent::confirmDelete, typename Intent::keep,
                                                 typename Intent::deleteAgain>) {
    return p.deletion_controls();
  } else {
    return Controls{};
  }
}

template <class Pane, class Shown, class Effect, class Listing>
template <class I>
void ListModel<Pane, Shown, Effect, Listing>::shared_intent(I& intent, Effects& out) {
  using Intent = typename Pane::Intent;
  Pane& p = pane();
  if constexpr (velunor::protocol::one_of<I, typename Intent::tryAgain, typename Intent::appeared>) {
    appeared(out);
  } else if constexpr (std::is_same_v<I, typename Intent::signIn>) {
    out.push_back({Navigate{ports::ShellDestination::setup}});
  } else if constexpr (std::is_same_v<I, typename Intent::manageAccount>) {
    out.push_back({OpenAccountPage{}});
  } else if constexpr (std::is_same_v<I, typename Intent::save>) {
    p.save(out);
  } else if constexpr (std::is_same_v<I, typename Intent::checkAgain>) {
    p.check_again(out);
  } else if constexpr (velunor::protocol::one_of<I, typename Intent::confirmDelete, typename Intent::deleteAgain>) {
    p.start_delete(out);
  } else if constexpr (std::is_same_v<I, typename Intent::keep>) {
    p.deletion.reset();
  } else if constexpr (std::is_same_v<I, typename Intent::counted>) {
    counted(out);
  } else if constexpr (std::is_same_v<I, typename Intent::windowClosed>) {
    window_closed(out);
  } else if constexpr (std::is_same_v<I, typename Intent::searchChanged>) {
    p.search_changed(std::move(intent.text), out);
  } else {
    static_assert(!sizeof(I*), "the pane handles this intent itself");
  }
}

template <class Pane, class Shown, class Effect, class Listing>
template <class In>
void ListModel<Pane, Shown, Effect, Listing>::shared_input(In& input, Effects& out) {
  if constexpr (std::is_same_v<In, SignOut>) {
    window_closed(out);
  } else if constexpr (std::is_same_v<In, SearchSettled>) {
    search_settled(input, out);
  } else if constexpr (std::is_same_v<In, Listed<Listing>>) {
    listed(std::move(input), out);
  } else if constexpr (std::is_same_v<In, CountRead>) {
    count_read(std::move(input), out);
  } else {
    static_assert(
        requires { input.intent; }, "the pane handles this input itself");
    pane().intent(std::move(input.intent), out);
  }
}

template <class Pane, class Shown, class Effect, class Listing>
template <class Phase, class Item, class Classify>
auto ListModel<Pane, Shown, Effect, Listing>::write_answered(const Answer<Item>& result, Classify classify, bool update,
                                                             Effects& out)
    -> std::optional<decltype(classify(result.error()))> {
  if (result) {
    if (update) {
      updated_item(*result, out);
    } else {
      added_item(*result, out);
    }
    return std::nullopt;
  }
  const auto failure = classify(result.error());
  using Kind = typename decltype(failure)::Kind;
  Pane& p = pane();
  switch (failure.kind) {
    case Kind::Refused:
      p.set_phase({typename Phase::Editing{failure.refusal}});
      return std::nullopt;
    case Kind::Full:
      p.set_phase({typename Phase::Full{failure.limit}});
      return std::nullopt;
    case Kind::Missing:
      if (!update) {
        p.set_phase({typename Phase::Failed{ServiceStatus::failed}});
        return std::nullopt;
      }
      p.set_phase({typename Phase::Removed{}});
      refresh(out);
      return std::nullopt;
    case Kind::Unknown:
      // An update is safe to try again; a create may have been stored, which
      // the pane finds out in its own way.
      if (!update) return failure;
      p.set_phase({typename Phase::Failed{ServiceStatus::failed}});
      return std::nullopt;
    case Kind::Other:
      failed(failure.status, out, [&] { p.set_phase({typename Phase::Failed{failure.status}}); });
      return std::nullopt;
    default:
      return failure;
  }
}

template <class Pane, class Shown, class Effect, class Listing>
template <class Deleted, class Classify, class Gone>
void ListModel<Pane, Shown, Effect, Listing>::deletion_answered(const Deleted& deleted, Classify classify, Effects& out,
                                                                Gone gone) {
  auto& deletion = pane().deletion;
  using Deletion = typename std::decay_t<decltype(deletion)>::value_type;
  // Both are plain records: the deletion's step, item and status, and the
  // deleted item with the server's answer.
  const auto& [item, result] = deleted;
  if (!deletion || deletion->kind != Deletion::Kind::Deleting) return;
  [[maybe_unused]] const auto& [kind, held, held_status] = *deletion;
  if (Pane::id_of(held) != Pane::id_of(item)) return;
  const auto status = deletion_failure(result, classify);
  if (!status) {
    deletion.reset();
    const std::string id = Pane::id_of(item);
    show_removed(*this, Pane::listed_items, [&](const auto& listed) { return Pane::id_of(listed) == id; });
    gone(item);
    refresh(out);
    return;
  }
  failed(*status, out, [&] { deletion = Deletion{Deletion::Kind::Failed, held, *status}; });
}

}  // namespace velunor::features::lists
