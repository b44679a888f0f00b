#pragma once

// What a listing pane's scripted source and fixture do the same way for
// every listing pane: the whole list walked into one listing, the first
// page's total, a deletion's answer, and the catalogue of the driven cases.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "velunor/client/operations/control_operation.hpp"
#include "velunor/features/context/app_context.hpp"
#include "velunor/features/lists/list_messages.hpp"
#include "velunor/features/testing/fixture/library_script.hpp"
#include "velunor/features/testing/fixture/scripted.hpp"

namespace velunor::features::list_sources {

// Every page `operation` walks, as one listing of the items and the first
// page's total.
template <class Listing, class Item, class Page>
boost::asio::awaitable<lists::Answer<Listing>> listing(const fixture::LibraryScript<Item, Page>& script,
                                                       client::operations::ControlOperation operation) {
  auto answering = fixture::answered(fixture::mapped(script.walk(operation), [](fixture::Gathered<Item> gathered) {
    return Listing{std::move(gathered.items), gathered.total};
  }));
  co_return co_await std::move(answering);
}

template <class Item, class Page>
boost::asio::awaitable<lists::Answer<std::int64_t>> count(const fixture::LibraryScript<Item, Page>& script,
                                                          client::operations::ControlOperation operation) {
  auto answering = fixture::answered(script.count(operation));
  co_return co_await std::move(answering);
}

template <class Item, class Page>
boost::asio::awaitable<lists::Answer<void>> removed(const fixture::LibraryScript<Item, Page>& script,
                                                    client::operations::ControlOperation operation) {
  auto answering = fixture::answered(script.removed(operation));
  co_return co_await std::move(answering);
}

// Each case of `fixture` driven to its end and shown as `on(model, case)`
// gives, under its id, the state it leaves.
template <class State, class Fixture, class On>
std::vector<std::pair<std::string, State>> catalogue(const Fixture& fixture, const context::AppContext& context,
                                                     const On& on) {
  const bool manage_account = context.links().manage_account.has_value();
  std::vector<std::pair<std::string, State>> entries;
  for (const auto& driven : fixture.cases)
    entries.emplace_back(driven.id, on(fixture.drive(driven, manage_account), driven));
  return entries;
}

}  // namespace velunor::features::list_sources
