#pragma once

// The steps of ListModel, included by the models built on it.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velunor/features/lists/list_model.hpp"

namespace velunor::features::lists {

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
// retrying would meet the same answer for ever.
template <class WriteFailure>
std::optional<ServiceStatus> deletion_failure(const Answer<void>& result) {
  if (result) return std::nullopt;
  const auto failure = WriteFailure::of(result.error());
  if (failure.kind == WriteFailure::Kind::Missing) return std::nullopt;
  return failure.kind == WriteFailure::Kind::Other ? failure.status : ServiceStatus(ServiceStatus::failed);
}

}  // namespace velunor::features::lists
