#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "target_test_support.hpp"
#include "velunor/protocol/views/application.hpp"

namespace velunor::session::testing {
namespace {

namespace generated = protocol::generated;
using async::Duration;
using generated::AppStyle;
using protocol::runtime::NativeText;
using target::ClearedTarget;
using target::ContextGrant;
using target::ContextOmission;
using target::ContextPreferencePolicy;
using target::ContextReach;
using target::ContextRelease;
using target::HeldPreferences;

generated::AppPreference entry(std::string bundle_id, AppStyle style, bool context) {
  auto application = protocol::views::application::legacy_macos(NativeText::from_text(bundle_id));
  return generated::AppPreference::make(std::move(application.value()), style, context).value();
}

generated::AppPreference ios_entry(AppStyle style, bool context) {
  auto ios =
      generated::IosApplication::make(generated::IosKeyboardType::default_, generated::IosReturnKeyKind::default_, {});
  return *generated::AppPreference::make(generated::Application(std::move(*ios)), style, context);
}

HeldPreferences held(bool context_enabled, AppStyle default_style, std::vector<generated::AppPreference> apps,
                     std::optional<Duration> age = Duration::from_seconds(10), std::int64_t revision = 7) {
  const auto stored = generated::Preferences::make(
      generated::Locale::britishEnglish,
      *generated::WritingStyle::make(true, true, true, true, true, false, generated::ProfanityHandling::leave),
      default_style, context_enabled, std::move(apps), *generated::PreferenceRevision::make(revision),
      *generated::Timestamp::make(NativeText::from_text("2026-01-02T03:04:05Z")), std::nullopt, std::nullopt);
  return HeldPreferences::of(stored.value(), age);
}

const ClearedTarget notes{desktop_target("com.example.notes")};

TEST(ContextPreferences, HeldCopyKeepsEveryField) {
  const HeldPreferences copy = held(true, AppStyle::concise, {entry("com.example.notes", AppStyle::casual, false)});
  EXPECT_EQ(copy.revision, 7);
  EXPECT_EQ(copy.default_style, AppStyle::concise);
  EXPECT_TRUE(copy.context_enabled);
  EXPECT_EQ(copy.apps.size(), 1u);
  EXPECT_EQ(copy.updated_at.text(), "2026-01-02T03:04:05Z");
  EXPECT_EQ(copy.age, Duration::from_seconds(10));
}

TEST(ContextPreferences, ApplicationEntryMergesEveryMatchingEntry) {
  const std::vector<generated::AppPreference> apps = {
      entry("com.Example.Notes", AppStyle::friendly, true),
      entry("com.example.mail", AppStyle::off, true),
      ios_entry(AppStyle::off, false),
      entry("COM.EXAMPLE.NOTES", AppStyle::casual, false),
  };
  EXPECT_EQ(ContextPreferencePolicy::override_for(apps, "com.example.NOTES"),
            (target::ApplicationOverride{false, AppStyle::friendly}));
  EXPECT_EQ(ContextPreferencePolicy::override_for(apps, "com.example.mail"),
            (target::ApplicationOverride{true, AppStyle::off}));
  EXPECT_EQ(ContextPreferencePolicy::override_for(apps, "com.example.other"), target::ApplicationOverride{});
  // `off` wins over an earlier style.
  EXPECT_EQ(ContextPreferencePolicy::override_for(
                std::vector{entry("a.b", AppStyle::friendly, true), entry("A.B", AppStyle::off, true)}, "a.b"),
            (target::ApplicationOverride{true, AppStyle::off}));
}

struct GrantCase {
  std::string name;
  target::PreferenceEvidence evidence;
  std::optional<ContextReach> reach;  // none: no grant
  std::optional<ContextOmission> omission;
  bool needs_refresh;
};

TEST(ContextPreferences, GrantDecidesHowFarContextIsRead) {
  const std::vector<GrantCase> cases = {
      {"no preferences", std::nullopt, ContextReach::anchorOnly, ContextOmission::noPreferences, true},
      {"context on, fresh", held(true, AppStyle::formal, {}), ContextReach::full, std::nullopt, false},
      {"no entry and concise", held(true, AppStyle::concise, {}), ContextReach::full, std::nullopt, false},
      {"no entry and off", held(true, AppStyle::off, {}), std::nullopt, std::nullopt, false},
      {"entry off after friendly",
       held(true, AppStyle::formal,
            {entry("com.example.notes", AppStyle::friendly, true), entry("Com.example.notes", AppStyle::off, true)}),
       std::nullopt, std::nullopt, false},
      {"an entry of its own overrides a default off",
       held(true, AppStyle::off, {entry("com.example.notes", AppStyle::casual, true)}), ContextReach::full,
       std::nullopt, false},
      {"disabled for the account", held(false, AppStyle::formal, {}), ContextReach::anchorOnly,
       ContextOmission::disabledForAccount, false},
      {"disabled by one of two entries in different case",
       held(true, AppStyle::formal,
            {entry("com.example.notes", AppStyle::formal, true), entry("Com.Example.Notes", AppStyle::formal, false)}),
       ContextReach::anchorOnly, ContextOmission::disabledForApplication, false},
      {"exactly 300 s old", held(true, AppStyle::formal, {}, Duration::from_seconds(300)), ContextReach::full,
       std::nullopt, false},
      {"a nanosecond older", held(true, AppStyle::formal, {}, Duration::of(300, 1)), ContextReach::full, std::nullopt,
       true},
      {"unknown age", held(true, AppStyle::formal, {}, std::nullopt), ContextReach::full, std::nullopt, true},
  };
  for (const GrantCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<ContextGrant> grant = ContextPreferencePolicy::grant(notes, c.evidence);
    ASSERT_EQ(grant.has_value(), c.reach.has_value());
    if (!grant) continue;
    EXPECT_EQ(*grant, (ContextGrant{target_id(1), "com.example.notes", *c.reach, c.needs_refresh, false, c.omission}));
  }
}

TEST(ContextPreferences, KeyboardGrantsFollowTheAccountAlone) {
  const ClearedTarget keyboard{
      keyboard_target(generated::IosKeyboardType::default_, generated::IosReturnKeyKind::default_)};
  const auto entries = std::vector{ios_entry(AppStyle::off, false)};
  const auto full = ContextPreferencePolicy::grant(keyboard, held(true, AppStyle::formal, entries));
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->reach, ContextReach::full);
  EXPECT_TRUE(full->keyboard);
  const auto anchor = ContextPreferencePolicy::grant(keyboard, held(false, AppStyle::formal, entries));
  ASSERT_TRUE(anchor.has_value());
  EXPECT_EQ(anchor->omission, ContextOmission::disabledForAccount);
  EXPECT_FALSE(ContextPreferencePolicy::grant(keyboard, held(true, AppStyle::off, {})).has_value());
}

struct ReleaseCase {
  std::string name;
  ContextReach reach;
  std::optional<ContextOmission> grant_omission;
  target::PreferenceEvidence evidence;
  std::optional<ContextRelease> release;
};

TEST(ContextPreferences, ReleaseDecidesWithThePreferencesOfTheOpening) {
  const auto release = [](std::int64_t revision, bool include, std::optional<ContextOmission> omission) {
    return std::optional(ContextRelease{target_id(1), revision, include, omission});
  };
  const std::vector<ReleaseCase> cases = {
      {"full and fresh", ContextReach::full, std::nullopt, held(true, AppStyle::formal, {}),
       release(7, true, std::nullopt)},
      {"exactly 300 s old", ContextReach::full, std::nullopt,
       held(true, AppStyle::formal, {}, Duration::from_seconds(300)), release(7, true, std::nullopt)},
      {"unknown age", ContextReach::full, std::nullopt, held(true, AppStyle::formal, {}, std::nullopt),
       release(7, false, ContextOmission::notFresh)},
      {"no preferences", ContextReach::full, std::nullopt, std::nullopt,
       release(0, false, ContextOmission::noPreferences)},
      {"switched off for the application since the grant", ContextReach::full, std::nullopt,
       held(true, AppStyle::formal, {entry("com.example.notes", AppStyle::off, true)}), std::nullopt},
      {"disabled for the account since", ContextReach::full, std::nullopt, held(false, AppStyle::formal, {}),
       release(7, false, ContextOmission::disabledForAccount)},
      {"disabled for the application since", ContextReach::full, std::nullopt,
       held(true, AppStyle::formal, {entry("com.example.notes", AppStyle::formal, false)}),
       release(7, false, ContextOmission::disabledForApplication)},
      {"an anchor-only grant keeps its omission", ContextReach::anchorOnly, ContextOmission::noPreferences,
       held(true, AppStyle::formal, {}), release(7, false, ContextOmission::noPreferences)},
      {"an anchor-only grant without omission", ContextReach::anchorOnly, std::nullopt,
       held(true, AppStyle::formal, {}), release(7, false, ContextOmission::noPreferences)},
  };
  for (const ReleaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ContextGrant grant{target_id(1), "com.example.notes", c.reach, false, false, c.grant_omission};
    EXPECT_EQ(ContextPreferencePolicy::release(grant, c.evidence), c.release);
  }
}

}  // namespace
}  // namespace velunor::session::testing
