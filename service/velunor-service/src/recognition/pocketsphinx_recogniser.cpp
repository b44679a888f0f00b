#include <err.h>
#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/feat.h>

#include <mutex>
#include <vector>

#include "velunor/service/recognition/recogniser.hpp"

namespace velunor::service::recognition {
namespace {

class PocketSphinxRecogniser final : public Recogniser {
 public:
  PocketSphinxRecogniser(cmd_ln_t* config, ps_decoder_t* decoder) : config_(config), decoder_(decoder) {
    if (const cmn_t* normalisation = live_normalisation()) {
      starting_means_.assign(normalisation->cmn_mean, normalisation->cmn_mean + normalisation->veclen);
    }
  }
  ~PocketSphinxRecogniser() override {
    ps_free(decoder_);
    cmd_ln_free_r(config_);
  }
  PocketSphinxRecogniser(const PocketSphinxRecogniser&) = delete;
  PocketSphinxRecogniser& operator=(const PocketSphinxRecogniser&) = delete;

  void begin() override {
    if (in_utterance_) ps_end_utt(decoder_);
    // The cepstral means adapt to what the decoder hears and would carry
    // over from an earlier session; each utterance starts from the
    // model's own, so what is heard depends on its audio alone.
    if (cmn_t* normalisation = live_normalisation(); normalisation != nullptr && !starting_means_.empty()) {
      cmn_live_set(normalisation, starting_means_.data());
    }
    ps_start_utt(decoder_);
    pending_.clear();
    in_utterance_ = true;
  }
  // The decoder is fed in blocks of one size, however the audio arrived:
  // its live means move at block edges, so chunks cut by the network's
  // timing would make the same audio heard differently from run to run.
  void accept(std::span<const std::int16_t> samples) override {
    if (!in_utterance_ || samples.empty()) return;
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    std::size_t fed = 0;
    for (; pending_.size() - fed >= kBlockSamples; fed += kBlockSamples)
      ps_process_raw(decoder_, pending_.data() + fed, kBlockSamples, FALSE, FALSE);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(fed));
  }
  std::string partial() override { return hypothesis(); }
  std::string finish() override {
    if (!in_utterance_) return {};
    if (!pending_.empty()) ps_process_raw(decoder_, pending_.data(), pending_.size(), FALSE, FALSE);
    pending_.clear();
    ps_end_utt(decoder_);
    in_utterance_ = false;
    return hypothesis();
  }

 private:
  cmn_t* live_normalisation() const {
    feat_t* features = ps_get_feat(decoder_);
    return features != nullptr ? features->cmn_struct : nullptr;
  }

  std::string hypothesis() {
    std::int32_t score = 0;
    const char* text = ps_get_hyp(decoder_, &score);
    return text != nullptr ? std::string(text) : std::string();
  }

  cmd_ln_t* config_;
  ps_decoder_t* decoder_;
  std::vector<mfcc_t> starting_means_;
  // Audio not yet fed: less than a block. 100 ms at the decoder's 16 kHz.
  static constexpr std::size_t kBlockSamples = 1600;
  std::vector<std::int16_t> pending_;
  bool in_utterance_ = false;
};

// The library's logging setup is process-wide; it is quietened once.
void quiet_library() {
  static std::once_flag once;
  std::call_once(once, [] { err_set_logfp(nullptr); });
}

}  // namespace

RecogniserFactory pocketsphinx_recognisers(PocketSphinxModel model) {
  return [model = std::move(model)]() -> std::expected<std::unique_ptr<Recogniser>, std::string> {
    quiet_library();
    for (const auto* path : {&model.acoustic_model, &model.language_model, &model.dictionary}) {
      std::error_code error;
      if (!std::filesystem::exists(*path, error))
        return std::unexpected("the speech model is missing: " + path->string());
    }
    cmd_ln_t* config =
        cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acoustic_model.c_str(), "-lm", model.language_model.c_str(),
                    "-dict", model.dictionary.c_str(), "-logfn", "/dev/null", static_cast<char*>(nullptr));
    if (config == nullptr) return std::unexpected(std::string("the speech model's settings are refused"));
    ps_decoder_t* decoder = ps_init(config);
    if (decoder == nullptr) {
      cmd_ln_free_r(config);
      return std::unexpected(std::string("the speech model cannot be loaded"));
    }
    return std::make_unique<PocketSphinxRecogniser>(config, decoder);
  };
}

}  // namespace velunor::service::recognition
