// What each writing setting a person can change makes of a spoken sentence,
// on and off, through a real recogniser and the planner: the sentences of
// bench/speech/writing_settings.txt in Festival's two voices, heard by
// PocketSphinx (lower-case words: the service writes every mark itself)
// and by the speech model VELUNOR_WHISPER_MODEL names (its own marks and
// digits), then planned under each setting. Each row counts the
// dictations written as the setting says, over both voices; with
// VELUNOR_BENCH_VERBOSE each dictation's text is printed, which is the
// table a person reads.

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "embedded_recogniser.hpp"
#include "speech_samples.hpp"
#include "text/profession_words.hpp"
#include "velunor/service/text/plan_text.hpp"

namespace {

using velunor::service::text::Landing;
using velunor::service::text::WritingSettings;
using Style = WritingSettings::Style;
using Trait = velunor::protocol::generated::TemplateTrait;

// The words of a text, as a person reading it for its words sees them:
// lower case, hyphens as spaces, a mark between digits kept ("4:20"),
// other marks gone; a softened swear word's stars and emoji kept.
std::string words_of(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool between_digits = i > 0 && i + 1 < text.size() &&
                                std::isdigit(static_cast<unsigned char>(text[i - 1])) != 0 &&
                                std::isdigit(static_cast<unsigned char>(text[i + 1])) != 0;
    if (std::isalnum(c) != 0 || c >= 0x80 || c == '\'' || c == '*' || (c == ':' && between_digits)) {
      out += static_cast<char>(std::tolower(c));
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// How a row's text is judged right.
enum class Judged {
  // Its words are the expected ones, whatever its marks.
  words,
  // Its words, and it reads as a sentence: a capital first, a mark last.
  sentence,
  // Exactly the expected text.
  exactly,
  // The same words on the same lines (a blank line between is no line).
  lines,
  // Its words, written as the page before it is: no capital first, no
  // full stop last.
  page,
};

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from <= text.size();) {
    auto to = text.find('\n', from);
    if (to == std::string_view::npos) to = text.size();
    if (auto line = words_of(text.substr(from, to - from)); !line.empty()) lines.push_back(std::move(line));
    from = to + 1;
  }
  return lines;
}

bool judged_right(Judged how, std::string_view written, std::string_view expected) {
  switch (how) {
    case Judged::words:
      return words_of(written) == words_of(expected);
    case Judged::sentence:
      return words_of(written) == words_of(expected) && !written.empty() &&
             std::isupper(static_cast<unsigned char>(written.front())) != 0 &&
             std::string_view(".?!").find(written.back()) != std::string_view::npos;
    case Judged::exactly:
      return written == expected;
    case Judged::lines:
      return lines_of(written) == lines_of(expected);
    case Judged::page:
      return words_of(written) == words_of(expected) && !written.empty() &&
             std::isupper(static_cast<unsigned char>(written.front())) == 0 && written.back() != '.';
  }
  return false;
}

struct Row {
  const char* setting;
  const char* state;
  // The sentence said: its line in writing_settings.txt, from 1.
  std::size_t sentence;
  std::function<void(WritingSettings&)> set;
  Judged judged;
  const char* expected;
  // The field written into: an empty one unless a row says otherwise.
  Landing landing{"", "", true};
  // Laid out by a template with the greeting and sign-off on lines of
  // their own, as an automatic one is for a new message.
  bool templated = false;
};

const velunor::service::text::ProfessionWords& medical() { return velunor::service::text::ProfessionWords::medical(); }

std::vector<Row> rows() {
  const auto style = [](Style s) { return [s](WritingSettings& w) { w.style = s; }; };
  const auto nothing = [](WritingSettings&) {};
  return {
      {"English locale", "English (UK)", 1,
       [](WritingSettings& w) { w.locale = WritingSettings::Locale::britishEnglish; }, Judged::words,
       "the colour of the organisation's centre is grey"},
      {"English locale", "English (US)", 1,
       [](WritingSettings& w) { w.locale = WritingSettings::Locale::americanEnglish; }, Judged::words,
       "the color of the organization's center is gray"},
      {"Take out ums, false starts and repeats", "on", 2, nothing, Judged::words,
       "I think we should go to the station"},
      {"Take out ums, false starts and repeats", "off", 2, [](WritingSettings& w) { w.remove_disfluencies = false; },
       Judged::words, "I I think we we should go to the the station"},
      {"Take out ums, false starts and repeats", "on", 3, nothing, Judged::words, "I think we should leave now"},
      {"Take out ums, false starts and repeats", "off", 3, [](WritingSettings& w) { w.remove_disfluencies = false; },
       Judged::words, "um I think uh we should leave now"},
      {"Add punctuation and capitals", "on", 4, nothing, Judged::sentence,
       "hey can you send me the report by tomorrow thanks"},
      {"Add punctuation and capitals", "off", 4, [](WritingSettings& w) { w.add_punctuation = false; }, Judged::exactly,
       "hey can you send me the report by tomorrow thanks"},
      {"Fix what I correct mid-sentence", "on", 5, nothing, Judged::words, "let's meet on Wednesday at noon"},
      {"Fix what I correct mid-sentence", "off", 5, [](WritingSettings& w) { w.apply_spoken_corrections = false; },
       Judged::words, "let's meet on Tuesday no Wednesday at noon"},
      {"Fix what I correct mid-sentence", "on", 6, nothing, Judged::words, "send it to Mary"},
      {"Fix what I correct mid-sentence", "off", 6, [](WritingSettings& w) { w.apply_spoken_corrections = false; },
       Judged::words, "send it to John no sorry to Mary"},
      {"Write numbers as digits", "on", 7, nothing, Judged::words, "see you at 4:20"},
      {"Write numbers as digits", "off", 7, [](WritingSettings& w) { w.numbers_as_digits = false; }, Judged::words,
       "see you at twenty past four"},
      {"Write numbers as digits", "on", 8, nothing, Judged::words, "we ordered 25 chairs"},
      {"Write numbers as digits", "off", 8, [](WritingSettings& w) { w.numbers_as_digits = false; }, Judged::words,
       "we ordered twenty-five chairs"},
      {"Use emoji if I say one", "on", 9, [](WritingSettings& w) { w.allow_emoji = true; }, Judged::words,
       "send her a \u2764\ufe0f"},
      {"Use emoji if I say one", "off", 9, nothing, Judged::words, "send her a heart emoji"},
      {"Profanity", "soften", 10, nothing, Judged::words, "this d**n printer is broken again"},
      {"Profanity", "leave", 10, [](WritingSettings& w) { w.soften_profanity = false; }, Judged::words,
       "this damn printer is broken again"},
      // The tones that would rephrase are written as casual is: the
      // service offers no rewrite that keeps every word's meaning.
      {"Style", "formal", 4, style(Style::formal), Judged::sentence,
       "hey can you send me the report by tomorrow thanks"},
      {"Style", "friendly", 4, style(Style::friendly), Judged::sentence,
       "hey can you send me the report by tomorrow thanks"},
      {"Style", "casual", 4, style(Style::casual), Judged::sentence,
       "hey can you send me the report by tomorrow thanks"},
      {"Style", "concise", 4, style(Style::concise), Judged::sentence,
       "hey can you send me the report by tomorrow thanks"},
      {"Style", "off", 4, style(Style::off), Judged::sentence, "hey can you send me the report by tomorrow thanks"},
      {"Style", "match the page", 4, style(Style::matchPage), Judged::page,
       "hey can you send me the report by tomorrow thanks", Landing{"ok so ", "", true}},
      {"Style", "preserve code", 11, style(Style::preserveCode), Judged::exactly, "return user id plus one"},
      {"Profession vet, its word list", "on", 12, [](WritingSettings& w) { w.profession_words = &medical(); },
       Judged::words, "the dog was given meloxicam after the ovariohysterectomy"},
      {"Profession vet, its word list", "off", 12, nothing, Judged::words,
       "the dog was given meloxicam after the ovariohysterectomy"},
      {"Template, greeting and sign-off on lines of their own", "automatic", 13, nothing, Judged::lines,
       "Hi Sam,\nthanks for the report see you tomorrow\nBest wishes,\nAnn", Landing{"", "", true}, true},
      {"Template, greeting and sign-off on lines of their own", "none", 13, nothing, Judged::words,
       "hi Sam thanks for the report see you tomorrow best wishes Ann"},
  };
}

const std::vector<const char*> kVoices = {"festival", "festival_kal"};

void BM_WritingSettingsHeard(benchmark::State& state, bool whisper) {
  auto made = velunor::service::bench::embedded_recogniser(whisper);
  if (!made) {
    state.SkipWithError(made.error().c_str());
    return;
  }
  auto& recogniser = **made;
  const auto speech = std::filesystem::path(VELUNOR_BENCH_SPEECH) / "writing_settings";
  const auto table = rows();
  std::size_t right = 0, dictations = 0;
  for (auto _ : state) {
    right = dictations = 0;
    // Each sentence heard once a voice: the settings shape the plan, not
    // what was heard (the live channel tells the recogniser the same
    // commands and user words whatever they are).
    std::map<std::pair<std::string, std::size_t>, std::string> heard;
    for (const auto* voice : kVoices) {
      for (const auto& row : table) {
        auto& words = heard[{voice, row.sentence}];
        if (!words.empty()) continue;
        const auto samples =
            velunor::service::bench::wav_samples(speech / voice / (std::to_string(row.sentence) + ".wav"));
        if (samples.empty()) {
          state.SkipWithError(("no speech at " + (speech / voice).string()).c_str());
          return;
        }
        recogniser.expect(velunor::service::text::spoken_commands());
        words = velunor::service::bench::heard_whole(recogniser, samples);
      }
    }
    for (const auto& row : table) {
      std::size_t row_right = 0;
      std::string seen;
      for (const auto* voice : kVoices) {
        WritingSettings settings;
        row.set(settings);
        const auto& words = heard[{voice, row.sentence}];
        auto written = velunor::service::text::plan_text(words, {}, row.landing, recogniser.formats_text(), settings);
        if (row.templated)
          written =
              velunor::service::text::laid_out(written, {{Trait::greetingOwnLine, Trait::signOffOwnLine}, {}, {}}).text;
        const bool ok = judged_right(row.judged, written, row.expected);
        row_right += ok ? 1 : 0;
        std::string shown = written;
        for (std::size_t at = shown.find('\n'); at != std::string::npos; at = shown.find('\n', at))
          shown.replace(at, 1, "\\n");
        seen += std::string(" | ") + voice + (ok ? " ok: " : " MISS: ") + shown + " (heard: " + words + ")";
      }
      right += row_right;
      dictations += kVoices.size();
      if (std::getenv("VELUNOR_BENCH_VERBOSE") != nullptr)
        std::fprintf(stderr, "%s | %s | %zu of %zu%s\n", row.setting, row.state, row_right, kVoices.size(),
                     seen.c_str());
    }
  }
  state.counters["dictations"] = static_cast<double>(dictations);
  state.counters["written_as_set"] = static_cast<double>(right);
}
BENCHMARK_CAPTURE(BM_WritingSettingsHeard, pocketsphinx, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_WritingSettingsHeard, whisper, true)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
