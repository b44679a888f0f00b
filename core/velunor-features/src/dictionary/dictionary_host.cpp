#include "velunor/features/dictionary/dictionary_host.hpp"

#include <boost/asio/awaitable.hpp>

#include <utility>

#include "velunor/features/dictionary/dictionary_state.hpp"
#include "velunor/features/screen/host_task.hpp"

namespace velunor::features::dictionary {

namespace {

using Source = std::shared_ptr<const DictionarySource>;
using PaneInbox = screen::Inbox<DictionaryInput>;

constexpr auto kSearchDelay = async::Duration::of(0, 300'000'000);

// Each call posts one input carrying what the model needs to recognise it.
// The calls are named before they are awaited: GCC 12 destroys a captured
// temporary of a co_await twice.
boost::asio::awaitable<void> run_list(Source source, DictionaryCall::List call, PaneInbox inbox) {
  auto listing = source->listing(call.query, call.limit);
  auto result = co_await std::move(listing);
  inbox.send({DictionaryInput::Listed{std::move(call.query), std::move(result), call.generation}});
}

boost::asio::awaitable<void> run_count(Source source, DictionaryCall::Count call, PaneInbox inbox) {
  auto counting = source->count();
  auto result = co_await std::move(counting);
  inbox.send({DictionaryInput::CountRead{std::move(result), call.generation}});
}

boost::asio::awaitable<void> run_create(Source source, DictionaryCall::Create call, PaneInbox inbox) {
  auto creating = source->create(std::move(call.text));
  auto result = co_await std::move(creating);
  inbox.send({DictionaryInput::Created{std::move(call.phrase), std::move(result), call.sheet}});
}

boost::asio::awaitable<void> run_rename(Source source, DictionaryCall::Rename call, PaneInbox inbox) {
  auto renaming = source->rename(call.entry, std::move(call.text));
  auto result = co_await std::move(renaming);
  inbox.send({DictionaryInput::Renamed{std::move(call.entry), std::move(call.phrase), std::move(result), call.sheet}});
}

boost::asio::awaitable<void> run_lookup(Source source, DictionaryCall::Lookup call, PaneInbox inbox) {
  auto looking = source->lookup(call.phrase, std::move(call.excluded));
  auto result = co_await std::move(looking);
  inbox.send({DictionaryInput::LookedUp{std::move(result), call.sheet, call.reason}});
}

boost::asio::awaitable<void> run_delete(Source source, DictionaryCall::Delete call, PaneInbox inbox) {
  auto removing = source->remove(call.entry);
  auto result = co_await std::move(removing);
  inbox.send({DictionaryInput::Deleted{std::move(call.entry), std::move(result)}});
}

boost::asio::awaitable<void> run_delay(std::shared_ptr<const async::ClientClock> clock, std::uint64_t generation,
                                       PaneInbox inbox) {
  auto sleeping = clock->sleep(kSearchDelay);
  co_await std::move(sleeping);
  inbox.send({DictionaryInput::SearchSettled{generation}});
}

}  // namespace

DictionaryPane::DictionaryPane(DictionaryModel model, DictionaryServices services, ports::ScreenPorts ports,
                               links::Links links, bool phone, async::RuntimeHandle runtime)
    : model_(std::move(model)),
      services_(std::move(services)),
      ports_(std::move(ports)),
      links_(std::move(links)),
      phone_(phone),
      runtime_(std::move(runtime)) {}

void DictionaryPane::input(Input input, const context::ContextFacts&, const screen::Inbox<Input>& inbox) {
  for (auto& effect : model_.reduce(std::move(input))) run(std::move(effect), inbox);
}

DictionaryPane::State DictionaryPane::state(const context::ContextFacts&) const {
  return state::on(model_, *ports_.formatter, phone_);
}

void DictionaryPane::abort(std::optional<async::JoinHandle<void>>& task) {
  if (task) task->abort();
  task.reset();
}

void DictionaryPane::run(DictionaryEffect effect, const screen::Inbox<Input>& inbox) {
  using E = DictionaryEffect;
  if (auto* call = std::get_if<E::Call>(&effect.value)) {
    if (!services_.source) return;
    auto& source = services_.source;
    std::visit(
        [&](auto& c) {
          using C = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<C, DictionaryCall::List>) {
            read_task_.emplace(runtime_.spawn(run_list(source, std::move(c), inbox)));
          } else if constexpr (std::is_same_v<C, DictionaryCall::Count>) {
            count_task_.emplace(runtime_.spawn(run_count(source, c, inbox)));
          } else if constexpr (std::is_same_v<C, DictionaryCall::Create>) {
            (void)runtime_.spawn(run_create(source, std::move(c), inbox));
          } else if constexpr (std::is_same_v<C, DictionaryCall::Rename>) {
            (void)runtime_.spawn(run_rename(source, std::move(c), inbox));
          } else if constexpr (std::is_same_v<C, DictionaryCall::Lookup>) {
            (void)runtime_.spawn(run_lookup(source, std::move(c), inbox));
          } else {
            static_assert(std::is_same_v<C, DictionaryCall::Delete>);
            (void)runtime_.spawn(run_delete(source, std::move(c), inbox));
          }
        },
        call->call.value);
  } else if (const auto* delay = std::get_if<E::DelaySearch>(&effect.value)) {
    delay_task_.emplace(runtime_.spawn(run_delay(services_.clock, delay->generation, inbox)));
  } else if (std::holds_alternative<E::CancelRead>(effect.value)) {
    abort(read_task_);
  } else if (std::holds_alternative<E::CancelSearchDelay>(effect.value)) {
    abort(delay_task_);
  } else if (std::holds_alternative<E::CancelCount>(effect.value)) {
    abort(count_task_);
  } else if (const auto* navigate = std::get_if<E::Navigate>(&effect.value)) {
    (void)runtime_.spawn_blocking([navigator = ports_.navigator, to = navigate->destination] { navigator->open(to); });
  } else if (std::holds_alternative<E::OpenAccountPage>(effect.value)) {
    if (!links_.manage_account) return;
    (void)runtime_.spawn_blocking(
        [opener = ports_.link_opener, page = *links_.manage_account] { opener->open(page); });
  }
}

DictionaryHost DictionaryHost::spawn(const async::RuntimeHandle& runtime, DictionaryServices services,
                                     ports::ScreenPorts ports, const context::AppContext& context) {
  links::Links links = context.links();
  DictionaryModel model(services.source != nullptr, links.manage_account.has_value(), services.page_size);
  const bool phone = context.platform() == protocol::generated::Platform::ios;
  return DictionaryHost(screen::ScreenHost<DictionaryPane>::spawn(
      runtime, DictionaryPane(std::move(model), std::move(services), std::move(ports), std::move(links), phone, runtime),
      context.subscribe()));
}

}  // namespace velunor::features::dictionary
