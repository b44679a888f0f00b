#pragma once

#include <memory>
#include <string>
#include <utility>

#include "velunor/features/preferences/preference_changes.hpp"
#include "velunor/ffi/generated/preference_ports.hpp"

namespace velunor::ffi::preferences {

// The shell's preference-change relay as the device preferences' listener.
class ChangesBridge final : public features::preferences::PreferenceChanges {
 public:
  explicit ChangesBridge(std::shared_ptr<generated::PreferenceChanges> shell) : shell_(std::move(shell)) {}

  std::string debug_form() const override { return "ChangesBridge"; }

  void hold_keys_changed() override { shell_->hold_keys_changed(); }
  void bar_changed() override { shell_->bar_changed(); }

 private:
  std::shared_ptr<generated::PreferenceChanges> shell_;
};

}  // namespace velunor::ffi::preferences
