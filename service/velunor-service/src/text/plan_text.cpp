#include "velunor/service/text/plan_text.hpp"

#include "text/dictation_words.hpp"
#include "text/disfluencies.hpp"
#include "text/insertion_fit.hpp"
#include "text/sentence_case.hpp"
#include "text/spoken_corrections.hpp"
#include "text/spoken_marks.hpp"
#include "text/spoken_numbers.hpp"
#include "text/user_phrases.hpp"
#include "text/word_choices.hpp"

namespace velunor::service::text {

std::string plan_text(std::string_view heard, const UserPhrases& phrases, const Landing& landing, bool formatted,
                      const WritingSettings& settings) {
  auto pieces = pieces_of(heard);
  if (pieces.empty()) return {};
  // Code is written as it was said: no marks, capitals, digits, emoji or
  // other spellings of the words.
  const bool code = settings.style == WritingSettings::Style::preserveCode;
  // The user's own phrases first: what they expand to is written as it is.
  apply_user_phrases(pieces, phrases);
  if (settings.remove_disfluencies) remove_disfluencies(pieces);
  if (settings.apply_spoken_corrections) apply_spoken_corrections(pieces);
  apply_spoken_marks(pieces, landing.before.find_first_not_of(" \t\n") != std::string::npos);
  if (settings.allow_emoji && !code) apply_spoken_emoji(pieces);
  const bool digits = settings.numbers_as_digits && !code;
  if (formatted) {
    drop_recognised_breath_commas(pieces);
    if (digits) {
      apply_minutes_past(pieces);
      apply_recognised_times(pieces);
      apply_recognised_percentages(pieces);
    } else {
      write_numbers_in_words(pieces);
    }
  } else if (digits) {
    apply_minutes_past(pieces);
    apply_spoken_numbers(pieces);
  }
  if (!code) apply_locale_spelling(pieces, settings.locale == WritingSettings::Locale::britishEnglish);
  if (settings.profession_words != nullptr && !code) apply_profession_spelling(pieces, *settings.profession_words);
  if (settings.soften_profanity) soften_profanity(pieces);
  const bool starts = starts_sentence(landing);
  if (settings.add_punctuation && !code) {
    apply_sentence_case(pieces, starts, formatted);
    end_dictation(pieces, what_follows(landing), starts, formatted);
  } else if (formatted) {
    drop_recognised_punctuation(pieces);
  }
  if (settings.style == WritingSettings::Style::matchPage) match_page(pieces, landing);
  return fitted(written(pieces), landing);
}

}  // namespace velunor::service::text
