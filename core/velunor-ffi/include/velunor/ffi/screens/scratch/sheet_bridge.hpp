#pragma once

#include <memory>
#include <string>

#include "velunor/features/scratch/scratch_share.hpp"
#include "velunor/ffi/generated/screen_ports.hpp"

namespace velunor::ffi::screens {

// The shell's scratch sheet as the sheet's port: the text goes on unchanged.
class SheetBridge final : public features::scratch::ScratchShare {
 public:
  explicit SheetBridge(std::shared_ptr<generated::ScratchSheet> shell) : shell_(std::move(shell)) {}
  std::string debug_form() const override { return "SheetBridge"; }

  void copy(const std::string& text) override { shell_->copy(text); }
  void share(const std::string& text) override { shell_->share(text); }

 private:
  std::shared_ptr<generated::ScratchSheet> shell_;
};

}  // namespace velunor::ffi::screens
