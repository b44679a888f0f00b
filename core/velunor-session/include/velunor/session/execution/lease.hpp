#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "velunor/protocol/generated/dictation_actions.hpp"
#include "velunor/protocol/generated/live_identifiers.hpp"
#include "velunor/protocol/generated/live_kinds.hpp"
#include "velunor/protocol/generated/template_outcome.hpp"
#include "velunor/session/target/cleared_target.hpp"
#include "velunor/session/target/context_preferences.hpp"

// The permission to write the planned action of one dictation into another
// application: claimed by exactly one executor at a time, and only while the
// dictation's live session lasts.
namespace velunor::session::execution {

class LeaseState {
 public:
  struct Live {
    friend bool operator==(const Live&, const Live&) = default;
  };
  struct Claimed {
    protocol::generated::ActionId action_id;
    friend bool operator==(const Claimed&, const Claimed&) = default;
  };
  struct Released {
    protocol::generated::ActionId action_id;
    friend bool operator==(const Released&, const Released&) = default;
  };
  struct Ended {
    // The action that held the claim when the lease ended.
    std::optional<protocol::generated::ActionId> claimed;
    friend bool operator==(const Ended&, const Ended&) = default;
  };
  using Value = std::variant<Live, Claimed, Released, Ended>;

  Value value = Live{};

  friend bool operator==(const LeaseState&, const LeaseState&) = default;
};

// Whether a write may follow the user to another field, and with which text.
class Aim {
 public:
  struct Planned {
    friend bool operator==(const Planned&, const Planned&) = default;
  };
  // Write this text without the template's formatting.
  struct Plain {
    protocol::generated::ActionText text;
    friend bool operator==(const Plain&, const Plain&) = default;
  };
  struct Refused {
    friend bool operator==(const Refused&, const Refused&) = default;
  };
  using Value = std::variant<Planned, Plain, Refused>;

  Value value = Planned{};

  bool refused() const noexcept { return std::holds_alternative<Refused>(value); }
  friend bool operator==(const Aim&, const Aim&) = default;
};

std::ostream& operator<<(std::ostream& out, const Aim& aim);

// The id under which the template being edited is previewed.
inline constexpr std::string_view template_preview_id = "00000000-0000-4000-8000-000000000000";

class ActionLease {
 public:
  using LiveCheck = std::function<bool()>;
  using RetargetHook = std::function<std::optional<target::ContextGrant>(const target::ClearedTarget&)>;
  using ContinuationCheck = std::function<bool(const target::ClearedTarget&)>;

  // A live lease with nothing aimed, held or written, and no continuation check.
  static ActionLease make(bool clipboard, RetargetHook retarget_hook, std::uint32_t key_presses, LiveCheck live_check);
  // The lease with the continuation check installed. Only while it is built,
  // before it is shared.
  static ActionLease continuing(ActionLease lease, ContinuationCheck check);

  ActionLease(ActionLease&& other) noexcept;
  ActionLease& operator=(ActionLease&&) = delete;

  LeaseState state() const;
  bool claimed() const;
  bool is_live() const;

  bool claim(const protocol::generated::ActionId& action_id);
  bool release(const protocol::generated::ActionId& action_id);
  void end();

  void writes(std::u16string text);
  std::optional<std::u16string> written() const;

  Aim aim(const target::ClearedTarget& target, protocol::generated::FieldState field_state);
  std::optional<target::ClearedTarget> aimed() const;
  std::optional<target::ContextGrant> retarget(const target::ClearedTarget& target) const;

  void hold_template(const std::optional<protocol::generated::TemplateOutcome>& outcome, std::string bundle_id);
  Aim drop_template();
  bool template_dropped() const;

  bool clipboard() const noexcept { return clipboard_; }
  std::uint32_t key_presses() const noexcept { return key_presses_; }
  bool offers_retarget() const noexcept { return static_cast<bool>(retarget_hook_); }

 private:
  struct HeldTemplate {
    std::string bundle_id;
    Aim alternative;
    bool preview = false;
    protocol::generated::TemplateHow how = protocol::generated::TemplateHow::named;
  };

  ActionLease(bool clipboard, RetargetHook retarget_hook, std::uint32_t key_presses, LiveCheck live_check);

  // Under the lock.
  bool claim_live(const protocol::generated::ActionId& action_id);
  void end_locked();
  Aim dropped_verdict();

  mutable std::mutex mutex_;
  LeaseState state_;
  std::optional<target::ClearedTarget> aimed_;
  std::optional<HeldTemplate> held_;
  std::optional<std::u16string> written_;
  std::optional<Aim> verdict_;
  LiveCheck live_check_;
  bool re_claimed_ = false;
  bool template_dropped_ = false;

  // Set while the lease is built and read without the lock.
  RetargetHook retarget_hook_;
  ContinuationCheck continuation_check_;
  std::uint32_t key_presses_ = 0;
  bool clipboard_ = false;
};

}  // namespace velunor::session::execution
