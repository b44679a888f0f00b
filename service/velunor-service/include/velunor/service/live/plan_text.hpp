#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velunor/service/store/database.hpp"

namespace velunor::service::live {

// The user's phrases that shape a transcript: dictionary spellings and
// snippets (a spoken trigger and the text it stands for).
struct UserPhrases {
  std::vector<std::string> spellings;
  std::vector<std::pair<std::string, std::string>> snippets;

  // The user's dictionary and snippets as stored.
  static store::Stored<UserPhrases> of_user(store::Database& db, std::string_view user_id);
};

// The text a plan inserts for the recogniser's words: a snippet's trigger
// becomes its expansion, a dictionary phrase heard in any letter case takes
// its listed spelling (the longest match wins at each word), the first
// letter is capitalised and a full stop ends it unless it ends in
// punctuation. Empty when nothing was heard.
std::string plan_text(std::string_view hypothesis, const UserPhrases& phrases);

}  // namespace velunor::service::live
