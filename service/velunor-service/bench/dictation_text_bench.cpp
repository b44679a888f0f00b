// The text planned for dictations against what a careful typist writes in
// the same place: the share written exactly and the character error rate,
// for a recogniser that writes lower-case words and for one that writes
// formatted text, beside the recogniser's own transcript inserted as it is
// and beside the planning the service did before it took the text around
// the caret into account. The corpus takes each dictation as recognised
// word for word, so its figures measure the writing, not the hearing; the
// embedded recogniser on Festival's spoken sentences measures both.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "embedded_recogniser.hpp"
#include "speech_samples.hpp"
#include "support/plain_words.hpp"
#include "velunor/service/recognition/recogniser.hpp"
#include "velunor/service/recognition/whisper_recogniser.hpp"
#include "velunor/service/text/plan_text.hpp"

namespace {

using velunor::service::text::Landing;
using velunor::service::text::plan_text;

struct Dictation {
  // The field's text before and after the caret; the caret is at the start
  // of an empty field when both are empty.
  const char* before;
  const char* after;
  // What a recogniser of lower-case words hears, and what a formatting one
  // writes for the same speech.
  const char* words;
  const char* formatted;
  // What a careful typist inserts there.
  const char* typed;
};

// Everyday dictations, with the cases where words are ambiguous.
const std::vector<Dictation> kCorpus = {
    // Spoken punctuation and layout.
    {"", "", "can we move the call to three thirty question mark", "Can we move the call to 3:30, question mark?",
     "Can we move the call to 3:30?"},
    {"", "", "dear ana comma new line thank you for the flowers period",
     "Dear Ana, comma, new line. Thank you for the flowers, period.", "Dear Ana,\nThank you for the flowers."},
    {"", "", "we won exclamation mark", "We won! Exclamation mark!", "We won!"},
    {"", "", "please bring the following colon bread comma milk and eggs",
     "Please bring the following colon, bread, comma, milk and eggs.",
     "Please bring the following: bread, milk and eggs."},
    {"", "", "it rained all day semicolon we stayed in", "It rained all day semicolon, we stayed in.",
     "It rained all day; we stayed in."},
    {"", "", "first the budget new paragraph then the plan", "First the budget. New paragraph. Then the plan.",
     "First the budget.\n\nThen the plan."},
    {"", "", "see you soon full stop best wishes", "See you soon, full stop. Best wishes.",
     "See you soon. Best wishes."},
    {"", "", "is it ready question mark i hope so", "Is it ready? Question mark. I hope so.",
     "Is it ready? I hope so."},
    {"", "", "thanks comma john", "Thanks, comma, John.", "Thanks, John."},
    {"", "", "that is final exclamation point", "That is final, exclamation point.", "That is final!"},
    {"Regards,", "", "new line ana", "New line, Ana.", "\nAna."},
    {"", "", "hello comma world", "Hello, comma, world.", "Hello, world."},
    // The same words as nouns.
    {"", "", "the period of the contract is two years", "The period of the contract is two years.",
     "The period of the contract is two years."},
    {"", "", "the trial period ends on friday", "The trial period ends on Friday.", "The trial period ends on Friday."},
    {"", "", "there is a question mark over the date", "There is a question mark over the date.",
     "There is a question mark over the date."},
    {"", "", "we launched a new line of shoes", "We launched a new line of shoes.", "We launched a new line of shoes."},
    {"", "", "put a comma after the name", "Put a comma after the name.", "Put a comma after the name."},
    {"", "", "she had surgery on her colon", "She had surgery on her colon.", "She had surgery on her colon."},
    {"", "", "it takes a six month period", "It takes a six month period.", "It takes a six month period."},
    // Numbers.
    {"", "", "sales grew by twenty five percent", "Sales grew by 25%.", "Sales grew by 25%."},
    {"", "", "one of them said no", "One of them said no.", "One of them said no."},
    {"", "", "a third of the budget is gone", "A third of the budget is gone.", "A third of the budget is gone."},
    {"", "", "we need ten chairs and two tables", "We need 10 chairs and two tables.",
     "We need 10 chairs and two tables."},
    {"", "", "the ticket costs forty dollars", "The ticket costs $40.", "The ticket costs $40."},
    {"", "", "about three hundred people came", "About 300 people came.", "About 300 people came."},
    {"", "", "the file is two point five megabytes", "The file is 2.5 megabytes.", "The file is 2.5 megabytes."},
    {"", "", "we have fifteen thousand users", "We have 15,000 users.", "We have 15,000 users."},
    {"", "", "a hundred people signed up", "A hundred people signed up.", "A hundred people signed up."},
    {"", "", "it is the twenty first time", "It is the 21st time.", "It is the 21st time."},
    {"", "", "the second option is better", "The second option is better.", "The second option is better."},
    {"", "", "the city has five million people", "The city has 5 million people.", "The city has 5 million people."},
    {"", "", "wait one second", "Wait one second.", "Wait one second."},
    {"", "", "interest is at four percent", "Interest is at 4%.", "Interest is at 4%."},
    // Times.
    {"", "", "the train leaves at seven in the evening", "The train leaves at seven in the evening.",
     "The train leaves at seven in the evening."},
    {"", "", "let us meet at nine thirty", "Let us meet at 9:30.", "Let us meet at 9:30."},
    {"", "", "the shop opens at eight am", "The shop opens at 8am.", "The shop opens at 8 a.m."},
    {"", "", "call me at five fifteen pm", "Call me at 5:15 p.m.", "Call me at 5:15 p.m."},
    {"", "", "lunch is at twelve o'clock", "Lunch is at 12 o'clock.", "Lunch is at 12 o'clock."},
    {"", "", "the bus comes at ten oh five", "The bus comes at 10:05.", "The bus comes at 10:05."},
    // Dates and years.
    {"", "", "the meeting is on march third", "The meeting is on March 3rd.", "The meeting is on March 3."},
    {"", "", "she was born in nineteen eighty four", "She was born in 1984.", "She was born in 1984."},
    {"", "", "the law changed in twenty twenty", "The law changed in 2020.", "The law changed in 2020."},
    {"", "", "we open on june first twenty twenty five", "We open on June 1st, 2025.", "We open on June 1, 2025."},
    {"", "", "we may see them in may", "We may see them in May.", "We may see them in May."},
    {"", "", "the report is due on monday", "The report is due on Monday.", "The report is due on Monday."},
    {"", "", "the school opened in september two thousand and ten", "The school opened in September 2010.",
     "The school opened in September 2010."},
    // Where it lands.
    {"one ", " two", "please send a letter to my sister", "Please send a letter to my sister.",
     "please send a letter to my sister"},
    {"one two", "", "the doctor will see you at noon", "The doctor will see you at noon.",
     " the doctor will see you at noon."},
    {"It works.", "", "thanks a lot", "Thanks a lot.", " Thanks a lot."},
    {"It works. ", "", "thanks a lot", "Thanks a lot.", "Thanks a lot."},
    {"Hello", "", "comma how are you question mark", "Comma, how are you?", ", how are you?"},
    {"I told him ", " before lunch.", "please call me", "Please call me.", "please call me"},
    {"Send ", ", please.", "the report", "The report.", "the report"},
    {"We met on Monday.", " It went well.", "the client signed", "The client signed.", " The client signed."},
    {"Dear Ana,\n", "", "thank you for coming", "Thank you for coming.", "Thank you for coming."},
    {"Fruit, e.g. ", "", "apples and pears", "Apples and pears.", "apples and pears."},
    {"The list:", "", "bread and milk", "Bread and milk.", " bread and milk."},
    {"He said ", "", "i am late", "I am late.", "I am late."},
    {"see ", "(page 4)", "the note", "The note.", "the note "},
    {"Is it done? ", "", "yes it is", "Yes, it is.", "Yes, it is."},
    {"", "\nSecond line", "first line", "First line.", "First line."},
    {"The cost is ", " in total.", "forty dollars", "$40.", "$40"},
    {"Call me at ", " tomorrow.", "three thirty", "3:30.", "3:30"},
    {"a", "b", "and", "And.", " and "},
    {"We need ", " by Friday.", "ten boxes", "10 boxes.", "10 boxes"},
};

// The planning of the service before this measure: every word in lower
// case, the first letter capitalised and a full stop added unless the text
// ended in punctuation, wherever the text landed.
std::string earlier_plan(std::string_view heard) {
  std::string text;
  for (const char c : heard) text.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (text.empty()) return text;
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (std::ispunct(static_cast<unsigned char>(text.back())) == 0) text.push_back('.');
  return text;
}

// The characters put in, left out or changed.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  return velunor::service::testing::edit_distance(a, b);
}

enum class Style { words, formatted };
enum class Writer { planned, transcript, earlier };

template <class Write>
void score(benchmark::State& state, Write write) {
  std::size_t exact = 0;
  std::size_t errors = 0;
  std::size_t characters = 0;
  for (auto _ : state) {
    exact = errors = characters = 0;
    for (const auto& d : kCorpus) {
      const auto text = write(d);
      benchmark::DoNotOptimize(text.data());
      exact += text == d.typed ? 1 : 0;
      errors += edit_distance(text, d.typed);
      characters += std::string_view(d.typed).size();
    }
  }
  state.counters["dictations"] = static_cast<double>(kCorpus.size());
  state.counters["exact_pct"] = 100.0 * static_cast<double>(exact) / static_cast<double>(kCorpus.size());
  state.counters["cer_pct"] = 100.0 * static_cast<double>(errors) / static_cast<double>(characters);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCorpus.size()));
}

void BM_DictationText(benchmark::State& state, Style style, Writer writer) {
  const bool formatted = style == Style::formatted;
  score(state, [&](const Dictation& d) -> std::string {
    const std::string_view heard = formatted ? d.formatted : d.words;
    switch (writer) {
      case Writer::planned: {
        // The client sends the field's text around the caret.
        return plan_text(heard, {}, Landing{d.before, d.after, true}, formatted);
      }
      case Writer::transcript:
        return std::string(heard);
      case Writer::earlier:
        return earlier_plan(heard);
    }
    return {};
  });
}

// The sentences Festival's voice says in the recogniser's test files, in
// their order, as a typist who heard them writes them.
const std::vector<const char*> kSpokenTyped = {
    "The quick brown fox jumps over the lazy dog.",
    "Please call me when you get home.",
    "I would like a cup of coffee.",
    "The weather is nice today.",
    "We will meet at the office tomorrow morning.",
    "Can you send me the report by Friday?",
    "My brother lives in a small town.",
    "She bought a new car last week.",
    "The children are playing in the garden.",
    "I need to buy some bread and milk.",
    "Thank you for your help yesterday.",
    "The meeting has been moved to next Monday.",
    "He reads a book every night before bed.",
    "Let us go for a walk after dinner.",
    "The train leaves at seven in the evening.",
    "Please turn off the lights when you leave.",
    "Our team won the game on Saturday.",
    "I forgot my keys at the house.",
    "The store opens at nine every day.",
    "Send my best regards to your family.",
};

// A recogniser's words for each spoken sentence, planned into an empty
// field, beside its transcript as it is and the earlier planning of it:
// what a person gets after the recognition, and over the sentences whose
// words were heard right, the share written exactly: the writing apart
// from the hearing. One pass; the decoding dominates its time. The
// embedded recogniser always; the speech model when VELUNOR_WHISPER_MODEL
// names its folder (a snapshot of openai/whisper-tiny, say).
void BM_RecognisedDictationText(benchmark::State& state, bool whisper) {
  auto made = velunor::service::bench::embedded_recogniser(whisper);
  if (!made) {
    state.SkipWithError(made.error().c_str());
    return;
  }
  auto& recogniser = **made;
  std::size_t planned_exact = 0, heard_exact = 0, earlier_exact = 0, heard_right = 0, right_planned_exact = 0;
  std::size_t planned_errors = 0, heard_errors = 0, earlier_errors = 0, characters = 0;
  for (auto _ : state) {
    planned_exact = heard_exact = earlier_exact = planned_errors = heard_errors = earlier_errors = characters = 0;
    heard_right = right_planned_exact = 0;
    for (std::size_t n = 1; n <= kSpokenTyped.size(); ++n) {
      const auto samples = velunor::service::bench::wav_samples(std::filesystem::path(VELUNOR_SPEECH_DIR) /
                                                                (std::to_string(n) + ".wav"));
      const auto heard = velunor::service::bench::heard_whole(recogniser, samples);
      const auto planned = plan_text(heard, {}, Landing{"", "", true}, recogniser.formats_text());
      const std::string_view typed = kSpokenTyped[n - 1];
      const auto earlier = earlier_plan(heard);
      planned_exact += planned == typed ? 1 : 0;
      // The writing alone: the dictations whose words were heard right.
      if (velunor::service::testing::heard_right(heard, std::string(typed))) {
        ++heard_right;
        right_planned_exact += planned == typed ? 1 : 0;
      }
      if (planned != typed && std::getenv("VELUNOR_BENCH_VERBOSE") != nullptr)
        std::fprintf(stderr, "%zu heard: %s planned: %s\n", n, heard.c_str(), planned.c_str());
      earlier_exact += earlier == typed ? 1 : 0;
      earlier_errors += edit_distance(earlier, typed);
      heard_exact += heard == typed ? 1 : 0;
      planned_errors += edit_distance(planned, typed);
      heard_errors += edit_distance(heard, typed);
      characters += typed.size();
    }
  }
  const auto share = [](std::size_t part, std::size_t whole) {
    return 100.0 * static_cast<double>(part) / static_cast<double>(whole);
  };
  state.counters["sentences"] = static_cast<double>(kSpokenTyped.size());
  state.counters["planned_exact_pct"] = share(planned_exact, kSpokenTyped.size());
  state.counters["planned_cer_pct"] = share(planned_errors, characters);
  state.counters["heard_right"] = static_cast<double>(heard_right);
  state.counters["planned_exact_of_heard_pct"] = heard_right == 0 ? 0.0 : share(right_planned_exact, heard_right);
  state.counters["earlier_plan_exact_pct"] = share(earlier_exact, kSpokenTyped.size());
  state.counters["earlier_plan_cer_pct"] = share(earlier_errors, characters);
  state.counters["transcript_exact_pct"] = share(heard_exact, kSpokenTyped.size());
  state.counters["transcript_cer_pct"] = share(heard_errors, characters);
}
BENCHMARK_CAPTURE(BM_RecognisedDictationText, pocketsphinx, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_RecognisedDictationText, whisper, true)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_CAPTURE(BM_DictationText, words_planned, Style::words, Writer::planned);
BENCHMARK_CAPTURE(BM_DictationText, words_earlier_plan, Style::words, Writer::earlier);
BENCHMARK_CAPTURE(BM_DictationText, words_transcript, Style::words, Writer::transcript);
BENCHMARK_CAPTURE(BM_DictationText, formatted_planned, Style::formatted, Writer::planned);
BENCHMARK_CAPTURE(BM_DictationText, formatted_earlier_plan, Style::formatted, Writer::earlier);
BENCHMARK_CAPTURE(BM_DictationText, formatted_transcript, Style::formatted, Writer::transcript);

}  // namespace
