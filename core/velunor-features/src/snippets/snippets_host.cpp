#include "velunor/features/snippets/snippets_host.hpp"

#include <boost/asio/awaitable.hpp>

#include <utility>

#include "lists/list_calls.hpp"
#include "velunor/features/snippets/snippets_state.hpp"

namespace velunor::features::snippets {

namespace {

using Source = std::shared_ptr<const SnippetsSource>;
using PaneInbox = screen::Inbox<SnippetsInput>;

// Each write or lookup posts one input carrying what the model needs to
// recognise it; the call is named before it is awaited (see list_calls.hpp).
boost::asio::awaitable<void> run_call(Source source, SnippetsCall::Create call, PaneInbox inbox) {
  auto creating = source->create(std::move(call.typed_trigger), std::move(call.typed_expansion));
  auto result = co_await std::move(creating);
  inbox.send(
      {SnippetsInput::Created{std::move(call.trigger), std::move(call.expansion), std::move(result), call.form}});
}

boost::asio::awaitable<void> run_call(Source source, SnippetsCall::Update call, PaneInbox inbox) {
  auto updating = source->update(call.snippet, std::move(call.new_trigger), std::move(call.new_expansion));
  auto result = co_await std::move(updating);
  inbox.send({SnippetsInput::Updated{std::move(call.snippet), std::move(call.trigger), std::move(call.expansion),
                                     std::move(result), call.form}});
}

boost::asio::awaitable<void> run_call(Source source, SnippetsCall::Lookup call, PaneInbox inbox) {
  auto looking = source->lookup({call.trigger, call.expansion}, std::move(call.excluded));
  auto result = co_await std::move(looking);
  inbox.send({SnippetsInput::LookedUp{std::move(result), std::move(call.trigger), std::move(call.expansion), call.form,
                                      call.reason}});
}

boost::asio::awaitable<void> run_call(Source source, SnippetsCall::Delete call, PaneInbox inbox) {
  auto removing = source->remove(call.snippet);
  auto result = co_await std::move(removing);
  inbox.send({SnippetsInput::Deleted{std::move(call.snippet), std::move(result)}});
}

}  // namespace

SnippetsPane::SnippetsPane(SnippetsModel model, SnippetsServices services, ports::ScreenPorts ports, links::Links links,
                           bool phone, async::RuntimeHandle runtime)
    : model_(std::move(model)),
      tasks_(std::move(runtime), services.clock, ports, std::move(links)),
      services_(std::move(services)),
      ports_(std::move(ports)),
      phone_(phone) {}

void SnippetsPane::input(Input input, const context::ContextFacts&, const screen::Inbox<Input>& inbox) {
  for (auto& effect : model_.reduce(std::move(input))) run(std::move(effect), inbox);
}

SnippetsPane::State SnippetsPane::state(const context::ContextFacts&) const {
  return state::on(model_, *ports_.formatter, phone_);
}

void SnippetsPane::run(SnippetsEffect effect, const screen::Inbox<Input>& inbox) {
  lists::run(tasks_, services_.source, std::move(effect), inbox,
             [&](auto call) { return run_call(services_.source, std::move(call), inbox); });
}

SnippetsHost SnippetsHost::spawn(const async::RuntimeHandle& runtime, SnippetsServices services,
                                 ports::ScreenPorts ports, const context::AppContext& context) {
  links::Links links = context.links();
  SnippetsModel model(services.source != nullptr, links.manage_account.has_value(), services.page_size, services.sheet);
  const bool phone = context.platform() == protocol::generated::Platform::ios;
  Source source = services.source;
  SnippetsHost host(screen::ScreenHost<SnippetsPane>::spawn(
      runtime, SnippetsPane(std::move(model), std::move(services), std::move(ports), std::move(links), phone, runtime),
      context.subscribe()));
  if (source) {
    host.host_.inbox().follow(runtime, source->offered(), [](const std::optional<bool>& offered) {
      return SnippetsInput{SnippetsInput::Offered{offered.value_or(false)}};
    });
  }
  return host;
}

}  // namespace velunor::features::snippets
