#pragma once

#include <cstdint>
#include <memory>

#include "velunor/features/context/app_context.hpp"
#include "velunor/features/ports/navigator.hpp"
#include "velunor/features/screen/inbox.hpp"
#include "velunor/features/screen/screen_host.hpp"
#include "velunor/features/service/service_model.hpp"

namespace velunor::features::service {

// The service banner as a screen: each destination its reducer emits is
// opened by a job of its own on the blocking pool, neither queued behind
// the others nor waited for.
class ServiceScreen {
 public:
  using Input = ServiceInput;
  using State = ServiceState;

  ServiceScreen(const async::RuntimeHandle& runtime, std::shared_ptr<ports::Navigator> navigator);

  void input(Input input, const context::ContextFacts& facts, const screen::Inbox<Input>& inbox);
  State state(const context::ContextFacts&) const { return model_.state(); }

 private:
  ServiceModel model_;
  std::shared_ptr<const async::RuntimeHandle> runtime_;
  std::shared_ptr<ports::Navigator> navigator_;
};

// How the other screens and the core reach the service banner: from any
// thread; once the screen has ended an input is dropped.
class ServiceLink {
 public:
  // A link into any screen that takes the banner's inputs: the banner's own,
  // or one that records what the other screens tell it.
  static ServiceLink to(screen::Inbox<ServiceInput> inbox) { return ServiceLink(std::move(inbox)); }

  void send(ServiceInput input) const { inbox_.send(std::move(input)); }

 private:
  friend class ServiceHost;
  explicit ServiceLink(screen::Inbox<ServiceInput> inbox) : inbox_(std::move(inbox)) {}
  screen::Inbox<ServiceInput> inbox_;
};

class ServiceHost {
 public:
  // A banner with no e-mail address, no notice, no banner, and the
  // registration not yet reported.
  static ServiceHost spawn(const async::RuntimeHandle& runtime, std::shared_ptr<ports::Navigator> navigator,
                           const context::AppContext& context);

  void send(ServiceIntent intent) const { host_.send(ServiceInput{ServiceInput::Intent{intent}}); }
  ServiceState state() const { return host_.state(); }
  std::uint64_t revision() const { return host_.revision(); }
  void observe(std::shared_ptr<screen::StateObserver> observer) const { host_.observe(std::move(observer)); }
  ServiceLink link() const { return ServiceLink(host_.inbox()); }

 private:
  explicit ServiceHost(screen::ScreenHost<ServiceScreen> host) : host_(std::move(host)) {}
  screen::ScreenHost<ServiceScreen> host_;
};

}  // namespace velunor::features::service
