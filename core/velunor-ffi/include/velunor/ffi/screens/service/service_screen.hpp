#pragma once

#include <cstdint>
#include <memory>

#include "velunor/features/service/service_host.hpp"
#include "velunor/ffi/generated/screen_ports.hpp"
#include "velunor/ffi/screens/parts/screen_parts.hpp"

namespace velunor::ffi::screens {

// The service banner as the shell holds it. Every method may be called from
// any thread; `send` only queues the intent.
class ServiceScreen {
 public:
  static std::shared_ptr<ServiceScreen> spawn(const async::RuntimeHandle& runtime, const ScreenParts& parts);

  void send(features::service::ServiceIntent intent) const { host_->send(intent); }
  features::service::ServiceState state() const { return host_->state(); }
  std::uint64_t revision() const { return host_->revision(); }
  void observe(std::shared_ptr<generated::ScreenObserver> observer) const;

  // How the core and the other screens reach the banner.
  features::service::ServiceLink link() const { return host_->link(); }

 private:
  explicit ServiceScreen(std::shared_ptr<const features::service::ServiceHost> host) : host_(std::move(host)) {}
  std::shared_ptr<const features::service::ServiceHost> host_;
};

}  // namespace velunor::ffi::screens
