#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "velunor/service/recognition/recogniser.hpp"
#include "velunor/service/recognition/whisper_recogniser.hpp"

namespace velunor::service::bench {

// The recogniser a benchmark of the written text hears with: PocketSphinx,
// whose model comes with the system, or the speech model whose folder
// VELUNOR_WHISPER_MODEL names (a snapshot of openai/whisper-base.en, say);
// the reason when none can be made.
inline std::expected<std::unique_ptr<recognition::Recogniser>, std::string> embedded_recogniser(bool whisper) {
  if (!whisper) return recognition::pocketsphinx_recognisers({})();
  const char* folder = std::getenv("VELUNOR_WHISPER_MODEL");
  if (folder == nullptr || *folder == '\0') return std::unexpected("VELUNOR_WHISPER_MODEL names no model folder");
  return recognition::whisper_recognisers({folder})();
}

// What the recogniser writes for one utterance, given as 100 ms frames.
inline std::string heard_whole(recognition::Recogniser& recogniser, std::span<const std::int16_t> samples) {
  recogniser.begin();
  for (std::size_t at = 0; at < samples.size(); at += 1600)
    recogniser.accept(samples.subspan(at, std::min<std::size_t>(1600, samples.size() - at)));
  return recogniser.finish();
}

}  // namespace velunor::service::bench
