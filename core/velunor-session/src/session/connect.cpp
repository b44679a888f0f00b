#include "velunor/session/session/connect.hpp"

#include "velunor/session/session/hold.hpp"
#include "velunor/session/target/ascii_case.hpp"

namespace velunor::session::connect {

std::optional<target::ContextGrant> retarget_grant(const SessionShared& shared, const target::ClearedTarget& target) {
  const auto now = shared.clock().now();
  std::optional<target::PreferenceEvidence> aged = shared.connect([&](const ConnectView& view) {
    if (view.practice || view.practice_field.value_or(false)) return std::optional<target::PreferenceEvidence>();
    target::PreferenceEvidence evidence;
    if (view.evidence && view.evidence->first) {
      evidence = view.evidence->first;
      if (evidence->age) {
        const auto elapsed = now.saturating_sub(view.evidence->second);
        evidence->age = evidence->age->checked_add(elapsed);
      }
    }
    return std::optional<target::PreferenceEvidence>(std::move(evidence));
  });
  if (!aged) return std::nullopt;
  if (hold::policy_refused(shared.policy(), target.target().facts, HoldIntent::dictate)) return std::nullopt;
  return target::ContextPreferencePolicy::grant(target, *aged);
}

bool continues(const SessionShared& shared, const target::ClearedTarget& target) {
  const auto now = shared.clock().now();
  return shared.connect([&](const ConnectView& view) {
    if (!view.aimed || !equal_ignoring_ascii_case(view.aimed->first, target.target().facts.bundle_id)) return false;
    if (now < view.aimed->second) return false;
    return now.saturating_sub(view.aimed->second) <= async::Duration::from_seconds(120);
  });
}

}  // namespace velunor::session::connect

namespace velunor::session::connect {

std::optional<protocol::generated::TemplateDraft> template_preview(const SessionShared& shared,
                                                                   const target::ClearedTarget& target,
                                                                   bool practising) {
  const auto& identity = target.target().identity;
  if (practising || !identity.practice_field || !identity.preview_field) return std::nullopt;
  return shared.template_preview();
}

}  // namespace velunor::session::connect
