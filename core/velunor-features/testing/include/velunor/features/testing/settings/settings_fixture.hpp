#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/features/context/app_context.hpp"
#include "velunor/features/generated/settings_screen.hpp"
#include "velunor/features/ports/formatter.hpp"
#include "velunor/features/testing/fixture/document.hpp"
#include "velunor/protocol/generated/api_error.hpp"
#include "velunor/protocol/generated/preference_values.hpp"
#include "velunor/protocol/generated/preferences.hpp"

// Example states of the settings window. The document holds no cases: it
// gives one preferences value, from which every case's preferences are
// derived, and the facts of the fixed case list (the applications drawn in
// the apps pane, three named server refusals, application ids, versions and
// times).
namespace velunor::features::settings::catalogue {

// One application row of the apps pane.
struct DrawnApp {
  std::string bundle_id;
  std::string name;
  protocol::generated::AppStyle style = protocol::generated::AppStyle::off;
  bool context_enabled = false;
  friend bool operator==(const DrawnApp&, const DrawnApp&) = default;
};

// The facts of the cases.
struct CatalogueData {
  std::vector<DrawnApp> drawn_apps;
  // A drawn app other than the last, whose style some cases change.
  std::string edited_app;
  // A drawn app whose display name is withheld in one case.
  std::string unknown_name_app;
  // What the application chooser returns where the account is full, and
  // where the application cannot be kept.
  std::string chosen_app;
  std::string invalid_app;
  // The filler applications that fill the list to `full_app_count`.
  std::string filled_prefix;
  protocol::generated::AppStyle filled_style = protocol::generated::AppStyle::off;
  std::uint64_t full_app_count = 0;
  std::string short_version;
  std::string found_version;
  protocol::generated::ApiError device_revoked;
  protocol::generated::ApiError conflict;
  protocol::generated::ApiError limit;
  // Milliseconds since the Unix epoch.
  std::int64_t checked_ms = 0;
  std::int64_t now_ms = 0;
};

// The longest application list the server keeps.
inline constexpr std::uint64_t kMaxApps = 200;

// The member's text when it is a non-empty string without an unpaired
// surrogate; none otherwise.
std::optional<std::string> text(const features::fixture::JsonValue& object, std::string_view key);

// A copy of the object with the member set: an existing member keeps its
// place, a new one goes last. A non-object gives an object of that member.
features::fixture::JsonValue with(const features::fixture::JsonValue& object, std::string_view key,
                                  features::fixture::JsonValue value);

// The template with "application"."bundleId", then "style", then
// "contextEnabled" set; a template without an "application" object gets one
// holding only the bundle id.
features::fixture::JsonValue app(const features::fixture::JsonValue& app_template, std::string_view bundle_id,
                                 protocol::generated::AppStyle style, bool context_enabled);

struct SettingsFixture {
  CatalogueData data;
  // The document's preferences value, and the first of its applications.
  features::fixture::JsonValue value;
  features::fixture::JsonValue app_template;

  // Refuses the whole document at the first broken rule, including a
  // relation between the facts or a derived preferences value that the
  // client would refuse.
  static features::fixture::Read<SettingsFixture> parse(std::string_view text);

  // The first `count` drawn apps, built from the template.
  features::fixture::JsonValue drawn_apps(std::size_t count) const;
  // The filler number `number` (from 1): the prefix and three digits.
  features::fixture::JsonValue filled(std::size_t number) const;
  // Every drawn app, then fillers up to `full_app_count`; none when the
  // count is below the drawn apps.
  std::optional<features::fixture::JsonValue> full_apps() const;
  // The value at `revision` with the writing style and context flag set
  // when given and the apps replaced, decoded; none when it does not decode.
  std::optional<protocol::generated::Preferences> preferences(std::int64_t revision,
                                                              std::optional<features::fixture::JsonValue> writing_style,
                                                              std::optional<bool> context_enabled,
                                                              features::fixture::JsonValue apps) const;
  // The value in British English at `revision`, decoded.
  std::optional<protocol::generated::Preferences> locale(std::int64_t revision) const;

  // The desktop list and the phone list, each in its fixed order; refused as
  // a whole when a case's derived preferences do not decode.
  features::fixture::Read<std::vector<generated::SettingsCatalogueEntry>> catalogue(
      ports::Formatter& formatter, const context::AppContext& context) const;
  features::fixture::Read<std::vector<generated::SettingsCatalogueEntry>> phone_catalogue(
      ports::Formatter& formatter, const context::AppContext& context) const;
};

}  // namespace velunor::features::settings::catalogue
