#include "velunor/service/text/plan_text.hpp"

#include "text/dictation_words.hpp"
#include "text/insertion_fit.hpp"
#include "text/sentence_case.hpp"
#include "text/spoken_marks.hpp"
#include "text/spoken_numbers.hpp"
#include "text/user_phrases.hpp"

namespace velunor::service::text {

std::string plan_text(std::string_view heard, const UserPhrases& phrases, const Landing& landing, bool formatted) {
  auto pieces = pieces_of(heard);
  if (pieces.empty()) return {};
  // The user's own phrases first: what they expand to is written as it is.
  apply_user_phrases(pieces, phrases);
  apply_spoken_marks(pieces, landing.before.find_first_not_of(" \t\n") != std::string::npos);
  if (formatted) {
    drop_recognised_breath_commas(pieces);
    apply_recognised_times(pieces);
    apply_recognised_percentages(pieces);
  } else {
    apply_spoken_numbers(pieces);
  }
  const bool starts = starts_sentence(landing);
  apply_sentence_case(pieces, starts, formatted);
  end_dictation(pieces, what_follows(landing), starts, formatted);
  return fitted(written(pieces), landing);
}

}  // namespace velunor::service::text
