#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "velunor/async/runtime_handle.hpp"
#include "velunor/async/task.hpp"
#include "velunor/features/context/app_context.hpp"
#include "velunor/features/generated/library_screens.hpp"
#include "velunor/features/links/links.hpp"
#include "velunor/features/lists/list_tasks.hpp"
#include "velunor/features/ports/screen_ports.hpp"
#include "velunor/features/screen/inbox.hpp"
#include "velunor/features/screen/screen_host.hpp"
#include "velunor/features/settings/ports.hpp"
#include "velunor/features/templates/templates_model.hpp"
#include "velunor/features/templates/templates_source.hpp"

namespace velunor::features::templates {

// Takes the template the editor shows, or none. Called on the pane's host
// task, so it must return at once.
using VoiceTry = std::function<void(std::optional<wire::TemplateDraft>)>;

// What the templates screen object gives the pane.
struct TemplatesServices {
  std::shared_ptr<settings::AppChooser> chooser;
  std::shared_ptr<settings::AppNames> names;
  // None in a core built without a server client.
  std::shared_ptr<const TemplatesSource> source;
  VoiceTry voice_try;
};

// The templates pane as a screen: it feeds each input to the model and
// starts the effects, each without waiting for the others. Only the library
// read can be aborted; a new read replaces the kept handle without aborting
// it, since the model cancels the running one first. Writes, example
// readings and profession reads run to their end. The application names,
// the navigator and the link opener reach the shell's main thread
// synchronously, so they are called on the blocking pool, never on the host
// task.
class TemplatesPane {
 public:
  using Input = TemplatesInput;
  using State = generated::TemplatesState;

  TemplatesPane(TemplatesModel model, TemplatesServices services, ports::ScreenPorts ports, links::Links links,
                bool phone, async::RuntimeHandle runtime);

  void input(Input input, const context::ContextFacts& facts, const screen::Inbox<Input>& inbox);
  State state(const context::ContextFacts& facts) const;

 private:
  void run(TemplatesEffect effect, const screen::Inbox<Input>& inbox);

  TemplatesModel model_;
  lists::ListTasks tasks_;
  TemplatesServices services_;
  ports::ScreenPorts ports_;
  bool phone_ = false;
};

// The handle the core keeps of its one templates pane. Every call may come
// from any thread; once the pane has ended, what is sent is dropped.
class TemplatesHost {
 public:
  // Publishes the first state at once. Nothing is read before the shell
  // says the pane appeared.
  static TemplatesHost spawn(const async::RuntimeHandle& runtime, TemplatesServices services, ports::ScreenPorts ports,
                             const context::AppContext& context);

  void send(generated::TemplatesIntent intent) const { host_.send({TemplatesInput::Intent{std::move(intent)}}); }
  void signed_out() const { host_.send({TemplatesInput::SignOut{}}); }
  generated::TemplatesState state() const { return host_.state(); }
  std::uint64_t revision() const { return host_.revision(); }
  void observe(std::shared_ptr<screen::StateObserver> observer) const { host_.observe(std::move(observer)); }

 private:
  explicit TemplatesHost(screen::ScreenHost<TemplatesPane> host) : host_(std::move(host)) {}
  screen::ScreenHost<TemplatesPane> host_;
};

}  // namespace velunor::features::templates
