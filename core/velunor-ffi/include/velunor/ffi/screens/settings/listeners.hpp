#pragma once

#include <memory>
#include <utility>

#include "velunor/features/settings/ports.hpp"
#include "velunor/ffi/generated/settings_port_interfaces.hpp"

// The core listeners of the settings screen as objects the shell keeps and
// calls from its main thread; each call reaches the listener at once, on
// the calling thread.
namespace velunor::ffi::screens::settings {

// Where the shell reports the keys it records for an open sheet.
class KeyRecordingSink final : public generated::KeyRecordingSink {
 public:
  explicit KeyRecordingSink(std::shared_ptr<const features::settings::KeySink> sink) : sink_(std::move(sink)) {}
  void key(const features::generated::KeyEvent& event) override { sink_->key(event); }
  bool is_active() override { return sink_->is_active(); }

 private:
  std::shared_ptr<const features::settings::KeySink> sink_;
};

// Where the shell reports every change of the updater's state.
class UpdaterChanges final : public generated::UpdaterChanges {
 public:
  explicit UpdaterChanges(std::shared_ptr<features::settings::UpdaterListener> listener)
      : listener_(std::move(listener)) {}
  void changed(const features::generated::UpdaterState& state) override { listener_->changed(state); }

 private:
  std::shared_ptr<features::settings::UpdaterListener> listener_;
};

}  // namespace velunor::ffi::screens::settings
