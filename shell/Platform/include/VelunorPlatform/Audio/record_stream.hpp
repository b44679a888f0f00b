#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace VelunorPlatform {

// A source's samples as a record stream hands them over: interleaved 32-bit
// floats at the source's own rate and channel count.
struct RecordFormat {
  std::int64_t rate = 0;
  std::int64_t channels = 0;
  friend bool operator==(const RecordFormat&, const RecordFormat&) = default;
};

// Why a record stream ended although nobody stopped it.
enum class RecordEnd : std::uint8_t {
  // The source is not there, went away, or the server ended the stream.
  sourceGone,
  // The server refused this process.
  refused,
  // No server answered in time, or another program holds the source.
  unavailable,
  // The source's format is not one the stream can take, or it changed.
  unsupportedFormat,
  // The server failed the stream; the ending's code is its error.
  failed,
};

struct RecordEnding {
  RecordEnd reason = RecordEnd::failed;
  std::int64_t code = 0;
  friend bool operator==(const RecordEnding&, const RecordEnding&) = default;
};

// One stretch of recorded frames, its samples borrowed for the call.
struct RecordedFrames {
  // The frames the server says it handed over: a whole stretch holds
  // frames × channels samples.
  std::int64_t frames = 0;
  std::span<const float> samples;
  // When the first frame was heard, on the host clock, when the server
  // says.
  std::optional<std::chrono::nanoseconds> presented;
};

// What a record stream tells, on the server's threads, one call at a time:
// started once with the format, then frames, or an ending; nothing after
// the ending, and nothing once the stream's stop returned.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  virtual void started(const RecordFormat& format) = 0;
  virtual void frames(const RecordedFrames& frames) = 0;
  virtual void ended(const RecordEnding& ending) = 0;
};

// A stream recording one source, until it is stopped or ends.
class RecordStream {
 public:
  // Told once a finished stream has handed on what it recorded.
  using Drained = std::move_only_function<void()>;

  virtual ~RecordStream() = default;
  // Ends the stream; no call reaches its sink once this returns. Never from
  // inside a call of the sink. A finish still draining is drained at once.
  virtual void stop() = 0;
  // Ends the stream once what the source recorded until now has reached
  // the sink: a server that hands its frames over late (a busy machine, a
  // large buffer) still holds the end of what was said. `drained` is told
  // once, after the last call of the sink, on the server's thread or from
  // stop(); a stream that hands nothing over late is drained at once.
  virtual void finish(Drained drained) {
    stop();
    drained();
  }
};

// Where record streams come from.
class SoundRecorder {
 public:
  virtual ~SoundRecorder() = default;
  // Starts recording the source with that name; what the stream does
  // reaches the sink. The ending comes back at once when it is known
  // without waiting for the server.
  virtual std::expected<std::unique_ptr<RecordStream>, RecordEnding> record(const std::string& source,
                                                                            std::shared_ptr<RecordSink> sink) = 0;
  // The time base of presentation times, now. Any thread.
  virtual std::chrono::nanoseconds now() const = 0;
};

}  // namespace VelunorPlatform
