#pragma once

#include <memory>

#include "velunor/features/home/home_host.hpp"
#include "velunor/ffi/screens/parts/hosted_screen.hpp"

namespace velunor::ffi::screens::content {

using HomeHosted =
    HostedScreen<features::home::HomeHost, features::generated::HomeIntent, features::generated::HomeState>;

// The home pane as the shell holds it, over the host the core spawned.
class HomeScreen final : public HomeHosted {
 public:
  explicit HomeScreen(std::shared_ptr<const features::home::HomeHost> host) : HomeHosted(std::move(host)) {}

  // Whether the phone keyboard's full access is off.
  void full_access(bool off) const { host_of().full_access(off); }
};

}  // namespace velunor::ffi::screens::content
