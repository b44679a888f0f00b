#pragma once

#include <vector>

#include "text/dictation_words.hpp"

namespace velunor::service::text {

// Punctuation and layout said as commands, put in as the marks and line
// breaks they name: "comma", "period" or "full stop", "question mark",
// "exclamation mark" or "exclamation point", "colon", "semicolon", "new
// line", "new paragraph".
//
// The same words are also nouns ("the period of the contract", "a new line
// of products"), and are then left as words: when the word before is a
// determiner or a possessive ("the", "a", "this", "my", "no"), when the next
// word is "of", and "period" after a word that makes it a span of time
// ("trial period", "a two week period"). A number before a mark does not:
// "the total is five period" ends a sentence.
//
// A command replaces the mark a formatting recogniser attached to the word
// before it or to the command itself ("John, comma" is "John,"), so that no
// mark is doubled.
//
// A mark's name with nothing to attach to and words after it in its
// sentence is a word: at the start of the text when no text comes before
// it (`text_before` false: "Colon will call you"), and after a mark or a
// line break said as a command.
void apply_spoken_marks(std::vector<Piece>& pieces, bool text_before);

// The commas a formatting recogniser puts where a speaker only drew breath,
// between a verb and the amount it leads to ("The invoice total is, $420.",
// "It costs, 30 dollars."), taken out; a comma said as a command stays.
void drop_recognised_breath_commas(std::vector<Piece>& pieces);

}  // namespace velunor::service::text
