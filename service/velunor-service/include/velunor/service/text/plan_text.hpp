#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velunor/service/store/store_error.hpp"

namespace velunor::service::store {
class Database;
}

namespace velunor::service::text {

// The user's phrases that shape a transcript: dictionary spellings and
// snippets (a spoken trigger and the text it stands for).
struct UserPhrases {
  std::vector<std::string> spellings;
  std::vector<std::pair<std::string, std::string>> snippets;

  // The user's dictionary and snippets as stored.
  static store::Stored<UserPhrases> of_user(store::Database& db, std::string_view user_id);
};

// Where a dictation lands: the field's text before and after the insertion
// point, or around the selection it replaces, as the client sent it.
struct Landing {
  std::string before;
  std::string after;
  // Whether the text before is known: it is when the client sent some, or
  // the insertion point is at the start of the field. A client that may not
  // read the field sends none.
  bool before_known = false;
};

// The text a plan inserts for the recogniser's words, as a person would have
// typed it there: the user's snippets and dictionary spellings in place of
// the words they are heard as; punctuation and line breaks said as commands
// written as marks; for a recogniser that writes lower-case words only,
// numbers, times and dates in digits and sentences, "I", days and months
// capitalised (a formatting recogniser's own case, punctuation and digits
// are kept); then fitted to the text around it: a capital only where a
// sentence starts, a full stop only where the text ends or a sentence
// follows, and one space, never two, between it and the words around it.
// Empty when nothing was heard.
std::string plan_text(std::string_view heard, const UserPhrases& phrases, const Landing& landing = {},
                      bool formatted = false);

// The commands the plan writes as marks and line breaks, as they are said
// ("comma", "full stop", "new line"): words a recogniser must hear as
// such.
std::vector<std::string> spoken_commands();

}  // namespace velunor::service::text
