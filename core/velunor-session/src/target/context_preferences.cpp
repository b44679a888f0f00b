#include "velunor/session/target/context_preferences.hpp"

#include <array>

#include "target/debug_form.hpp"

#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/protocol/views/application.hpp"
#include "velunor/session/target/cleared_target.hpp"

namespace velunor::session::target {

namespace generated = protocol::generated;
using generated::AppStyle;

namespace {

constexpr async::Duration freshness = async::Duration::from_seconds(300);

// Whether context may be read or sent, from the account switch and the
// application's entries; none when dictation is switched off for the
// application.
struct Permission {
  bool context = true;
  std::optional<ContextOmission> omission;
};

std::optional<Permission> permission(const HeldPreferences& held, const std::string& bundle_id, bool keyboard) {
  if (keyboard) {
    if (held.default_style == AppStyle::off) return std::nullopt;
    if (!held.context_enabled) return Permission{false, ContextOmission::disabledForAccount};
    return Permission{};
  }
  const ApplicationOverride entry = ContextPreferencePolicy::override_for(held.apps, bundle_id);
  if (entry.style.value_or(held.default_style) == AppStyle::off) return std::nullopt;
  if (!held.context_enabled) return Permission{false, ContextOmission::disabledForAccount};
  if (entry.context_switch == false) return Permission{false, ContextOmission::disabledForApplication};
  return Permission{};
}

}  // namespace

HeldPreferences HeldPreferences::of(const generated::Preferences& stored, std::optional<async::Duration> age) {
  return HeldPreferences{
      .locale = stored.locale(),
      .writing_style = stored.writing_style(),
      .default_style = stored.default_style(),
      .context_enabled = stored.context_enabled(),
      .apps = stored.apps(),
      .revision = stored.revision().value(),
      .updated_at = stored.updated_at(),
      .profession = stored.profession(),
      .profession_word_list = stored.profession_word_list(),
      .age = age,
  };
}

bool HeldPreferences::is_fresh() const noexcept { return age && *age <= freshness; }

ApplicationOverride ContextPreferencePolicy::override_for(std::span<const generated::AppPreference> apps,
                                                          std::string_view bundle_id) {
  namespace application = protocol::views::application;
  // Comparison keys lower-case both bundle ids (full Unicode mapping).
  const std::string wanted = application::mac_key(protocol::runtime::NativeText::from_text(bundle_id).units, true);
  ApplicationOverride merged;
  for (const generated::AppPreference& entry : apps) {
    const std::optional<std::string> entry_bundle = application::bundle_id(entry.application());
    if (!entry_bundle) continue;
    if (application::mac_key(protocol::runtime::NativeText::from_text(*entry_bundle).units, true) != wanted) continue;
    merged.context_switch = merged.context_switch.value_or(true) && entry.context_enabled();
    if (!merged.style || entry.style() == AppStyle::off) merged.style = entry.style();
  }
  return merged;
}

std::optional<ContextGrant> ContextPreferencePolicy::grant(const ClearedTarget& target,
                                                           const PreferenceEvidence& evidence) {
  const CapturedTarget& captured = target.target();
  ContextGrant grant{
      .target_id = captured.id,
      .bundle_id = captured.facts.bundle_id,
      .reach = ContextReach::anchorOnly,
      .needs_refresh = true,
      .keyboard = captured.facts.keyboard.has_value(),
      .omission = ContextOmission::noPreferences,
  };
  if (!evidence) return grant;
  const std::optional<Permission> allowed = permission(*evidence, grant.bundle_id, grant.keyboard);
  if (!allowed) return std::nullopt;
  grant.needs_refresh = !evidence->is_fresh();
  grant.reach = allowed->context ? ContextReach::full : ContextReach::anchorOnly;
  grant.omission = allowed->omission;
  return grant;
}

std::optional<ContextRelease> ContextPreferencePolicy::release(const ContextGrant& grant,
                                                               const PreferenceEvidence& evidence) {
  ContextRelease release{
      .target_id = grant.target_id,
      .preference_revision = 0,
      .include_text = false,
      .omission = ContextOmission::noPreferences,
  };
  if (!evidence) return release;
  release.preference_revision = evidence->revision;
  const std::optional<Permission> allowed = permission(*evidence, grant.bundle_id, grant.keyboard);
  if (!allowed) return std::nullopt;
  if (!allowed->context) {
    release.omission = allowed->omission;
  } else if (grant.reach == ContextReach::anchorOnly) {
    release.omission = grant.omission.value_or(ContextOmission::noPreferences);
  } else if (evidence->is_fresh()) {
    release.include_text = true;
    release.omission = std::nullopt;
  } else {
    release.omission = ContextOmission::notFresh;
  }
  return release;
}

std::string_view name(ContextOmission omission) noexcept {
  static constexpr std::array<std::string_view, 4> names = {"noPreferences", "notFresh", "disabledForAccount",
                                                            "disabledForApplication"};
  return names[static_cast<std::size_t>(omission)];
}

std::ostream& operator<<(std::ostream& out, ContextOmission omission) { return out << name(omission); }

std::ostream& operator<<(std::ostream& out, const ContextGrant& grant) {
  out << "ContextGrant { target_id: " << grant.target_id.text() << ", bundle_id: " << grant.bundle_id
      << ", reach: " << grant.reach << ", needs_refresh: " << (grant.needs_refresh ? "true" : "false")
      << ", keyboard: " << (grant.keyboard ? "true" : "false") << ", omission: ";
  return write_optional(out, grant.omission) << " }";
}

std::ostream& operator<<(std::ostream& out, const ContextRelease& release) {
  out << "ContextRelease { target_id: " << release.target_id.text()
      << ", preference_revision: " << release.preference_revision
      << ", include_text: " << (release.include_text ? "true" : "false") << ", omission: ";
  return write_optional(out, release.omission) << " }";
}

}  // namespace velunor::session::target
