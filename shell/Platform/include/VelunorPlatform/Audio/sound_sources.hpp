#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Audio/record_stream.hpp"

namespace VelunorPlatform {

// A source the sound server records from, as the server describes it.
struct SoundSource {
  // The server's own name for the source, the same while it is there.
  std::string name;
  // What a person reads for it.
  std::string description;
  // Part of the computer rather than plugged in.
  bool builtIn = false;
  friend bool operator==(const SoundSource&, const SoundSource&) = default;
};

// What the sound server lets this process do: record, once its connection
// is made; not yet known while the connection is being made; nothing when
// the server refused this process, or there is no server to record from.
enum class RecordingAccess : std::uint8_t { pending, allowed, refused, noServer };

// The sound server's sources as the microphone lists them: what the server
// last said of them and of its default source, and a signal when sources
// come and go or the default changes; and their record streams.
class SoundSources : public SoundRecorder {
 public:
  using Watch = std::uint64_t;
  ~SoundSources() override = default;

  // Main thread.
  virtual std::vector<SoundSource> sources() = 0;
  virtual std::optional<std::string> defaultSource() = 0;
  // `changed` runs on the main queue after each change until unwatched.
  virtual Watch watch(std::function<void()> changed) = 0;
  virtual void unwatch(Watch watch) = 0;

  // Any thread. `then` runs, on a thread of the platform's, once the
  // access is no longer pending, a server that was not there looked for
  // again (at once when it is neither).
  virtual RecordingAccess access() const = 0;
  virtual void whenAccessSettled(std::move_only_function<void()> then) = 0;
};

}  // namespace VelunorPlatform
