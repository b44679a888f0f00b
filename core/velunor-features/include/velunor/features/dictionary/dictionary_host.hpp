#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/features/context/app_context.hpp"
#include "velunor/features/dictionary/dictionary_model.hpp"
#include "velunor/features/dictionary/dictionary_source.hpp"
#include "velunor/features/generated/library_screens.hpp"
#include "velunor/features/links/links.hpp"
#include "velunor/features/lists/list_tasks.hpp"
#include "velunor/features/ports/screen_ports.hpp"
#include "velunor/features/screen/inbox.hpp"
#include "velunor/features/screen/screen_host.hpp"

namespace velunor::features::dictionary {

// What the dictionary screen object gives the pane.
struct DictionaryServices {
  // Times the search delay.
  std::shared_ptr<const async::ClientClock> clock;
  // None in a core built without a server client.
  std::shared_ptr<const DictionarySource> source;
  std::uint64_t page_size = 100;
};

// The dictionary pane as a screen: it feeds each input to the model and
// starts the effects, each without waiting for the others. Only the list
// read, the count and the search delay can be aborted; a new one of a kind
// replaces the kept handle without aborting it, since the model cancels the
// running one first. Writes and lookups run to their end. The navigator and
// the link opener reach the shell's main thread synchronously, so they are
// called on the blocking pool, never on the host task.
class DictionaryPane {
 public:
  using Input = DictionaryInput;
  using State = generated::DictionaryState;

  DictionaryPane(DictionaryModel model, DictionaryServices services, ports::ScreenPorts ports, links::Links links,
                 bool phone, async::RuntimeHandle runtime);

  void input(Input input, const context::ContextFacts& facts, const screen::Inbox<Input>& inbox);
  State state(const context::ContextFacts& facts) const;

 private:
  void run(DictionaryEffect effect, const screen::Inbox<Input>& inbox);

  DictionaryModel model_;
  lists::ListTasks tasks_;
  DictionaryServices services_;
  ports::ScreenPorts ports_;
  bool phone_ = false;
};

// The handle the core keeps of its one dictionary pane. Every call may come
// from any thread; once the pane has ended, what is sent is dropped.
class DictionaryHost {
 public:
  // Publishes the first state at once: no list, checking (unsupported
  // without a source). Nothing is read before the shell says the pane
  // appeared.
  static DictionaryHost spawn(const async::RuntimeHandle& runtime, DictionaryServices services,
                              ports::ScreenPorts ports, const context::AppContext& context);

  void send(generated::DictionaryIntent intent) const { host_.send({DictionaryInput::Intent{std::move(intent)}}); }
  void signed_out() const { host_.send({DictionaryInput::SignOut{}}); }
  generated::DictionaryState state() const { return host_.state(); }
  std::uint64_t revision() const { return host_.revision(); }
  void observe(std::shared_ptr<screen::StateObserver> observer) const { host_.observe(std::move(observer)); }

 private:
  explicit DictionaryHost(screen::ScreenHost<DictionaryPane> host) : host_(std::move(host)) {}
  screen::ScreenHost<DictionaryPane> host_;
};

}  // namespace velunor::features::dictionary
