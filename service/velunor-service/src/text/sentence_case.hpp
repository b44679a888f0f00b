#pragma once

#include <string_view>
#include <vector>

#include "text/dictation_words.hpp"

namespace velunor::service::text {

// The letter case of a dictation's words.
//
// For a recogniser that writes lower-case words only: the first word of
// each sentence (after ".", "?", "!" and a line break, and the first of all
// when the dictation starts a sentence), "I" and its contractions ("I'm"),
// the days of the week and the months take a capital; "May" and "March",
// being verbs too, only after a word that leads to a month ("in may", "last
// march"). Names the recogniser cannot know stay as heard: the user's
// dictionary spells them.
//
// For a recogniser that writes its own case, its case is kept: a word after
// a mark said as a command takes a capital where the mark ends a sentence,
// a common word that is no name loses the capital it was given after one
// that goes on with the sentence (",", ";", ":": "the afternoon. Comma. So
// call me" is "the afternoon, so call me"), and the first word is put in lower case when the dictation lands in the
// middle of a sentence and the word is a common word that is no name
// ("The", "Please"; "I", "John" and "Paris" keep theirs).
//
// The user's snippets and spellings, and numbers in digits, are never
// changed.
void apply_sentence_case(std::vector<Piece>& pieces, bool starts_sentence, bool formatted);

// Whether a word (in lower case) is a common word that is never a name.
bool never_a_name(std::string_view key);

// For a person who wants no punctuation or capitals added: the marks a
// formatting recogniser attached to words (",", ";", ":", "?", "!", and a
// full stop but in abbreviations such as "p.m."), and the capitals it gave
// the first words of sentences and common words that are no names ("The",
// "Can"; "I", "ID" and "John" in a sentence keep theirs), taken out. Marks
// said as commands stay.
void drop_recognised_punctuation(std::vector<Piece>& pieces);

}  // namespace velunor::service::text
