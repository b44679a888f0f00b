#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/Admission/cleared_target.hpp"
#include "VelunorAgent/Context/captured_context.hpp"
#include "VelunorAgent/Context/context_grant.hpp"
#include "VelunorCore/generated/execution.hpp"

namespace VelunorAgent {

using VelunorCore::LeaseState;

// The core's lease of one action, as the shell's port adapters reach it.
class ActionLeaseAuthority {
 public:
  virtual ~ActionLeaseAuthority() = default;
  virtual LeaseState state() = 0;
  virtual bool isLive() = 0;
  virtual bool claimed() = 0;
  // `complete` tells whether the context grant left nothing out.
  virtual VelunorCore::Aim aim(const CapturedTarget& target, const CapturedContext& context, bool complete) = 0;
  virtual void writes(const std::string& text) = 0;
  virtual void end() = 0;
  virtual bool claim(const std::string& actionId) = 0;
  virtual bool release(const std::string& refusedActionId) = 0;
};

// The shell's handle on the write lease of one action: over the core's
// lease when there is one, else kept here. Main thread only.
class ActionLease {
 public:
  using Connected = std::function<bool()>;
  using Retarget = std::function<std::optional<ContextGrant>(const ClearedTarget&)>;

  // Every operation is the authority's; only the first aimed target is
  // kept here.
  static std::shared_ptr<ActionLease> over(std::shared_ptr<ActionLeaseAuthority> authority, bool clipboard,
                                           Retarget retarget, std::int64_t keyPresses);
  // Without the core: live while `connected` answers true.
  static std::shared_ptr<ActionLease> local(bool clipboard, Retarget retarget, std::int64_t keyPresses,
                                            Connected connected);

  LeaseState state() const;
  bool isLive() const;
  bool claimed() const;
  const std::optional<ClearedTarget>& aimed() const noexcept { return aimed_; }
  std::int64_t keyPresses() const noexcept { return keyPresses_; }
  // Whether the clipboard fallback may carry this action.
  bool clipboard() const noexcept { return clipboard_; }
  const Retarget& retarget() const noexcept { return retarget_; }

  bool claim(const std::string& actionId);
  // Hands back the claim of an action whose write was refused, so that the
  // same action can be claimed once more.
  bool release(const std::string& refusedActionId);
  void end();
  // Tells the core's lease the text a re-aimed write will carry; a lease
  // kept here has no one to tell.
  void writes(const std::string& text);
  VelunorCore::Aim aim(const ClearedTarget& target, const CapturedContext& context, const ContextGrant& grant);

 private:
  ActionLease(std::shared_ptr<ActionLeaseAuthority> authority, bool clipboard, Retarget retarget,
              std::int64_t keyPresses, Connected connected)
      : authority_(std::move(authority)),
        connected_(std::move(connected)),
        clipboard_(clipboard),
        retarget_(std::move(retarget)),
        keyPresses_(keyPresses) {}

  bool connectedNow() const { return connected_ && connected_(); }

  LeaseState local_{LeaseState::live{}};
  std::shared_ptr<ActionLeaseAuthority> authority_;
  Connected connected_;
  bool reclaimed_ = false;
  bool clipboard_;
  Retarget retarget_;
  std::optional<ClearedTarget> aimed_;
  std::int64_t keyPresses_;
};

}  // namespace VelunorAgent
