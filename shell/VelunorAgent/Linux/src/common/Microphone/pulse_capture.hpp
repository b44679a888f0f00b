#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "common/Microphone/float_frames.hpp"
#include "common/Microphone/pulse_client.hpp"
#include "VelunorPlatform/Audio/record_stream.hpp"

namespace VelunorAgent::Linux {

// One record stream from one source, from the source's look-up to its end.
// Everything but the constructor runs with the client's lock held; the
// stream's callbacks see this object until stop() returns.
class PulseCapture : public std::enable_shared_from_this<PulseCapture> {
 public:
  PulseCapture(std::shared_ptr<PulseClient> client, std::string source,
               std::shared_ptr<VelunorPlatform::RecordSink> sink, int startLimitMilliseconds, int bufferMilliseconds,
               int drainLimitMilliseconds);
  ~PulseCapture();
  PulseCapture(const PulseCapture&) = delete;
  PulseCapture& operator=(const PulseCapture&) = delete;

  const std::shared_ptr<PulseClient>& client() const noexcept { return client_; }

  // Waits for the connection, looks the source up and connects the stream;
  // every outcome reaches the sink.
  void start();
  // Ends the stream and detaches the sink without telling it; a finish
  // still draining is told drained.
  void stop();
  // Hands on what the source recorded until now, as the server tells its
  // latency, then ends as stop() does and tells `drained`. A server that
  // does not answer within the drain limit ends it with what came.
  void finish(VelunorPlatform::RecordStream::Drained drained);

 private:
  static void sourceFound(pa_context* context, const pa_source_info* info, int eol, void* self);
  static void streamChanged(pa_stream* stream, void* self);
  static void readable(pa_stream* stream, std::size_t length, void* self);
  static void timedOut(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);
  static void timingKnown(pa_stream* stream, int success, void* self);
  static void drainTimedOut(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);

  void connected(PulseClient::State state);
  void openStream(const pa_sample_spec& spec);
  // Ends the stream and tells the sink, once.
  void fail(VelunorPlatform::RecordEnding ending);
  void release();
  // The end of a finish: the stream released, the sink detached, the
  // drain told.
  void drainEnded();
  void tellDrained();

  std::shared_ptr<PulseClient> client_;
  const std::string source_;
  std::shared_ptr<VelunorPlatform::RecordSink> sink_;
  const int startLimitMilliseconds_;
  const int bufferMilliseconds_;
  const int drainLimitMilliseconds_;
  VelunorPlatform::RecordFormat format_;
  pa_operation* lookup_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_time_event* limit_ = nullptr;
  bool running_ = false;
  FloatFrames frames_;
  // The bytes handed on so far, and during a finish the count at which
  // what was recorded until the finish has been handed on.
  std::uint64_t consumed_ = 0;
  std::optional<std::uint64_t> drainedAt_;
  VelunorPlatform::RecordStream::Drained drained_;
  pa_operation* timing_ = nullptr;
  pa_time_event* drainLimit_ = nullptr;
};

}  // namespace VelunorAgent::Linux
