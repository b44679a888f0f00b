#pragma once

#include <string>

namespace velunor::features::scratch {

// Port (implemented over the shell's scratch sheet): hands the sheet's text
// on to the clipboard or the share sheet. Neither answers.
class ScratchShare {
 public:
  virtual ~ScratchShare() = default;
  virtual std::string debug_form() const = 0;

  virtual void copy(const std::string& text) = 0;
  virtual void share(const std::string& text) = 0;
};

}  // namespace velunor::features::scratch
