#pragma once

#include <memory>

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
               std::shared_ptr<VelunorPlatform::RecordSink> sink, int startLimitMilliseconds, int bufferMilliseconds);
  ~PulseCapture();
  PulseCapture(const PulseCapture&) = delete;
  PulseCapture& operator=(const PulseCapture&) = delete;

  const std::shared_ptr<PulseClient>& client() const noexcept { return client_; }

  // Waits for the connection, looks the source up and connects the stream;
  // every outcome reaches the sink.
  void start();
  // Ends the stream and detaches the sink without telling it.
  void stop();

 private:
  static void sourceFound(pa_context* context, const pa_source_info* info, int eol, void* self);
  static void streamChanged(pa_stream* stream, void* self);
  static void readable(pa_stream* stream, std::size_t length, void* self);
  static void timedOut(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);

  void connected(PulseClient::State state);
  void openStream(const pa_sample_spec& spec);
  // Ends the stream and tells the sink, once.
  void fail(VelunorPlatform::RecordEnding ending);
  void release();

  std::shared_ptr<PulseClient> client_;
  const std::string source_;
  std::shared_ptr<VelunorPlatform::RecordSink> sink_;
  const int startLimitMilliseconds_;
  const int bufferMilliseconds_;
  VelunorPlatform::RecordFormat format_;
  pa_operation* lookup_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_time_event* limit_ = nullptr;
  bool running_ = false;
  FloatFrames frames_;
};

}  // namespace VelunorAgent::Linux
