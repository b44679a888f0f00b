#pragma once

#include <memory>

#include "VelunorAgent/TargetCapture/target_identity.hpp"

namespace VelunorAgent {

// Whether the one context capture an admission allows was used. Shared by
// every copy of the admitted target; main thread only.
class ContextLatch {
 public:
  bool claimed() const noexcept { return claimed_; }
  void claim() noexcept { claimed_ = true; }

 private:
  bool claimed_ = false;
};

// A target the core admitted, with the latch of that admission.
struct ClearedTarget {
  CapturedTarget target;
  std::shared_ptr<ContextLatch> contextLatch = std::make_shared<ContextLatch>();

  bool isPracticeField() const noexcept { return target.identity.practiceField; }
  // The template preview is a kind of practice field.
  bool isTemplatePreviewField() const noexcept { return target.identity.practiceField && target.identity.previewField; }
};

}  // namespace VelunorAgent
