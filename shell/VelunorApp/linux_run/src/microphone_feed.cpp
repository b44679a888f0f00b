#include "VelunorApp/LinuxRun/microphone_feed.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <chrono>

#include "velunor/audio/testing/wav_file.hpp"

namespace VelunorApp::LinuxRun {

MicrophoneFeed::MicrophoneFeed(std::filesystem::path pipe, unsigned rate, std::vector<std::int16_t> speech)
    : pipe_(std::move(pipe)), rate_(rate), speech_(std::move(speech)), writer_([this] { run(); }) {}

MicrophoneFeed::~MicrophoneFeed() { stop(); }

void MicrophoneFeed::stop() {
  stopping_ = true;
  if (writer_.joinable()) writer_.join();
}

std::chrono::milliseconds MicrophoneFeed::speechLength() const {
  return std::chrono::milliseconds(speech_.size() * 1000 / rate_);
}

void MicrophoneFeed::run() {
  // Never blocked for good: a sound server that stops reading leaves the
  // writer free to see that it is told to stop.
  const int pipe = ::open(pipe_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (pipe < 0) {
    failed_ = true;
    return;
  }
  const std::size_t chunk = rate_ * chunkMilliseconds / 1000;
  std::vector<std::int16_t> buffer(chunk);
  std::size_t at = 0;
  std::size_t lastQueued = 0;
  bool lastChunk = false;
  // A microphone delivers in real time: each chunk is written when a real
  // one would have been recorded, never all at once.
  auto next = std::chrono::steady_clock::now();
  while (!stopping_) {
    std::fill(buffer.begin(), buffer.end(), std::int16_t{0});
    if (speaking_ && at < speech_.size()) {
      const std::size_t count = std::min(chunk, speech_.size() - at);
      std::copy_n(speech_.begin() + static_cast<std::ptrdiff_t>(at), count, buffer.begin());
      at += count;
      lastChunk = at >= speech_.size();
    }
    // Less left in the pipe than was put in it: the sound server reads it.
    // Nothing left once the speech is in: the server has all of it.
    std::size_t queuedNow = lastQueued;
    if (int queued = 0; ::ioctl(pipe, FIONREAD, &queued) == 0) {
      queuedNow = static_cast<std::size_t>(queued);
      if (queuedNow < lastQueued) read_ = true;
      if (spoken_ && queuedNow == 0) heard_ = true;
    }
    const auto* bytes = reinterpret_cast<const char*>(buffer.data());
    std::size_t left = buffer.size() * sizeof(std::int16_t);
    while (left > 0 && !stopping_) {
      const auto wrote = ::write(pipe, bytes, left);
      // The sound server reads only while something records: sound that
      // nobody hears is gone, as a real microphone's is.
      if (wrote < 0 && errno == EAGAIN) break;
      if (wrote <= 0) {
        failed_ = true;
        ::close(pipe);
        return;
      }
      bytes += wrote;
      left -= static_cast<std::size_t>(wrote);
    }
    lastQueued = queuedNow + (buffer.size() * sizeof(std::int16_t) - left);
    if (lastChunk) spoken_ = true;
    lastChunk = false;
    next += std::chrono::milliseconds(chunkMilliseconds);
    std::this_thread::sleep_until(next);
  }
  ::close(pipe);
}

std::vector<std::int16_t> speechAt(const std::filesystem::path& wav, unsigned rate) {
  const auto read = velunor::audio::testing::read_wav(wav.string());
  if (!read || read->channels == 0 || read->rate == 0) return {};
  std::vector<float> mono;
  for (std::size_t at = 0; at + read->channels <= read->interleaved.size(); at += read->channels) {
    float sum = 0;
    for (std::uint32_t channel = 0; channel < read->channels; ++channel) sum += read->interleaved[at + channel];
    mono.push_back(sum / static_cast<float>(read->channels));
  }
  std::vector<std::int16_t> out(mono.size() * rate / read->rate);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double position = static_cast<double>(i) * read->rate / rate;
    const auto left = static_cast<std::size_t>(position);
    const std::size_t right = std::min(left + 1, mono.size() - 1);
    const double fraction = position - static_cast<double>(left);
    const double value = mono[left] * (1 - fraction) + mono[right] * fraction;
    out[i] = static_cast<std::int16_t>(std::clamp(value, -1.0, 1.0) * 32767);
  }
  return out;
}

}  // namespace VelunorApp::LinuxRun
