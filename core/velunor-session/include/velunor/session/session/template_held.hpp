#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "velunor/async/duration.hpp"
#include "velunor/client/policy/application_policy_access.hpp"
#include "velunor/protocol/generated/live_kinds.hpp"
#include "velunor/protocol/generated/live_literals.hpp"
#include "velunor/protocol/generated/template_outcome.hpp"
#include "velunor/session/target/cleared_target.hpp"

// The writing template of the last dictation, kept so that the user can
// switch what was written to the other version, and what the bar shows of it.
namespace velunor::session {

struct Published;

// The record of a template the last dictation wrote; at most one is held.
struct TemplateHeld {
  protocol::generated::TemplateOutcome outcome;
  // The text now in the field.
  std::string written;
  target::ClearedTarget target;
  // The other version: the one a switch writes.
  std::string alternative;
  // Session-clock time of the offer, renewed by each switch.
  async::Duration offered_at;
  // The serial of the dictation that wrote it.
  std::uint64_t hold_number = 0;
  // The version now in the field.
  protocol::generated::TemplateInserted inserted = protocol::generated::TemplateInserted::formatted;
  // The last switch could not write: the other version is offered for copying.
  bool copy_offered = false;
  // The last switch failed because the field's text had changed.
  bool text_changed = false;
  // A switch of this record was already counted for learning.
  bool learning_counted = false;
  // The learning question for this record is on screen.
  bool asking = false;

  // The record of a fresh write: the outcome's version is in the field.
  static TemplateHeld make(protocol::generated::TemplateOutcome outcome, std::string written,
                           target::ClearedTarget target, async::Duration offered_at, std::uint64_t hold_number);
};

// What the bar shows of the held template.
struct TemplateView {
  std::string name;
  protocol::generated::TemplateHow how = protocol::generated::TemplateHow::named;
  protocol::generated::TemplateInserted inserted = protocol::generated::TemplateInserted::formatted;
  // Words of the text now in the field.
  std::uint32_t words = 0;
  std::vector<std::string> missing_sections;
  protocol::generated::TemplateSignOff sign_off = protocol::generated::TemplateSignOff::none;
  bool switchable = false;
  bool copy_offered = false;
  bool text_changed = false;
  bool asking = false;

  friend bool operator==(const TemplateView&, const TemplateView&) = default;
};

// Counts and flags only; never the template's name or any text.
std::ostream& operator<<(std::ostream& out, const TemplateView& view);

// What a switch writes: the template's other version, or the plain heard
// text instead of the template's output.
enum class SwitchKind : std::uint8_t { templateSwitch, useHeard };

// How a switch or use-heard request went for the user.
enum class SwitchOutcome : std::uint8_t { switched, copyOffered, unavailable };

std::ostream& operator<<(std::ostream& out, SwitchOutcome outcome);

namespace template_held {

// Whether the target may be written to under the application policy: with
// the clipboard for a paste-only or clipboard-editor route, directly
// otherwise. Always without an access; never when its key cannot be built.
bool writable(const target::ClearedTarget& target, const client::policy::ApplicationPolicyAccess* access);

// The bar's view of a record.
TemplateView view(const TemplateHeld& held, const client::policy::ApplicationPolicyAccess* access);

// The bar's view of the held record: none while a write executes or when
// nothing is held.
std::optional<TemplateView> shown(const Published& published, const client::policy::ApplicationPolicyAccess* access);

}  // namespace template_held

}  // namespace velunor::session
