#pragma once

#include <memory>
#include <string>
#include <utility>

#include "velunor/features/preferences/switch_note.hpp"
#include "velunor/ffi/generated/preference_ports.hpp"

namespace velunor::ffi::preferences {

// The shell's switch note as the device preferences' note.
class NoteBridge final : public features::preferences::SwitchNote {
 public:
  explicit NoteBridge(std::shared_ptr<generated::SwitchNote> shell) : shell_(std::move(shell)) {}

  std::string debug_form() const override { return "NoteBridge"; }

  bool kept() override { return shell_->kept(); }
  bool on() override { return shell_->on(); }
  bool keep(bool on) override { return shell_->keep(on); }

 private:
  std::shared_ptr<generated::SwitchNote> shell_;
};

}  // namespace velunor::ffi::preferences
