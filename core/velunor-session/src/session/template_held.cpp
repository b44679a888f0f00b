#include "velunor/session/session/template_held.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "velunor/protocol/text/utf16.hpp"
#include "velunor/session/session/shared.hpp"
#include "velunor/session/target/context_reading.hpp"

namespace velunor::session {

namespace wire = protocol::generated;

TemplateHeld TemplateHeld::make(wire::TemplateOutcome outcome, std::string written, target::ClearedTarget target,
                                async::Duration offered_at, std::uint64_t hold_number) {
  std::string alternative = outcome.alternative().text();
  const auto inserted = outcome.inserted();
  return TemplateHeld{std::move(outcome),
                      std::move(written),
                      std::move(target),
                      std::move(alternative),
                      offered_at,
                      hold_number,
                      inserted,
                      false,
                      false,
                      false,
                      false};
}

std::ostream& operator<<(std::ostream& out, const TemplateView& view) {
  return out << "TemplateView { name: Redacted(" << view.name.size() << "), how: " << view.how
             << ", inserted: " << view.inserted << ", words: " << view.words
             << ", missingSections: " << view.missing_sections.size() << ", signOff: " << view.sign_off
             << ", switchable: " << view.switchable << ", copyOffered: " << view.copy_offered
             << ", textChanged: " << view.text_changed << ", asking: " << view.asking << " }";
}

std::ostream& operator<<(std::ostream& out, SwitchOutcome outcome) {
  static constexpr std::array<std::string_view, 3> names = {"switched", "copyOffered", "unavailable"};
  return out << names.at(static_cast<std::size_t>(outcome));
}

namespace template_held {

bool writable(const target::ClearedTarget& target, const client::policy::ApplicationPolicyAccess* access) {
  if (access == nullptr) return true;
  const auto& facts = target.target().facts;
  const auto key = facts.policy_key();
  if (!key) return false;
  const bool pasting = facts.insertion == target::InsertionRoute::pasteOnly ||
                       facts.insertion == target::InsertionRoute::clipboardEditor;
  const std::array<wire::ApplicationPolicyOperation, 1> operation = {
      pasting ? wire::ApplicationPolicyOperation::clipboardPaste : wire::ApplicationPolicyOperation::directInsert};
  return access->allows(protocol::text::utf16_from_utf8(*key), operation);
}

TemplateView view(const TemplateHeld& held, const client::policy::ApplicationPolicyAccess* access) {
  TemplateView shown;
  shown.name = held.outcome.name().text();
  shown.how = held.outcome.how();
  shown.inserted = held.inserted;
  shown.words = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(target::WordCount::full_count(held.written), std::numeric_limits<std::uint32_t>::max()));
  for (const auto& section : held.outcome.missing_sections()) shown.missing_sections.push_back(section.text());
  shown.sign_off = held.outcome.sign_off();
  shown.switchable = writable(held.target, access);
  shown.copy_offered = held.copy_offered;
  shown.text_changed = held.text_changed;
  shown.asking = held.asking;
  return shown;
}

std::optional<TemplateView> shown(const Published& published, const client::policy::ApplicationPolicyAccess* access) {
  if (published.executing || !published.template_held) return std::nullopt;
  return view(*published.template_held, access);
}

}  // namespace template_held

}  // namespace velunor::session
