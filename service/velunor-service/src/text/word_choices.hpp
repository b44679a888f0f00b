#pragma once

#include <vector>

#include "text/dictation_words.hpp"
#include "text/profession_words.hpp"

namespace velunor::service::text {

// A spoken emoji name followed by "emoji" ("heart emoji", "thumbs up
// emoji", "face with tears of joy emoji") written as the emoji: the
// longest name of at most six words before "emoji" that is an emoji's name
// or keyword in Unicode's English annotations. "emoji" after words that
// name none stays a word.
void apply_spoken_emoji(std::vector<Piece>& pieces);

// Swear words softened: their letters but the first and the last written
// as asterisks ("damn" is "d**n", "shit" "s**t").
void soften_profanity(std::vector<Piece>& pieces);

// Words spelled as the locale spells them: British English's "colour",
// "centre", "organisation" and "grey" for American English's "color",
// "center", "organization" and "gray", and back, from SCOWL's variant
// lists; a word neither list holds stays as heard, and its capitals are
// kept ("Color" is "Colour"). Titles shortened to their first and last
// letters are written without a full stop in British English ("Mr Smith",
// "Dr Jones") and with one in American English ("Mr. Smith").
void apply_locale_spelling(std::vector<Piece>& pieces, bool british);

// Words a recogniser wrote for a term of the person's trade spelled as the
// trade's list spells it: a word no English list holds that one listed
// term alone is a near miss of ("miloxicum" is "meloxicam"), or two words
// heard for one long term ("ovarian hysterectomy" is
// "ovariohysterectomy"); capitals kept, marks around it kept.
void apply_profession_spelling(std::vector<Piece>& pieces, const ProfessionWords& words);

}  // namespace velunor::service::text
