#pragma once

#include <vector>

#include "text/dictation_words.hpp"

namespace velunor::service::text {

// What a speaker says on the way to what they mean, taken out:
// - fillers ("um", "umm", "uh", "er", "erm"), with the comma a recogniser
//   put after one; a sentence's end it carried goes to the word before;
// - a word or a phrase of up to three words said twice over ("I I think",
//   "we should we should go"), but for words said twice on purpose ("that
//   that", "had had", "bye bye") and numbers ("one one two");
// - a false start, a word a formatting recogniser wrote cut off ("wh-
//   what", "I was- I went").
// The user's snippets and spellings are never taken out.
void remove_disfluencies(std::vector<Piece>& pieces);

}  // namespace velunor::service::text
