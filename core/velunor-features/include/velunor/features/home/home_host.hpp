#pragma once

#include <cstdint>
#include <memory>

#include "velunor/async/runtime_handle.hpp"
#include "velunor/async/wall_clock.hpp"
#include "velunor/features/context/app_context.hpp"
#include "velunor/features/generated/home_and_account.hpp"
#include "velunor/features/home/model.hpp"
#include "velunor/features/home/source.hpp"
#include "velunor/features/links/links.hpp"
#include "velunor/features/ports/screen_ports.hpp"
#include "velunor/features/screen/inbox.hpp"
#include "velunor/features/screen/screen_host.hpp"

namespace velunor::features::home {

// The home pane as a screen: usage reads run as tasks of their own,
// navigation and the account page as jobs on the blocking pool.
class HomeScreen {
 public:
  using Input = HomeInput;
  using State = generated::HomeState;

  HomeScreen(const async::RuntimeHandle& runtime, std::shared_ptr<const UsageSource> usage, ports::ScreenPorts ports,
             links::Links links, bool phone, std::int64_t now);

  void input(Input input, const context::ContextFacts& facts, const screen::Inbox<Input>& inbox);
  State state(const context::ContextFacts& facts) const;

 private:
  HomeFacts facts_of(const context::ContextFacts& facts) const;

  HomeModel model_;
  std::shared_ptr<const async::RuntimeHandle> runtime_;
  std::shared_ptr<const UsageSource> usage_;
  ports::ScreenPorts ports_;
  links::Links links_;
  bool phone_;
};

class HomeHost {
 public:
  // `usage` is null in a core without a server client.
  static HomeHost spawn(const async::RuntimeHandle& runtime, std::shared_ptr<const UsageSource> usage,
                        ports::ScreenPorts ports, const context::AppContext& context,
                        std::shared_ptr<const async::WallClock> wall_clock);

  // Dated on the caller's thread.
  void send(HomeIntent intent) const;
  void full_access(bool off) const { host_.send(HomeInput{HomeInput::FullAccess{off}}); }
  generated::HomeState state() const { return host_.state(); }
  std::uint64_t revision() const { return host_.revision(); }
  void observe(std::shared_ptr<screen::StateObserver> observer) const { host_.observe(std::move(observer)); }

 private:
  HomeHost(screen::ScreenHost<HomeScreen> host, std::shared_ptr<const async::WallClock> wall_clock)
      : host_(std::move(host)), wall_clock_(std::move(wall_clock)) {}

  screen::ScreenHost<HomeScreen> host_;
  std::shared_ptr<const async::WallClock> wall_clock_;
};

}  // namespace velunor::features::home
