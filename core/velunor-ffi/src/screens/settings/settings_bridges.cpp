#include "velunor/ffi/screens/settings/settings_bridges.hpp"

#include "velunor/ffi/screens/settings/listeners.hpp"

namespace velunor::ffi::screens::settings {

void KeysBridge::listen(std::shared_ptr<const features::settings::KeySink> sink) {
  shell_->listen(std::make_shared<KeyRecordingSink>(std::move(sink)));
}

void UpdaterBridge::observe(std::shared_ptr<features::settings::UpdaterListener> listener) {
  shell_->observe(std::make_shared<UpdaterChanges>(std::move(listener)));
}

}  // namespace velunor::ffi::screens::settings
