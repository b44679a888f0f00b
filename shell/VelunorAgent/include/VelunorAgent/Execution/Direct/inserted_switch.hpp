#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorAgent/Accessibility/accessibility_tree.hpp"
#include "VelunorAgent/Admission/cleared_target.hpp"
#include "VelunorAgent/Admission/secure_target_detection.hpp"
#include "VelunorAgent/Context/context_grant.hpp"
#include "VelunorAgent/Execution/Checks/action_gate.hpp"
#include "VelunorAgent/Execution/Direct/direct_insertion_executor.hpp"
#include "VelunorAgent/Execution/Direct/selection_mover.hpp"
#include "VelunorAgent/Execution/Checks/accessibility_writer.hpp"
#include "VelunorAgent/TargetCapture/focused_target_capture.hpp"
#include "VelunorCore/generated/execution.hpp"

namespace VelunorPlatform {
class Accessibility;
class Host;
class HostClock;
}  // namespace VelunorPlatform

namespace VelunorAgent {

// How a request to replace the text just inserted with another version of
// the same dictation ended: written and verified, the field no longer
// provably holding the text (or left different by the write), or not
// attempted.
using InsertedSwitch = VelunorCore::SwitchReply;

class InsertedSwitching {
 public:
  virtual ~InsertedSwitching() = default;
  // `inserted` is the text as the field holds it, in UTF-16 code units.
  virtual boost::asio::awaitable<InsertedSwitch> switchInserted(std::u16string inserted, std::string with,
                                                                ClearedTarget on, ContextGrant grant) = 0;
};

// Replaces the inserted text only when the field provably still holds it
// right at the user's caret or selection, through the same verified write a
// dictation uses. Keeps no state between calls; each switch has its own
// lease and identifiers, so the dictation's lease is never touched. Main
// thread.
class AccessibilityInsertedSwitch final : public InsertedSwitching {
 public:
  using Element = AccessibilityTree::Element;

  struct Parts {
    std::shared_ptr<AccessibilityTree> tree;
    std::shared_ptr<SelectionMover> mover;
    std::shared_ptr<AccessibilityPermission> trust;
    std::shared_ptr<SecureTargetDetection> detection;
    std::shared_ptr<FocusedTargetCapture> capture;
    ActionGate actions;
    std::shared_ptr<DirectInsertionExecutor> executor;
    // A fresh universally unique identifier, in any case.
    std::function<std::string()> identifier;
  };

  explicit AccessibilityInsertedSwitch(Parts parts) : parts_(std::move(parts)) {}

  boost::asio::awaitable<InsertedSwitch> switchInserted(std::u16string inserted, std::string with, ClearedTarget on,
                                                        ContextGrant grant) override;

 private:
  // Where the inserted text stands, or why that is not known.
  struct Located {
    enum class Kind : std::uint8_t { found, notFound, unusable } kind;
    UTF16Span range{};
  };

  bool usable(const ClearedTarget& target);
  Located locate(const std::u16string& units, UTF16Span selection, std::int64_t length, const Element& field);
  std::optional<std::u16string> read(UTF16Span range, const Element& field);
  VelunorCore::InsertionRequest replacement(UTF16Span range, const std::string& digest, const std::string& text,
                                            const ClearedTarget& target);
  bool selects(UTF16Span range, const Element& field);

  Parts parts_;
};

namespace SystemInsertedSwitch {

// The desktop's tree, the write into it and the selection moves after it.
struct Writes {
  std::shared_ptr<AccessibilityTree> tree;
  std::shared_ptr<AccessibilityWriter> writer;
  std::shared_ptr<SelectionMover> selection;
};

// The switch over the desktop's tree and writer, with a gate of its own
// that tells no hooks.
std::shared_ptr<InsertedSwitching> make(std::shared_ptr<AccessibilityPermission> trust,
                                        std::shared_ptr<SecureTargetDetection> detection,
                                        std::shared_ptr<FocusedTargetCapture> capture,
                                        ApplicationPolicyCheck applicationPolicy, Writes writes,
                                        VelunorPlatform::Host& host, VelunorPlatform::HostClock& clock,
                                        VelunorPlatform::MainQueue& queue);

}  // namespace SystemInsertedSwitch

}  // namespace VelunorAgent
