#pragma once

#include <vector>

#include "text/dictation_words.hpp"

namespace velunor::service::text {

// A correction said mid-sentence leaves only what was meant:
// - "scratch that" takes out what was said before it in its sentence (but
//   for the verb after a subject, "to" or a modal: "I need to scratch that
//   itch");
// - "X no Y", "X no wait Y", "X no sorry Y", "X sorry Y", "X I mean Y"
//   put what follows the cue in place of what it corrects: from the last
//   word before the cue that the correction says again ("send it to John
//   no sorry to Mary" is "send it to Mary"), else the one word before the
//   cue ("on Tuesday no Wednesday" is "on Wednesday").
// The same words are often no correction ("there is no milk", "I'm sorry
// I'm late", "I mean it"): "no", "sorry" and "I mean" alone are one only
// where the recogniser set them apart with commas, or where what follows
// says again a word just said or is of the same kind as the word before
// (two days, two months, two numbers), and never after the words that
// make them part of the sentence ("is no", "I'm sorry", "what I mean").
void apply_spoken_corrections(std::vector<Piece>& pieces);

}  // namespace velunor::service::text
