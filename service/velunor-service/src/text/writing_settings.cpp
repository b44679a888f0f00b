#include <array>
#include <utility>

#include "velunor/protocol/runtime/schema.hpp"
#include "velunor/service/store/documents.hpp"
#include "velunor/service/text/plan_text.hpp"

namespace velunor::service::text {
namespace {

using protocol::json::JsonValue;

std::string text_at(const JsonValue& object, std::string_view key) {
  const auto* member = object.get(key);
  return member != nullptr ? member->text().value_or("") : "";
}

void read_flag(const JsonValue& object, std::string_view key, bool& flag) {
  const auto* member = object.get(key);
  const auto* value = member != nullptr ? member->if_bool() : nullptr;
  if (value != nullptr) flag = *value;
}

constexpr std::array<std::pair<std::string_view, WritingSettings::Style>, 7> kStyles = {{
    {"formal", WritingSettings::Style::formal},
    {"friendly", WritingSettings::Style::friendly},
    {"casual", WritingSettings::Style::casual},
    {"concise", WritingSettings::Style::concise},
    {"matchPage", WritingSettings::Style::matchPage},
    {"preserveCode", WritingSettings::Style::preserveCode},
    {"off", WritingSettings::Style::off},
}};

// The style an object's member names, where it names one.
void read_style(const JsonValue& object, std::string_view key, WritingSettings::Style& style) {
  const auto named = text_at(object, key);
  for (const auto& [name, value] : kStyles) {
    if (name == named) style = value;
  }
}

}  // namespace

WritingSettings WritingSettings::of_preferences(const JsonValue& preferences, const JsonValue* application) {
  WritingSettings settings;
  if (text_at(preferences, "locale") == "en-GB") settings.spelling = Spelling::british;
  if (const auto* style = preferences.get("writingStyle")) {
    read_flag(*style, "removeDisfluencies", settings.remove_disfluencies);
    read_flag(*style, "addPunctuation", settings.add_punctuation);
    read_flag(*style, "applySpokenCorrections", settings.apply_spoken_corrections);
    read_flag(*style, "numbersAsDigits", settings.numbers_as_digits);
    read_flag(*style, "allowEmoji", settings.allow_emoji);
    const auto profanity = text_at(*style, "profanity");
    if (!profanity.empty()) settings.soften_profanity = profanity == "soften";
  }
  read_style(preferences, "defaultStyle", settings.style);
  // The application's own style, where the user gave it one.
  const auto* apps = preferences.get("apps");
  if (application != nullptr && apps != nullptr && apps->if_array() != nullptr) {
    for (const auto& entry : *apps->if_array()) {
      const auto* held = entry.get("application");
      if (held != nullptr && held->semantically_equals(*application)) read_style(entry, "style", settings.style);
    }
  }
  return settings;
}

store::Stored<WritingSettings> WritingSettings::of_user(store::Database& db, std::string_view user_id,
                                                        const JsonValue* application) {
  auto stored = store::documents::read(db, store::documents::Kind::preferences, user_id);
  if (!stored) return std::unexpected(stored.error());
  if (!*stored) return WritingSettings{};
  auto value = protocol::runtime::schema::parse((*stored)->json);
  if (!value) return std::unexpected(store::StoreError{store::StoreError::Kind::damaged, "stored preferences"});
  return of_preferences(*value, application);
}

}  // namespace velunor::service::text
