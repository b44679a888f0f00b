// The capture's reports keep the capture clock's own duration (seconds and
// nanoseconds), which is the boundary's duration layout as it stands.

#include <optional>

#include "velunor/ffi/generated/audio_values_converters.hpp"

namespace velunor::ffi {
namespace {

void put_duration(const audio::Duration& value, ByteWriter& out) {
  out.put_u64(value.seconds);
  out.put_u32(value.nanoseconds);
}

void put_optional_duration(const std::optional<audio::Duration>& value, ByteWriter& out) {
  out.put_tag(value.has_value());
  if (value) put_duration(*value, out);
}

}  // namespace

void Converter<audio::capture::CaptureStartReport>::write(const audio::capture::CaptureStartReport& value,
                                                          ByteWriter& out) {
  put_duration(value.latency, out);
  out.put_bool(value.within_budget);
  put_optional_duration(value.first_sample_offset, out);
  out.put_bool(value.prepared);
  out.put_u32(value.buffer_frames);
  out.put_u32(value.native_rate_hz);
  out.put_u32(value.native_channels);
}

void Converter<audio::capture::CaptureSummary>::write(const audio::capture::CaptureSummary& value, ByteWriter& out) {
  out.put_u64(value.input_frames);
  out.put_u64(value.output_samples);
  out.put_u64(value.blocks);
  out.put_u64(value.chunks);
  out.put_u64(value.timestamp_gaps);
  put_optional_duration(value.device_started, out);
  put_optional_duration(value.finish_latency, out);
  Converter<audio::capture::CaptureEndedBy>::write(value.ended_by, out);
}

}  // namespace velunor::ffi
