#include "recognition/whisper_model.hpp"

#include <fstream>
#include <sstream>
#include <stop_token>
#include <thread>

#include "recognition/safetensors.hpp"
#include "recognition/whisper_network.hpp"
#include "velunor/service/recognition/whisper_recogniser.hpp"

namespace velunor::service::recognition {

namespace {

std::expected<std::string, std::string> model_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("the model's file is missing: " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reads a byte of every page of the weights, so that the first dictation
// finds them all in memory rather than faulting them in one by one while
// its speaker waits; stops early when the model is dropped.
void touch_pages(const SafeTensors& weights, const std::stop_token& stop) {
  constexpr std::size_t kPage = 4096;
  volatile std::byte sink{};
  for (const auto& [name, view] : weights.tensors()) {
    for (std::size_t at = 0; at < view.bytes.size(); at += kPage) {
      if (stop.stop_requested()) return;
      sink = view.bytes[at];
    }
  }
  (void)sink;
}

}  // namespace

struct WhisperModel::Impl {
  WhisperSettings settings;
  WhisperTokenizer tokenizer;
  SafeTensors weights;
  std::optional<network::Network> network;
  // Last, so that it is stopped before the weights it reads are unmapped.
  std::jthread touch;
};

WhisperModel::WhisperModel(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WhisperModel::~WhisperModel() = default;

std::expected<std::shared_ptr<const WhisperModel>, std::string> WhisperModel::load(const std::filesystem::path& folder,
                                                                                   int threads) {
  auto config = model_file(folder / "config.json");
  if (!config) return std::unexpected(config.error());
  auto generation = model_file(folder / "generation_config.json");
  if (!generation) return std::unexpected(generation.error());
  auto settings = WhisperSettings::from_texts(*config, *generation);
  if (!settings) return std::unexpected(settings.error());
  auto tokenizer = WhisperTokenizer::load(folder);
  if (!tokenizer) return std::unexpected(tokenizer.error());
  auto weights = SafeTensors::open(folder / "model.safetensors");
  if (!weights) return std::unexpected(weights.error());
  auto impl = std::make_unique<Impl>();
  impl->settings = std::move(*settings);
  impl->tokenizer = std::move(*tokenizer);
  impl->weights = std::move(*weights);
  std::vector<network::Weight> tensors;
  for (const auto& [name, view] : impl->weights.tensors())
    tensors.push_back({name, view.dtype, view.shape, view.bytes.data()});
  auto network = network::Network::bind(impl->settings, tensors, threads);
  if (!network) return std::unexpected(network.error());
  impl->network = std::move(*network);
  impl->touch = std::jthread([&weights = impl->weights](std::stop_token stop) { touch_pages(weights, stop); });
  return std::shared_ptr<const WhisperModel>(new WhisperModel(std::move(impl)));
}

const WhisperSettings& WhisperModel::settings() const noexcept { return impl_->settings; }
const WhisperTokenizer& WhisperModel::tokenizer() const noexcept { return impl_->tokenizer; }
std::size_t WhisperModel::weight_bytes() const noexcept { return impl_->weights.mapped_bytes(); }

std::optional<std::vector<std::int32_t>> WhisperModel::transcribe(const LogMel& features,
                                                                  const Transcription& from) const {
  const auto& settings = impl_->settings;
  if (features.frames < 2 || features.mels != settings.mels) return std::vector<std::int32_t>{};
  // The encoder hears at most its window: frames past it are left out.
  const int most = 2 * settings.audio_positions;
  std::vector<float> window;
  const float* input = features.values.data();
  int frames = features.frames;
  if (frames > most) {
    for (int m = 0; m < features.mels; ++m) {
      const auto* row = features.values.data() + static_cast<std::size_t>(m) * static_cast<std::size_t>(frames);
      window.insert(window.end(), row, row + most);
    }
    input = window.data();
    frames = most;
  }
  network::Decoding decoding;
  if (!from.previous.empty()) {
    decoding.prompt.push_back(settings.start_of_previous);
    const auto room = static_cast<std::size_t>(settings.text_positions / 2 - 1);
    const auto kept = from.previous.size() > room ? from.previous.last(room) : from.previous;
    decoding.prompt.insert(decoding.prompt.end(), kept.begin(), kept.end());
  }
  const auto start = settings.transcript_start();
  decoding.prompt.insert(decoding.prompt.end(), start.begin(), start.end());
  decoding.suppressed = settings.suppressed;
  decoding.suppressed_at_start = settings.suppressed_at_start;
  decoding.end_of_text = settings.end_of_text;
  decoding.limit = static_cast<std::size_t>(settings.max_length);
  if (from.most) decoding.limit = std::min(decoding.limit, decoding.prompt.size() + *from.most);
  decoding.draft.assign(from.draft.begin(), from.draft.end());
  decoding.abandon = from.abandon;
  return impl_->network->greedy(input, frames, decoding);
}

std::string blas_in_use() { return network::blas_in_use(); }

}  // namespace velunor::service::recognition
