#include "velunor/protocol/runtime/schema.hpp"
#include "velunor/service/store/documents.hpp"
#include "velunor/service/text/plan_text.hpp"

#include "text/profession_words.hpp"

namespace velunor::service::text {

namespace generated = protocol::generated;

WritingSettings WritingSettings::of_preferences(const generated::PlatformPreferencesResponse& preferences,
                                                const protocol::json::JsonValue* application) {
  const auto& style = preferences.writing_style();
  WritingSettings settings{
      .locale = preferences.locale(),
      .remove_disfluencies = style.remove_disfluencies(),
      .add_punctuation = style.add_punctuation(),
      .apply_spoken_corrections = style.apply_spoken_corrections(),
      .numbers_as_digits = style.numbers_as_digits(),
      .allow_emoji = style.allow_emoji(),
      .soften_profanity = style.profanity() == generated::ProfanityHandling::soften,
      .style = preferences.default_style(),
  };
  // A vet's and a medical writer's words are the medical ones; a social
  // worker's are English's own, which a recogniser knows. An unset list
  // counts as on, as the app shows it.
  const auto& profession = preferences.profession();
  const bool medical = profession && (profession->value() == generated::Profession::vet ||
                                      profession->value() == generated::Profession::medicalWriter);
  if (medical && preferences.profession_word_list().value_or(true))
    settings.profession_words = &ProfessionWords::medical();
  // The application's own style, where the user gave it one.
  if (application == nullptr) return settings;
  for (const auto& entry : preferences.apps()) {
    if (entry.application().canonical_json().semantically_equals(*application)) settings.style = entry.style();
  }
  return settings;
}

store::Stored<WritingSettings> WritingSettings::of_user(store::Database& db, std::string_view user_id,
                                                        const protocol::json::JsonValue* application) {
  auto stored = store::documents::read(db, store::documents::Kind::preferences, user_id);
  if (!stored) return std::unexpected(stored.error());
  if (!*stored) return WritingSettings{};
  auto preferences =
      protocol::runtime::schema::decode_canonical<generated::PlatformPreferencesResponse>((*stored)->json);
  if (!preferences) return std::unexpected(store::StoreError{store::StoreError::Kind::damaged, "stored preferences"});
  return of_preferences(*preferences, application);
}

}  // namespace velunor::service::text
