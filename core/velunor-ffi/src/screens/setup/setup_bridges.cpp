#include "velunor/ffi/screens/setup/setup_bridges.hpp"

#include <span>

#include "velunor/ffi/screens/settings/listeners.hpp"
#include "velunor/ffi/screens/setup/listeners.hpp"

namespace velunor::ffi::screens::setup {

namespace {

// What the core ends on each signal before the shell hears it.
std::span<const SessionEndKind> ends_of(features::generated::SetupSignal signal) {
  using Signal = features::generated::SetupSignal;
  static constexpr SessionEndKind reliability[]{SessionEndKind::reliability};
  static constexpr SessionEndKind deletion[]{SessionEndKind::reliability, SessionEndKind::signedOut};
  switch (signal) {
    case Signal::signInNeeded:
      return reliability;
    case Signal::deletionPending:
      return deletion;
    default:
      return {};
  }
}

}  // namespace

void SignalsBridge::signal(features::generated::SetupSignal signal) {
  if (ends_) ends_->end(ends_of(signal));
  shell_->signal(signal);
}

void KeysBridge::start(std::shared_ptr<const features::setup::HeldListener> listener) {
  shell_->start(std::make_shared<HeldKeyReport>(std::move(listener)));
}

void KeysBridge::listen(std::shared_ptr<const features::settings::KeySink> sink) {
  shell_->listen(std::make_shared<settings::KeyRecordingSink>(std::move(sink)));
}

void TrustBridge::observe_activations(std::shared_ptr<const features::setup::ActivationListener> listener) {
  shell_->observe_activations(std::make_shared<AppActivations>(std::move(listener)));
}

}  // namespace velunor::ffi::screens::setup
