#include "common/Microphone/pulse_capture.hpp"

namespace VelunorAgent::Linux {

using VelunorPlatform::RecordEnd;

namespace {

// What a refused or dropped connection means for a stream.
RecordEnd connectionEnd(PulseClient::State state) {
  return state == PulseClient::State::refused ? RecordEnd::refused : RecordEnd::unavailable;
}

}  // namespace

PulseCapture::PulseCapture(std::shared_ptr<PulseClient> client, std::string source,
                           std::shared_ptr<VelunorPlatform::RecordSink> sink, int startLimitMilliseconds,
                           int bufferMilliseconds, int drainLimitMilliseconds)
    : client_(std::move(client)),
      source_(std::move(source)),
      sink_(std::move(sink)),
      startLimitMilliseconds_(startLimitMilliseconds),
      bufferMilliseconds_(bufferMilliseconds),
      drainLimitMilliseconds_(drainLimitMilliseconds) {}

PulseCapture::~PulseCapture() {
  PulseClient::Lock lock(*client_);
  release();
  tellDrained();
}

void PulseCapture::start() {
  if (client_->context() != nullptr) {
    limit_ = pa_context_rttime_new(
        client_->context(), pa_rtclock_now() + static_cast<pa_usec_t>(startLimitMilliseconds_) * PA_USEC_PER_MSEC,
        timedOut, this);
  }
  std::weak_ptr<PulseCapture> weak = weak_from_this();
  client_->whenSettled([weak](PulseClient::State state) {
    if (auto self = weak.lock()) self->connected(state);
  });
}

void PulseCapture::stop() {
  release();
  sink_ = nullptr;
  tellDrained();
}

void PulseCapture::finish(VelunorPlatform::RecordStream::Drained drained) {
  drained_ = std::move(drained);
  if (!running_ || stream_ == nullptr || !sink_) return drainEnded();
  // The server's answer tells what it took from the source and has not
  // seen read yet: what waits in its buffer, on the way and in this
  // client's. It comes after every stretch sent before it, and the rest
  // follows at once.
  timing_ = pa_stream_update_timing_info(stream_, timingKnown, this);
  if (timing_ == nullptr) return drainEnded();
  drainLimit_ = pa_context_rttime_new(
      client_->context(), pa_rtclock_now() + static_cast<pa_usec_t>(drainLimitMilliseconds_) * PA_USEC_PER_MSEC,
      drainTimedOut, this);
}

void PulseCapture::timingKnown(pa_stream* stream, int success, void* self) {
  auto& capture = *static_cast<PulseCapture*>(self);
  if (capture.timing_ != nullptr) {
    pa_operation_unref(capture.timing_);
    capture.timing_ = nullptr;
  }
  if (capture.stream_ != stream) return;
  // What the source itself still holds (a device's own buffer, tens of
  // milliseconds at most) is not waited for: a source that goes quiet would
  // hold the finish until its limit.
  std::uint64_t unread = 0;
  const pa_timing_info* timing = success != 0 ? pa_stream_get_timing_info(stream) : nullptr;
  if (timing != nullptr && timing->read_index_corrupt == 0 && timing->write_index_corrupt == 0 &&
      timing->write_index > timing->read_index)
    unread = static_cast<std::uint64_t>(timing->write_index - timing->read_index);
  capture.drainedAt_ = capture.consumed_ + unread;
  // What this client already holds is handed on now.
  readable(stream, 0, self);
  if (capture.stream_ == stream && capture.consumed_ >= *capture.drainedAt_) capture.drainEnded();
}

void PulseCapture::drainTimedOut(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self) {
  auto& capture = *static_cast<PulseCapture*>(self);
  api->time_free(event);
  capture.drainLimit_ = nullptr;
  capture.drainEnded();
}

void PulseCapture::drainEnded() {
  release();
  sink_ = nullptr;
  tellDrained();
}

void PulseCapture::tellDrained() {
  if (auto drained = std::move(drained_)) {
    drained_ = nullptr;
    drained();
  }
}

void PulseCapture::connected(PulseClient::State state) {
  if (!sink_) return;
  if (state != PulseClient::State::ready) return fail({connectionEnd(state)});
  lookup_ = pa_context_get_source_info_by_name(client_->context(), source_.c_str(), sourceFound, this);
  if (lookup_ == nullptr) fail({RecordEnd::unavailable});
}

void PulseCapture::sourceFound(pa_context*, const pa_source_info* info, int eol, void* self) {
  auto& capture = *static_cast<PulseCapture*>(self);
  if (info != nullptr) {
    if (capture.stream_ != nullptr || !capture.sink_) return;
    // The source's own rate and channels: whether the capture takes them
    // is its judgement, once the stream says they are what it records.
    pa_sample_spec spec = info->sample_spec;
    capture.format_ = {spec.rate, spec.channels};
    spec.format = PA_SAMPLE_FLOAT32NE;
    capture.openStream(spec);
    return;
  }
  if (capture.lookup_ != nullptr) {
    pa_operation_unref(capture.lookup_);
    capture.lookup_ = nullptr;
  }
  // The end of an answer without the source: it is not there (any more).
  if (eol < 0 || capture.stream_ == nullptr) capture.fail({RecordEnd::sourceGone});
}

void PulseCapture::openStream(const pa_sample_spec& spec) {
  stream_ = pa_stream_new(client_->context(), "Velunor microphone", &spec, nullptr);
  if (stream_ == nullptr) return fail({RecordEnd::unsupportedFormat});
  frames_.reset(static_cast<std::size_t>(format_.channels),
                static_cast<std::size_t>(format_.rate * bufferMilliseconds_ / 1000));
  pa_stream_set_state_callback(stream_, streamChanged, this);
  pa_stream_set_read_callback(stream_, readable, this);
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.fragsize = static_cast<std::uint32_t>(
      pa_usec_to_bytes(static_cast<pa_usec_t>(bufferMilliseconds_) * PA_USEC_PER_MSEC, &spec));
  attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<std::uint32_t>(-1);
  // Never moved to another source: the chosen one going away ends the
  // capture rather than recording something else.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
  if (pa_stream_connect_record(stream_, source_.c_str(), &attributes, flags) < 0) {
    fail({RecordEnd::failed, pa_context_errno(client_->context())});
  }
}

void PulseCapture::streamChanged(pa_stream* stream, void* self) {
  auto& capture = *static_cast<PulseCapture*>(self);
  switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
      if (capture.running_ || !capture.sink_) return;
      capture.running_ = true;
      if (capture.limit_ != nullptr) {
        capture.client_->api()->time_free(capture.limit_);
        capture.limit_ = nullptr;
      }
      capture.sink_->started(capture.format_);
      break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED: {
      // A source removed, a server stopped, or one that refused the stream.
      const int error = pa_context_errno(capture.client_->context());
      if (!capture.running_ && error == PA_ERR_ACCESS) return capture.fail({RecordEnd::refused});
      if (!capture.running_ && error == PA_ERR_NOTSUPPORTED) return capture.fail({RecordEnd::unsupportedFormat});
      capture.fail({RecordEnd::sourceGone});
      break;
    }
    default:
      break;
  }
}

void PulseCapture::readable(pa_stream* stream, std::size_t, void* self) {
  auto& capture = *static_cast<PulseCapture*>(self);
  const void* data = nullptr;
  std::size_t length = 0;
  while (capture.stream_ == stream && pa_stream_readable_size(stream) > 0) {
    if (pa_stream_peek(stream, &data, &length) < 0) return capture.fail({RecordEnd::sourceGone});
    if (length == 0) return;
    // A hole (data dropped by the server) carries no samples to hand on.
    if (data != nullptr && capture.sink_) {
      capture.frames_.append(std::span(static_cast<const std::byte*>(data), length),
                             [&](const VelunorPlatform::RecordedFrames& stretch) { capture.sink_->frames(stretch); });
    }
    if (capture.stream_ != stream) return;
    pa_stream_drop(stream);
    capture.consumed_ += length;
    if (capture.drainedAt_ && capture.consumed_ >= *capture.drainedAt_) return capture.drainEnded();
  }
}

void PulseCapture::timedOut(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self) {
  auto& capture = *static_cast<PulseCapture*>(self);
  api->time_free(event);
  capture.limit_ = nullptr;
  if (!capture.running_) capture.fail({RecordEnd::unavailable});
}

void PulseCapture::fail(VelunorPlatform::RecordEnding ending) {
  release();
  if (auto sink = std::move(sink_)) sink->ended(ending);
  tellDrained();
}

void PulseCapture::release() {
  if (limit_ != nullptr) {
    client_->api()->time_free(limit_);
  }
  limit_ = nullptr;
  if (drainLimit_ != nullptr) client_->api()->time_free(drainLimit_);
  drainLimit_ = nullptr;
  if (timing_ != nullptr) {
    pa_operation_cancel(timing_);
    pa_operation_unref(timing_);
    timing_ = nullptr;
  }
  if (lookup_ != nullptr) {
    pa_operation_cancel(lookup_);
    pa_operation_unref(lookup_);
    lookup_ = nullptr;
  }
  if (stream_ != nullptr) {
    auto* stream = stream_;
    stream_ = nullptr;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    if (pa_stream_get_state(stream) == PA_STREAM_READY || pa_stream_get_state(stream) == PA_STREAM_CREATING)
      pa_stream_disconnect(stream);
    pa_stream_unref(stream);
  }
  running_ = false;
}

}  // namespace VelunorAgent::Linux
