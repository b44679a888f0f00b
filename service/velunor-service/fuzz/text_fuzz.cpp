// The text planner from any bytes: the words heard, the text around the
// insertion point, the user's spellings and snippets, each a run of the
// input between zero bytes, whether the recogniser formats its own text,
// and the writing settings the first byte's other bits turn. Well-formed
// text in gives well-formed text out, never a fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_service.hpp"
#include "velunor/protocol/text/utf16.hpp"
#include "velunor/service/text/plan_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velunor::service;
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  std::vector<std::string> runs;
  std::string run;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      runs.push_back(std::move(run));
      run.clear();
    } else {
      run.push_back(static_cast<char>(data[i]));
    }
  }
  runs.push_back(std::move(run));
  while (runs.size() < 3) runs.emplace_back();
  text::UserPhrases phrases;
  for (std::size_t i = 3; i < runs.size(); ++i) {
    if ((flags & 4) != 0 && i + 1 < runs.size()) {
      phrases.snippets.emplace_back(runs[i], runs[i + 1]);
      ++i;
    } else {
      phrases.spellings.push_back(runs[i]);
    }
  }
  const text::Landing landing{runs[1], runs[2], (flags & 1) != 0};
  // Each bit past the first three turns settings from a new account's.
  text::WritingSettings settings;
  settings.remove_disfluencies = settings.apply_spoken_corrections = (flags & 8) == 0;
  settings.add_punctuation = settings.numbers_as_digits = (flags & 16) == 0;
  settings.allow_emoji = (flags & 32) != 0;
  if ((flags & 64) != 0) {
    settings.locale = text::WritingSettings::Locale::britishEnglish;
    settings.soften_profanity = false;
  }
  if ((flags & 128) != 0) {
    settings.style =
        runs.size() % 2 == 0 ? text::WritingSettings::Style::matchPage : text::WritingSettings::Style::preserveCode;
  }
  const std::string planned = text::plan_text(runs[0], phrases, landing, (flags & 2) != 0, settings);
  using velunor::protocol::text::is_well_formed_utf8;
  if (std::ranges::all_of(runs, [](const std::string& each) { return is_well_formed_utf8(each); }) &&
      !is_well_formed_utf8(planned)) {
    fuzzing::fail("planned text that is not UTF-8", planned);
  }
  return 0;
}
