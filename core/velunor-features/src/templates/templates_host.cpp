#include "velunor/features/templates/templates_host.hpp"

#include <boost/asio/awaitable.hpp>

#include <utility>

#include "velunor/features/screen/host_task.hpp"
#include "velunor/features/templates/templates_state.hpp"

namespace velunor::features::templates {

namespace {

using Source = std::shared_ptr<const TemplatesSource>;
using PaneInbox = screen::Inbox<TemplatesInput>;

// Each call posts one input carrying what the model needs to recognise it.
// The calls are named before they are awaited: GCC 12 destroys a captured
// temporary of a co_await twice.
boost::asio::awaitable<void> run_read(Source source, TemplatesCall::ReadLibrary call, PaneInbox inbox) {
  auto reading = source->library();
  auto result = co_await std::move(reading);
  inbox.send({TemplatesInput::LibraryRead{std::move(result), call.generation}});
}

boost::asio::awaitable<void> run_save(Source source, TemplatesCall::Save call, PaneInbox inbox) {
  auto saving = source->save(std::move(call.library));
  auto result = co_await std::move(saving);
  inbox.send({TemplatesInput::SaveAnswered{std::move(result), call.write}});
}

// Without a new id the server is not asked.
boost::asio::awaitable<void> run_example(Source source, TemplatesCall::ReadExample call, PaneInbox inbox) {
  auto id = source->new_template_id();
  if (!id) {
    inbox.send({TemplatesInput::ExampleRead{
        std::unexpected(ClientError::local(client::error::LocalFailure::invalidState)), call.request}});
    co_return;
  }
  auto reading = source->read_example(std::move(call.text));
  auto result = co_await std::move(reading);
  Answer<ExampleReading> answer = std::unexpected(ClientError::cancelled());
  if (result) {
    answer = ExampleReading{std::move(*id), std::move(*result)};
  } else {
    answer = std::unexpected(std::move(result.error()));
  }
  inbox.send({TemplatesInput::ExampleRead{std::move(answer), call.request}});
}

boost::asio::awaitable<void> run_profession(Source source, TemplatesCall::ReadProfession call, PaneInbox inbox) {
  auto reading = source->profession();
  auto slot = co_await std::move(reading);
  inbox.send({TemplatesInput::ProfessionRead{call.request, slot}});
}

// The chooser returns at once and replies later, on any thread.
boost::asio::awaitable<void> run_choose(std::shared_ptr<settings::AppChooser> chooser, std::uint64_t editor,
                                        PaneInbox inbox) {
  chooser->choose([inbox = std::move(inbox), editor](std::optional<std::string> bundle_id) {
    inbox.send({TemplatesInput::AppChosen{std::move(bundle_id), editor}});
  });
  co_return;
}

}  // namespace

TemplatesPane::TemplatesPane(TemplatesModel model, TemplatesServices services, ports::ScreenPorts ports,
                             links::Links links, bool phone, async::RuntimeHandle runtime)
    : model_(std::move(model)),
      tasks_(std::move(runtime), nullptr, ports, std::move(links)),
      services_(std::move(services)),
      ports_(std::move(ports)),
      phone_(phone) {}

void TemplatesPane::input(Input input, const context::ContextFacts&, const screen::Inbox<Input>& inbox) {
  for (auto& effect : model_.reduce(std::move(input))) run(std::move(effect), inbox);
}

TemplatesPane::State TemplatesPane::state(const context::ContextFacts&) const {
  return state::of_on(model_, *ports_.formatter, phone_);
}

void TemplatesPane::run(TemplatesEffect effect, const screen::Inbox<Input>& inbox) {
  using E = TemplatesEffect;
  const auto& runtime = tasks_.runtime();
  if (auto* call = std::get_if<E::Call>(&effect.value)) {
    if (!services_.source) return;
    const auto& source = services_.source;
    std::visit(
        [&](auto& c) {
          using C = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<C, TemplatesCall::ReadLibrary>) {
            tasks_.read.emplace(runtime.spawn(run_read(source, c, inbox)));
          } else if constexpr (std::is_same_v<C, TemplatesCall::Save>) {
            (void)runtime.spawn(run_save(source, std::move(c), inbox));
          } else if constexpr (std::is_same_v<C, TemplatesCall::ReadExample>) {
            (void)runtime.spawn(run_example(source, std::move(c), inbox));
          } else {
            static_assert(std::is_same_v<C, TemplatesCall::ReadProfession>);
            (void)runtime.spawn(run_profession(source, c, inbox));
          }
        },
        call->call.value);
  } else if (std::holds_alternative<E::CancelRead>(effect.value)) {
    tasks_.run(E::CancelRead{});
  } else if (const auto* choose = std::get_if<E::ChooseApp>(&effect.value)) {
    (void)runtime.spawn(run_choose(services_.chooser, choose->editor, inbox));
  } else if (auto* resolve = std::get_if<E::ResolveNames>(&effect.value)) {
    (void)runtime.spawn_blocking([names = services_.names, ids = std::move(resolve->bundle_ids), inbox] {
      TemplatesInput::NamesFound found;
      for (const auto& id : ids) {
        if (auto name = names->name(id)) found.names.emplace_back(id, std::move(*name));
      }
      inbox.send({std::move(found)});
    });
  } else if (const auto* navigate = std::get_if<E::Navigate>(&effect.value)) {
    tasks_.run(*navigate);
  } else if (std::holds_alternative<E::OpenAccountPage>(effect.value)) {
    tasks_.run(E::OpenAccountPage{});
  } else if (auto* voice = std::get_if<E::TryVoice>(&effect.value)) {
    if (services_.voice_try) services_.voice_try(std::move(voice->draft));
  }
}

TemplatesHost TemplatesHost::spawn(const async::RuntimeHandle& runtime, TemplatesServices services,
                                   ports::ScreenPorts ports, const context::AppContext& context) {
  links::Links links = context.links();
  TemplatesModel model(services.source != nullptr, links.manage_account.has_value());
  const bool phone = context.platform() == protocol::generated::Platform::ios;
  return TemplatesHost(screen::ScreenHost<TemplatesPane>::spawn(
      runtime, TemplatesPane(std::move(model), std::move(services), std::move(ports), std::move(links), phone, runtime),
      context.subscribe()));
}

}  // namespace velunor::features::templates
