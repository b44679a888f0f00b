#include "velunor/features/dictionary/dictionary_host.hpp"

#include <boost/asio/awaitable.hpp>

#include <utility>

#include "lists/list_calls.hpp"
#include "velunor/features/dictionary/dictionary_state.hpp"

namespace velunor::features::dictionary {

namespace {

using Source = std::shared_ptr<const DictionarySource>;
using PaneInbox = screen::Inbox<DictionaryInput>;

// Each write or lookup posts one input carrying what the model needs to
// recognise it; the call is named before it is awaited (see list_calls.hpp).
boost::asio::awaitable<void> run_call(Source source, DictionaryCall::Create call, PaneInbox inbox) {
  auto creating = source->create(std::move(call.text));
  auto result = co_await std::move(creating);
  inbox.send({DictionaryInput::Created{std::move(call.phrase), std::move(result), call.sheet}});
}

boost::asio::awaitable<void> run_call(Source source, DictionaryCall::Rename call, PaneInbox inbox) {
  auto renaming = source->rename(call.entry, std::move(call.text));
  auto result = co_await std::move(renaming);
  inbox.send({DictionaryInput::Renamed{std::move(call.entry), std::move(call.phrase), std::move(result), call.sheet}});
}

boost::asio::awaitable<void> run_call(Source source, DictionaryCall::Lookup call, PaneInbox inbox) {
  auto looking = source->lookup(call.phrase, std::move(call.excluded));
  auto result = co_await std::move(looking);
  inbox.send({DictionaryInput::LookedUp{std::move(result), call.sheet, call.reason}});
}

boost::asio::awaitable<void> run_call(Source source, DictionaryCall::Delete call, PaneInbox inbox) {
  auto removing = source->remove(call.entry);
  auto result = co_await std::move(removing);
  inbox.send({DictionaryInput::Deleted{std::move(call.entry), std::move(result)}});
}

}  // namespace

DictionaryPane::DictionaryPane(DictionaryModel model, DictionaryServices services, ports::ScreenPorts ports,
                               links::Links links, bool phone, async::RuntimeHandle runtime)
    : model_(std::move(model)),
      tasks_(std::move(runtime), services.clock, ports, std::move(links)),
      services_(std::move(services)),
      ports_(std::move(ports)),
      phone_(phone) {}

void DictionaryPane::input(Input input, const context::ContextFacts&, const screen::Inbox<Input>& inbox) {
  for (auto& effect : model_.reduce(std::move(input))) run(std::move(effect), inbox);
}

DictionaryPane::State DictionaryPane::state(const context::ContextFacts&) const {
  return state::on(model_, *ports_.formatter, phone_);
}

void DictionaryPane::run(DictionaryEffect effect, const screen::Inbox<Input>& inbox) {
  lists::run(tasks_, services_.source, std::move(effect), inbox,
             [&](auto call) { return run_call(services_.source, std::move(call), inbox); });
}

DictionaryHost DictionaryHost::spawn(const async::RuntimeHandle& runtime, DictionaryServices services,
                                     ports::ScreenPorts ports, const context::AppContext& context) {
  links::Links links = context.links();
  DictionaryModel model(services.source != nullptr, links.manage_account.has_value(), services.page_size);
  const bool phone = context.platform() == protocol::generated::Platform::ios;
  return DictionaryHost(screen::ScreenHost<DictionaryPane>::spawn(
      runtime,
      DictionaryPane(std::move(model), std::move(services), std::move(ports), std::move(links), phone, runtime),
      context.subscribe()));
}

}  // namespace velunor::features::dictionary
