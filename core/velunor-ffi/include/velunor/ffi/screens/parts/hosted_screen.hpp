#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "velunor/ffi/generated/screen_ports.hpp"
#include "velunor/ffi/screens/parts/observer_bridge.hpp"

namespace velunor::ffi::screens {

// What every screen object over a feature host does: it forwards to the host,
// which it holds by shared ownership and nothing else, so the host (and,
// once its last handle goes, its task) lives exactly as long as the shell
// and the core hold the object. Every method may be called from any thread;
// `send` only queues the intent.
template <class Host, class Intent, class State>
class HostedScreen {
 public:
  void send(Intent intent) const { host_->send(std::move(intent)); }
  State state() const { return host_->state(); }
  std::uint64_t revision() const { return host_->revision(); }
  void observe(std::shared_ptr<generated::ScreenObserver> observer) const {
    host_->observe(std::make_shared<ObserverBridge>(std::move(observer)));
  }
  // The account signed out: a host that keeps the account's data lets it go.
  void signed_out() const { host_->signed_out(); }

 protected:
  explicit HostedScreen(std::shared_ptr<const Host> host) : host_(std::move(host)) {}
  const Host& host_of() const noexcept { return *host_; }

 private:
  std::shared_ptr<const Host> host_;
};

}  // namespace velunor::ffi::screens
