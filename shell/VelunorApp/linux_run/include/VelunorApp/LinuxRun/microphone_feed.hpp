#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

namespace VelunorApp::LinuxRun {

// The session's virtual microphone as a person's: the sound server reads
// whatever is written into its pipe, so a thread writes silence into it in
// real time, 10 ms at a time, and the speech in place of the silence once
// told to speak. Mono 16-bit samples at the pipe's rate.
class MicrophoneFeed {
 public:
  static constexpr int chunkMilliseconds = 10;

  MicrophoneFeed(std::filesystem::path pipe, unsigned rate, std::vector<std::int16_t> speech);
  ~MicrophoneFeed();
  MicrophoneFeed(const MicrophoneFeed&) = delete;
  MicrophoneFeed& operator=(const MicrophoneFeed&) = delete;

  // The speech starts with the next chunk.
  void speak() { speaking_ = true; }
  // Something records from the microphone: the sound server has taken
  // what was written into the pipe.
  bool beingRead() const { return read_; }
  // The whole speech has been written.
  bool spoken() const { return spoken_; }
  // The sound server has read the whole speech out of the pipe.
  bool heard() const { return heard_; }
  bool failed() const { return failed_; }
  // Ends the writing and lets go of the pipe, as a microphone unplugged
  // sends nothing more; the destructor does it too.
  void stop();
  std::chrono::milliseconds speechLength() const;

 private:
  void run();

  std::filesystem::path pipe_;
  unsigned rate_;
  std::vector<std::int16_t> speech_;
  std::atomic<bool> speaking_{false};
  std::atomic<bool> spoken_{false};
  std::atomic<bool> read_{false};
  std::atomic<bool> heard_{false};
  std::atomic<bool> failed_{false};
  std::atomic<bool> stopping_{false};
  std::thread writer_;
};

// A 16-bit PCM WAV file as mono samples at the rate; empty when unreadable.
std::vector<std::int16_t> speechAt(const std::filesystem::path& wav, unsigned rate);

}  // namespace VelunorApp::LinuxRun
