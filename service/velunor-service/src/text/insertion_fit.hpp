#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/dictation_words.hpp"
#include "velunor/service/text/plan_text.hpp"

namespace velunor::service::text {

// Whether a dictation landing here starts a sentence: at the start of the
// field or of a line, after a sentence's end ("Done." but not "e.g.", an
// ellipsis or a colon), and where the text before is not known.
bool starts_sentence(const Landing& landing);

// What follows the insertion point, past spaces: nothing (the end of the
// field or of a line), a new sentence (a capital letter other than "I"), a
// mark that closes what comes before it (".", ",", ")"), or more words.
enum class Follows : std::uint8_t { nothing, sentence, mark, words };
Follows what_follows(const Landing& landing);

// The end of a dictation fitted to what follows it: a full stop where the
// text ends, or where a new sentence follows one that the dictation started,
// and none in the middle of a sentence. A recogniser that punctuates keeps
// its own end except a full stop in the middle of a sentence, and gets one
// where it left a closed sentence without a mark; before a mark, the
// dictation's own ".", ",", ";" or ":" goes, so that none is doubled.
void end_dictation(std::vector<Piece>& pieces, Follows follows, bool started_sentence, bool formatted);

// The text with the spaces that join it to the text around it, by the
// client's spacing rules at an insertion: one space after a word before it,
// none after a space or an opening bracket, one before a word after it. Two
// cases those rules leave glued or doubled are mended: a text after that
// begins with an opening bracket or a symbol ("(see below)", "& Co", "$5")
// is set apart as a word is, and a mark the dictation begins with is dropped
// after a text that ends in one.
std::string fitted(std::string text, const Landing& landing);

// The dictation written as the field's own text is: in lower case where
// the field's text has letters and no capital, and without the full stop
// it ends with where the field's text has words and no sentence's end.
// An empty field shows nothing to follow.
void match_page(std::vector<Piece>& pieces, const Landing& landing);

}  // namespace velunor::service::text
