#pragma once

// The list read, the count and the search delay of a listing pane, as tasks
// that post their answer to the pane's inbox. Only the hosts' sources include
// this: it brings in the coroutine machinery.

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "velunor/features/lists/list_messages.hpp"
#include "velunor/features/lists/list_tasks.hpp"
#include "velunor/features/screen/host_task.hpp"

namespace velunor::features::lists {

inline constexpr auto kSearchDelay = async::Duration::of(0, 300'000'000);

// Each call posts one input carrying what the model needs to recognise it.
// The calls are named before they are awaited: GCC 12 destroys a captured
// temporary of a co_await twice.
template <class Input, class Source>
boost::asio::awaitable<void> run_list(std::shared_ptr<const Source> source, ListCall call, screen::Inbox<Input> inbox) {
  auto listing = source->listing(call.query, call.limit);
  auto result = co_await std::move(listing);
  inbox.send({typename Input::Listed{std::move(call.query), std::move(result), call.generation}});
}

template <class Input, class Source>
boost::asio::awaitable<void> run_count(std::shared_ptr<const Source> source, CountCall call,
                                       screen::Inbox<Input> inbox) {
  auto counting = source->count();
  auto result = co_await std::move(counting);
  inbox.send({CountRead{std::move(result), call.generation}});
}

template <class Input>
boost::asio::awaitable<void> run_delay(std::shared_ptr<const async::ClientClock> clock, std::uint64_t generation,
                                       screen::Inbox<Input> inbox) {
  auto sleeping = clock->sleep(kSearchDelay);
  co_await std::move(sleeping);
  inbox.send({SearchSettled{generation}});
}

// Starts the list read or the count and keeps its handle.
template <class Input, class Source>
void start(ListTasks& tasks, const std::shared_ptr<const Source>& source, ListCall call,
           const screen::Inbox<Input>& inbox) {
  tasks.read.emplace(tasks.runtime().spawn(run_list<Input>(source, std::move(call), inbox)));
}

template <class Input, class Source>
void start(ListTasks& tasks, const std::shared_ptr<const Source>& source, CountCall call,
           const screen::Inbox<Input>& inbox) {
  tasks.count.emplace(tasks.runtime().spawn(run_count<Input>(source, call, inbox)));
}

// Starts the effects that are the same in every listing pane.
template <class Input>
void run(ListTasks& tasks, const DelaySearch& effect, const screen::Inbox<Input>& inbox) {
  tasks.delay.emplace(tasks.runtime().spawn(run_delay<Input>(tasks.clock(), effect.generation, inbox)));
}

template <class Input, class Effect>
void run(ListTasks& tasks, const Effect& effect, const screen::Inbox<Input>&) {
  tasks.run(effect);
}

// Starts `effect`: the pane's own calls (its writes and lookups, which run
// to their end) as the tasks `own(call)` gives, the rest as every listing
// pane does. Without a source no call is made.
template <class Input, class Effect, class Source, class Own>
void run(ListTasks& tasks, const std::shared_ptr<const Source>& source, Effect effect,
         const screen::Inbox<Input>& inbox, Own own) {
  auto* call = std::get_if<typename Effect::Call>(&effect.value);
  if (call == nullptr) {
    std::visit(
        [&](const auto& shared) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(shared)>, typename Effect::Call>) {
            run(tasks, shared, inbox);
          }
        },
        effect.value);
    return;
  }
  if (!source) return;
  std::visit(
      [&](auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, ListCall> || std::is_same_v<C, CountCall>) {
          start(tasks, source, std::move(c), inbox);
        } else {
          (void)tasks.runtime().spawn(own(std::move(c)));
        }
      },
      call->call.value);
}

}  // namespace velunor::features::lists
