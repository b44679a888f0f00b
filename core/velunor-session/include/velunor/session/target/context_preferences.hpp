#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/async/duration.hpp"
#include "velunor/protocol/generated/identity.hpp"
#include "velunor/protocol/generated/live_identifiers.hpp"
#include "velunor/protocol/generated/preference_values.hpp"
#include "velunor/protocol/generated/preferences.hpp"
#include "velunor/session/target/context.hpp"

// How the user's preferences decide, per account and per application,
// whether the text around the insertion point may be read and sent, and
// whether dictation is switched off for an application.
namespace velunor::session::target {

class ClearedTarget;

// The session's copy of the user's stored preferences, with their age when
// known. Made only by `of`.
struct HeldPreferences {
  protocol::generated::Locale locale = protocol::generated::Locale::britishEnglish;
  protocol::generated::WritingStyle writing_style;
  protocol::generated::AppStyle default_style = protocol::generated::AppStyle::formal;
  bool context_enabled = false;
  std::vector<protocol::generated::AppPreference> apps;
  std::int64_t revision = 0;
  protocol::generated::Timestamp updated_at;
  std::optional<protocol::generated::Profession> profession;
  std::optional<bool> profession_word_list;
  std::optional<async::Duration> age;

  // The stored preferences copied field by field, with their age.
  static HeldPreferences of(const protocol::generated::Preferences& stored, std::optional<async::Duration> age);

  // Known to be at most 300 s old (exactly 300 s is still fresh).
  bool is_fresh() const noexcept;

  friend bool operator==(const HeldPreferences&, const HeldPreferences&) = default;
};

// The preferences as the session holds them at one moment: none held, or
// the held ones with their age advanced to that moment.
using PreferenceEvidence = std::optional<HeldPreferences>;

// Why context is not sent.
enum class ContextOmission : std::uint8_t { noPreferences, notFresh, disabledForAccount, disabledForApplication };

// What may be read from one admitted field at the start of a hold.
struct ContextGrant {
  protocol::generated::TargetId target_id;
  std::string bundle_id;
  ContextReach reach = ContextReach::anchorOnly;
  // No preferences are held, or they are not fresh: the session refreshes them.
  bool needs_refresh = false;
  // The target carries keyboard-extension facts; kept inside the core.
  bool keyboard = false;
  std::optional<ContextOmission> omission;

  friend bool operator==(const ContextGrant&, const ContextGrant&) = default;
};

// What may be sent for that field when the live session opens.
struct ContextRelease {
  protocol::generated::TargetId target_id;
  // 0 when no preferences are held.
  std::int64_t preference_revision = 0;
  // The texts read may be sent; otherwise only the anchor.
  bool include_text = false;
  std::optional<ContextOmission> omission;

  friend bool operator==(const ContextRelease&, const ContextRelease&) = default;
};

// An application's own entry, merged over every matching entry.
struct ApplicationOverride {
  // Whether the application's entries allow context; none without an entry.
  std::optional<bool> context_switch;
  // The application's style; none without an entry.
  std::optional<protocol::generated::AppStyle> style;

  friend bool operator==(const ApplicationOverride&, const ApplicationOverride&) = default;
};

// Pure functions of their arguments; nothing fails.
struct ContextPreferencePolicy {
  // None means the application is switched off.
  static std::optional<ContextGrant> grant(const ClearedTarget& target, const PreferenceEvidence& evidence);
  // The switch-off and account checks again, with the preferences of the
  // moment; none means the application is switched off.
  static std::optional<ContextRelease> release(const ContextGrant& grant, const PreferenceEvidence& evidence);
  // The macOS entries whose bundle id equals the given one, both
  // lower-cased: context only when every one enables it; style `off` when
  // any says so, else the first one's.
  static ApplicationOverride override_for(std::span<const protocol::generated::AppPreference> apps,
                                          std::string_view bundle_id);
};

std::string_view name(ContextOmission omission) noexcept;
std::ostream& operator<<(std::ostream& out, ContextOmission omission);
// ContextGrant { target_id: ..., bundle_id: ..., reach: full, ... }
std::ostream& operator<<(std::ostream& out, const ContextGrant& grant);
std::ostream& operator<<(std::ostream& out, const ContextRelease& release);

}  // namespace velunor::session::target
