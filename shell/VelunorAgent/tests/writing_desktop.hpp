#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorAgent/Admission/secure_target_detection.hpp"
#include "VelunorAgent/Context/accessibility_context_capture.hpp"
#include "VelunorAgent/Execution/Checks/action_gate.hpp"
#include "VelunorAgent/Execution/Paste/system_pasteboard.hpp"
#include "VelunorAgent/Simulated/Execution/simulated_accessibility_writer.hpp"
#include "VelunorAgent/Simulated/Execution/simulated_selection_mover.hpp"
#include "target_desktop.hpp"

namespace VelunorAgent::testing {

// The bytes of the dictated text's type in one of the simulated world's
// pasteboard items; none when it has no such type.
inline VelunorPlatform::PasteboardBytes pasteboardTextOf(
    const std::vector<std::pair<std::string, VelunorPlatform::PasteboardBytes>>& item) {
  for (const auto& [type, bytes] : item)
    if (type == pasteboardTextType) return bytes;
  return {};
}

// Trust as the mutation gate sees it: the world's, unless the test
// withdrew it after the revalidation had read the field.
class GateTrust final : public AccessibilityPermission {
 public:
  explicit GateTrust(std::shared_ptr<AccessibilityPermission> inner) : inner_(std::move(inner)) {}
  AccessibilityTrust status() override { return withdrawn ? AccessibilityTrust::untrusted : inner_->status(); }
  AccessibilityTrust requestTrust() override { return inner_->requestTrust(); }
  bool withdrawn = false;

 private:
  std::shared_ptr<AccessibilityPermission> inner_;
};

// The detection as the mutation gate sees it: the real one, or the verdict
// the test scripts for the recheck right before the write.
class GateDetection final : public SecureTargetDetection {
 public:
  explicit GateDetection(std::shared_ptr<SecureTargetDetection> inner) : inner_(std::move(inner)) {}
  TargetAdmission admit() override { return inner_->admit(); }
  SecureVerdict recheck(const ClearedTarget& target) override { return verdict ? *verdict : inner_->recheck(target); }
  std::optional<SecureVerdict> verdict;

 private:
  std::shared_ptr<SecureTargetDetection> inner_;
};

// The target desktop with what a write into its fields needs: admission,
// the context captured when the dictation began, the revalidation and the
// gate, whose hooks record what they were told.
class WritingDesktop : public TargetDesktop {
 protected:
  // What a dictation in the focused field saw when it began, and the action
  // it planned there.
  struct Dictation {
    ClearedTarget target;
    CapturedContext context;
    VelunorCore::RevalidationSnapshot snapshot;
    VelunorCore::InsertionRequest action;
  };
  Dictation begin(RequestedOperation operation = RequestedOperation::insert, std::string text = " again") {
    const auto admission = detection_->admit();
    const auto* cleared = std::get_if<TargetAdmission::cleared>(&admission.value);
    EXPECT_NE(cleared, nullptr);
    const auto target = cleared != nullptr ? cleared->target : ClearedTarget{};
    auto context = contexts_->capture(target, operation, ContextReach::full);
    auto snapshot = revalidationSnapshot(context);
    Dictation dictation{target, context, snapshot, request(target, context, operation, std::move(text))};
    world_.forgetAsks();
    return dictation;
  }
  static VelunorCore::InsertionRequest request(const ClearedTarget& target, const CapturedContext& context,
                                               RequestedOperation operation, std::string text) {
    VelunorCore::SelectionRange range{0, 0};
    if (const auto* caret = std::get_if<ContextAnchor::caret>(&context.anchor.value))
      range = {caret->position, caret->position};
    if (const auto* selection = std::get_if<ContextAnchor::selection>(&context.anchor.value))
      range = {selection->range.start, selection->range.end};
    VelunorCore::ActionEdit edit{VelunorCore::ActionEdit::insertText{text}};
    if (operation == RequestedOperation::replaceSelection) edit = {VelunorCore::ActionEdit::replaceSelection{text}};
    return {VelunorCore::ActionAnchor{"00000000-0000-4000-8000-0000000000b1", "00000000-0000-4000-8000-0000000000a1",
                                      target.target.id,
                                      VelunorCore::ActionPrecondition{range, std::nullopt, std::nullopt, std::nullopt}},
            std::move(edit)};
  }
  // The permit a write into the dictation's field holds once the gate passed.
  MutationPermit permit(const Dictation& dictation) {
    auto permit = MutationGate{gateTrust_, gateDetection_}.permit(dictation.target);
    EXPECT_TRUE(permit.has_value());
    return std::move(permit.value());
  }
  static std::shared_ptr<ActionLease> liveLease() {
    return ActionLease::local(true, nullptr, 0, [] { return true; });
  }

  std::shared_ptr<SecureTargetDetection> detection_ = SystemSecureTargetDetection::make(makeCapture(), queue_);
  std::shared_ptr<AccessibilityContextCapture> contexts_ =
      std::make_shared<AccessibilityContextCapture>(trust_, tree_, detection_, queue_);
  std::shared_ptr<GateTrust> gateTrust_ = std::make_shared<GateTrust>(trust_);
  std::shared_ptr<GateDetection> gateDetection_ = std::make_shared<GateDetection>(detection_);
  std::vector<ActionGateRefusal> refusals_;
  int passes_ = 0;
  ActionGate gate_{
      std::make_shared<AccessibilityActionRevalidation>(trust_, tree_, detection_, capture_, queue_),
      MutationGate{gateTrust_, gateDetection_},
      [this](std::string_view bundleId, const std::set<ApplicationPolicyOperation>& asked) {
        for (const auto operation : asked)
          if (refused_.contains({std::string(bundleId), operation})) return false;
        return true;
      },
      [this](const ActionGateRefusal& refusal) { refusals_.push_back(refusal); },
      [this] { ++passes_; },
      &queue_,
  };
};

}  // namespace VelunorAgent::testing
