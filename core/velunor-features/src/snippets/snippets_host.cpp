#include "velunor/features/snippets/snippets_host.hpp"

#include <boost/asio/awaitable.hpp>

#include <utility>

#include "velunor/features/screen/host_task.hpp"
#include "velunor/features/snippets/snippets_state.hpp"

namespace velunor::features::snippets {

namespace {

using Source = std::shared_ptr<const SnippetsSource>;
using PaneInbox = screen::Inbox<SnippetsInput>;

constexpr auto kSearchDelay = async::Duration::of(0, 300'000'000);

// Each call posts one input carrying what the model needs to recognise it.
// The calls are named before they are awaited: GCC 12 destroys a captured
// temporary of a co_await twice.
boost::asio::awaitable<void> run_list(Source source, SnippetsCall::List call, PaneInbox inbox) {
  auto listing = source->listing(call.query, call.limit);
  auto result = co_await std::move(listing);
  inbox.send({SnippetsInput::Listed{std::move(call.query), std::move(result), call.generation}});
}

boost::asio::awaitable<void> run_count(Source source, SnippetsCall::Count call, PaneInbox inbox) {
  auto counting = source->count();
  auto result = co_await std::move(counting);
  inbox.send({SnippetsInput::CountRead{std::move(result), call.generation}});
}

boost::asio::awaitable<void> run_create(Source source, SnippetsCall::Create call, PaneInbox inbox) {
  auto creating = source->create(std::move(call.typed_trigger), std::move(call.typed_expansion));
  auto result = co_await std::move(creating);
  inbox.send({SnippetsInput::Created{std::move(call.trigger), std::move(call.expansion), std::move(result), call.form}});
}

boost::asio::awaitable<void> run_update(Source source, SnippetsCall::Update call, PaneInbox inbox) {
  auto updating = source->update(call.snippet, std::move(call.new_trigger), std::move(call.new_expansion));
  auto result = co_await std::move(updating);
  inbox.send({SnippetsInput::Updated{std::move(call.snippet), std::move(call.trigger), std::move(call.expansion),
                                     std::move(result), call.form}});
}

boost::asio::awaitable<void> run_lookup(Source source, SnippetsCall::Lookup call, PaneInbox inbox) {
  auto looking = source->lookup({call.trigger, call.expansion}, std::move(call.excluded));
  auto result = co_await std::move(looking);
  inbox.send({SnippetsInput::LookedUp{std::move(result), std::move(call.trigger), std::move(call.expansion), call.form,
                                      call.reason}});
}

boost::asio::awaitable<void> run_delete(Source source, SnippetsCall::Delete call, PaneInbox inbox) {
  auto removing = source->remove(call.snippet);
  auto result = co_await std::move(removing);
  inbox.send({SnippetsInput::Deleted{std::move(call.snippet), std::move(result)}});
}

boost::asio::awaitable<void> run_delay(std::shared_ptr<const async::ClientClock> clock, std::uint64_t generation,
                                       PaneInbox inbox) {
  auto sleeping = clock->sleep(kSearchDelay);
  co_await std::move(sleeping);
  inbox.send({SnippetsInput::SearchSettled{generation}});
}

}  // namespace

SnippetsPane::SnippetsPane(SnippetsModel model, SnippetsServices services, ports::ScreenPorts ports,
                           links::Links links, bool phone, async::RuntimeHandle runtime)
    : model_(std::move(model)),
      services_(std::move(services)),
      ports_(std::move(ports)),
      links_(std::move(links)),
      phone_(phone),
      runtime_(std::move(runtime)) {}

void SnippetsPane::input(Input input, const context::ContextFacts&, const screen::Inbox<Input>& inbox) {
  for (auto& effect : model_.reduce(std::move(input))) run(std::move(effect), inbox);
}

SnippetsPane::State SnippetsPane::state(const context::ContextFacts&) const {
  return state::on(model_, *ports_.formatter, phone_);
}

void SnippetsPane::abort(std::optional<async::JoinHandle<void>>& task) {
  if (task) task->abort();
  task.reset();
}

void SnippetsPane::run(SnippetsEffect effect, const screen::Inbox<Input>& inbox) {
  using E = SnippetsEffect;
  if (auto* call = std::get_if<E::Call>(&effect.value)) {
    if (!services_.source) return;
    auto& source = services_.source;
    std::visit(
        [&](auto& c) {
          using C = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<C, SnippetsCall::List>) {
            read_task_.emplace(runtime_.spawn(run_list(source, std::move(c), inbox)));
          } else if constexpr (std::is_same_v<C, SnippetsCall::Count>) {
            count_task_.emplace(runtime_.spawn(run_count(source, c, inbox)));
          } else if constexpr (std::is_same_v<C, SnippetsCall::Create>) {
            (void)runtime_.spawn(run_create(source, std::move(c), inbox));
          } else if constexpr (std::is_same_v<C, SnippetsCall::Update>) {
            (void)runtime_.spawn(run_update(source, std::move(c), inbox));
          } else if constexpr (std::is_same_v<C, SnippetsCall::Lookup>) {
            (void)runtime_.spawn(run_lookup(source, std::move(c), inbox));
          } else {
            static_assert(std::is_same_v<C, SnippetsCall::Delete>);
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

SnippetsHost SnippetsHost::spawn(const async::RuntimeHandle& runtime, SnippetsServices services,
                                 ports::ScreenPorts ports, const context::AppContext& context) {
  links::Links links = context.links();
  SnippetsModel model(services.source != nullptr, links.manage_account.has_value(), services.page_size,
                      services.sheet);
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
