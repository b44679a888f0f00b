#pragma once

#include <vector>

#include "text/dictation_words.hpp"
#include "velunor/service/text/plan_text.hpp"

namespace velunor::service::text {

// The user's snippets and dictionary spellings put in place of the words
// they are heard as: matched on whole words in any letter case, the longest
// match at each word, a snippet before a spelling; the punctuation a
// recogniser attached around the words stays around the replacement.
void apply_user_phrases(std::vector<Piece>& pieces, const UserPhrases& phrases);

}  // namespace velunor::service::text
