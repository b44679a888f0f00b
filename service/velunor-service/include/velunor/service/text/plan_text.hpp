#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velunor/protocol/generated/preferences.hpp"
#include "velunor/protocol/generated/templates.hpp"
#include "velunor/protocol/json/value.hpp"
#include "velunor/service/store/store_error.hpp"

namespace velunor::service::store {
class Database;
}

namespace velunor::service::text {

class ProfessionWords;

// The user's phrases that shape a transcript: dictionary spellings and
// snippets (a spoken trigger and the text it stands for).
struct UserPhrases {
  std::vector<std::string> spellings;
  std::vector<std::pair<std::string, std::string>> snippets;

  // The user's dictionary and snippets as stored.
  static store::Stored<UserPhrases> of_user(store::Database& db, std::string_view user_id);
};

// What the account's settings ask of the text written for it, as they
// stand at a dictation: its English, its writing style's options and the
// style of the application written into. Each is one step of the plan, on
// or off; a new account's settings are the defaults.
struct WritingSettings {
  using Locale = protocol::generated::Locale;
  // The style written in. A tone that would rephrase what was said
  // (formal, friendly, concise) is written as casual is: no rewrite keeps
  // the meaning of every word said, and the service says it offers none.
  using Style = protocol::generated::AppStyle;

  Locale locale = Locale::americanEnglish;
  bool remove_disfluencies = true;
  bool add_punctuation = true;
  bool apply_spoken_corrections = true;
  bool numbers_as_digits = true;
  bool allow_emoji = false;
  bool soften_profanity = true;
  Style style = Style::casual;
  // The words of the person's trade, spelled as listed where a recogniser
  // misses one: none unless the profession has a list and it is on.
  const ProfessionWords* profession_words = nullptr;

  // The settings of stored preferences for a dictation into the
  // application, given as its identity's JSON (or none): the
  // application's own style where it has one, the default style otherwise.
  static WritingSettings of_preferences(const protocol::generated::PlatformPreferencesResponse& preferences,
                                        const protocol::json::JsonValue* application);
  // The user's stored settings for a dictation into the application.
  static store::Stored<WritingSettings> of_user(store::Database& db, std::string_view user_id,
                                                const protocol::json::JsonValue* application);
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
// typed it there and as the settings ask (each step below is the default
// settings'; docs/service.md tells what each setting changes): the user's snippets and dictionary spellings in place of
// the words they are heard as; punctuation and line breaks said as commands
// written as marks; for a recogniser that writes lower-case words only,
// numbers, times and dates in digits and sentences, "I", days and months
// capitalised (a formatting recogniser's own case, punctuation and digits
// are kept); then fitted to the text around it: a capital only where a
// sentence starts, a full stop only where the text ends or a sentence
// follows, and one space, never two, between it and the words around it.
// Empty when nothing was heard.
std::string plan_text(std::string_view heard, const UserPhrases& phrases, const Landing& landing = {},
                      bool formatted = false, const WritingSettings& settings = {});

// What a template lays a dictation out by: its traits, its headings and
// the lines it always includes.
struct TemplateShape {
  std::vector<protocol::generated::TemplateTrait> traits;
  std::vector<std::string> headings;
  std::vector<std::string> lines;
};
// A dictation laid out by a template, and the template's headings no part
// of it was said under.
struct LaidOut {
  std::string text;
  std::vector<std::string> missing;
};
// A dictation laid out by a template's traits, for a new message: the
// greeting that opens it ("Hi Sam", "Dear Ana") on a line of its own with
// its comma, the sign-off that ends it ("Best wishes", "Kind regards",
// "Thanks") on a line of its own with its comma and the name after it on
// the next, the rest in paragraphs of two sentences at most, two requests
// or more ("Please send the slides.", "Can you book the room?") as
// bullets, and two points or more said with "first", "second" ...
// "finally" as a numbered list without those words; each as the template's
// traits ask. And the body under the template's headings: a sentence that
// opens with a heading's words ("Assessment: stable.", "plan, review in a
// week") begins that heading's section, the heading on a line of its own
// and what was said under it; what was said before the first heading stays
// above it, the sections follow the template's order, and a heading no one
// spoke is left out and missing. The lines the template always includes
// end it, each on its own line, but for one the dictation says already.
LaidOut laid_out(std::string_view planned, const TemplateShape& shape);

// The user's template that applies by itself in the application named by
// its bundle identifier (in any letter case), unless the user asked for it
// no longer to be applied there; the first of the library's.
store::Stored<std::optional<protocol::generated::Template>> automatic_template(store::Database& db,
                                                                               std::string_view user_id,
                                                                               std::string_view bundle_id);

// The commands the plan writes as marks and line breaks, as they are said
// ("comma", "full stop", "new line"): words a recogniser must hear as
// such.
std::vector<std::string> spoken_commands();

}  // namespace velunor::service::text
