#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/features/context/app_context.hpp"
#include "velunor/features/generated/library_screens.hpp"
#include "velunor/features/links/links.hpp"
#include "velunor/features/lists/list_tasks.hpp"
#include "velunor/features/ports/screen_ports.hpp"
#include "velunor/features/screen/inbox.hpp"
#include "velunor/features/screen/screen_host.hpp"
#include "velunor/features/snippets/snippets_model.hpp"
#include "velunor/features/snippets/snippets_source.hpp"

namespace velunor::features::snippets {

// What the snippets screen object gives the pane.
struct SnippetsServices {
  // Times the search delay.
  std::shared_ptr<const async::ClientClock> clock;
  // None in a core built without a server client.
  std::shared_ptr<const SnippetsSource> source;
  std::uint64_t page_size = 100;
  // The phone layout: the editor is shown over the list and closes after a
  // save.
  bool sheet = false;
};

// The snippets pane as a screen: it feeds each input to the model and starts
// the effects, each without waiting for the others. Writes and lookups run
// to their end; the rest runs as in every listing pane.
class SnippetsPane {
 public:
  using Input = SnippetsInput;
  using State = generated::SnippetsState;

  SnippetsPane(SnippetsModel model, SnippetsServices services, ports::ScreenPorts ports, links::Links links, bool phone,
               async::RuntimeHandle runtime);

  void input(Input input, const context::ContextFacts& facts, const screen::Inbox<Input>& inbox);
  State state(const context::ContextFacts& facts) const;

 private:
  void run(SnippetsEffect effect, const screen::Inbox<Input>& inbox);

  SnippetsModel model_;
  lists::ListTasks tasks_;
  SnippetsServices services_;
  ports::ScreenPorts ports_;
  bool phone_ = false;
};

// The handle the core keeps of its one snippets pane. Every call may come
// from any thread; once the pane has ended, what is sent is dropped.
class SnippetsHost {
 public:
  // Publishes the first state at once, then, with a source, follows whether
  // snippets are offered (reported at once, false while unknown). Nothing is
  // read before the shell says the pane appeared.
  static SnippetsHost spawn(const async::RuntimeHandle& runtime, SnippetsServices services, ports::ScreenPorts ports,
                            const context::AppContext& context);

  void send(generated::SnippetsIntent intent) const { host_.send({SnippetsInput::Intent{std::move(intent)}}); }
  void signed_out() const { host_.send({SnippetsInput::SignOut{}}); }
  generated::SnippetsState state() const { return host_.state(); }
  std::uint64_t revision() const { return host_.revision(); }
  void observe(std::shared_ptr<screen::StateObserver> observer) const { host_.observe(std::move(observer)); }

 private:
  explicit SnippetsHost(screen::ScreenHost<SnippetsPane> host) : host_(std::move(host)) {}
  screen::ScreenHost<SnippetsPane> host_;
};

}  // namespace velunor::features::snippets
