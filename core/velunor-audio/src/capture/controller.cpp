#include "velunor/audio/capture/controller.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "velunor/audio/broken_invariant.hpp"

namespace velunor::audio::capture {

namespace {

constexpr std::size_t kEventCapacity = 2;

std::uint64_t max_samples_for(std::int64_t max_dictation_ms) {
  const std::int64_t samples = std::max<std::int64_t>(0, max_dictation_ms / 1000 * 16000);
  if (samples == 0) broken_invariant("a dictation that holds nothing");
  return static_cast<std::uint64_t>(samples);
}

Duration duration_limit_for(std::int64_t max_dictation_ms) {
  return Duration::from_millis(static_cast<std::uint64_t>(std::max<std::int64_t>(max_dictation_ms, 0)));
}

bool format_in_range(const pcm::PcmBuffer& buffer) {
  const auto& format = buffer.format();
  return format.channels() >= 1 && format.channels() <= pcm::PcmFormat::kMaxChannels &&
         format.sample_rate() >= pcm::PcmFormat::kMinRate && format.sample_rate() <= pcm::PcmFormat::kMaxRate &&
         buffer.samples().size() == static_cast<std::size_t>(buffer.frames()) * format.channels();
}

}  // namespace

void CaptureDrain::signal() const {
  if (sink_) sink_->signal();
}

// ---- CaptureEvents ----

CaptureEvents::CaptureEvents(CaptureEvents&& other) noexcept
    : receiver_(std::move(other.receiver_)), sink_(std::move(other.sink_)) {
  other.moved_ = true;
}

CaptureEvents::~CaptureEvents() {
  if (moved_) return;
  if (auto sink = sink_.lock()) sink->events_dropped();
}

// ---- CaptureSink ----

struct CaptureSink::Ending {
  std::variant<AudioCaptureEvent::Finished, AudioCaptureEvent::Cancelled, AudioCaptureEvent::Failed> value;
};

CaptureSink::CaptureSink(Setup setup, async::mpsc::Sender<AudioCaptureEvent> events,
                         std::shared_ptr<level::LevelSender> level_sender)
    : setup_(std::move(setup)),
      max_samples_(max_samples_for(setup_.max_dictation_ms.value_or(setup_.configuration.limits.max_dictation_ms()))),
      pipeline_(std::in_place, max_samples_),
      cap_(duration_limit_for(setup_.max_dictation_ms.value_or(setup_.configuration.limits.max_dictation_ms()))),
      events_(std::move(events)),
      meter_(level_sender ? std::make_shared<level::MeterSink>(std::move(level_sender)) : nullptr) {}

bool CaptureSink::first_buffer_seen() const {
  const std::lock_guard lock(mutex_);
  return first_buffer_seen_;
}

bool CaptureSink::ended() const {
  const std::lock_guard lock(mutex_);
  return ended_;
}

void CaptureSink::captured(const pcm::PcmBuffer& buffer, std::optional<Duration> first_frame_time) {
  const Duration now = setup_.clock->now();
  AfterUnlock after;
  {
    const std::lock_guard lock(mutex_);
    if (ended_ || !pipeline_) return;
    const std::uint32_t frames = buffer.frames();
    const std::uint32_t rate = buffer.format().sample_rate();
    if (!format_in_range(buffer)) {
      after = end_locked({AudioCaptureEvent::Failed{{AudioCaptureFailure::UnsupportedFormat{}}}});
    } else {
      bool stop = false;
      if (!first_buffer_seen_) {
        first_buffer_seen_ = true;
        const Duration latency = now.saturating_minus(setup_.started_at);
        CaptureStartReport report{
            .latency = latency,
            .within_budget = latency <= setup_.configuration.start_budget,
            .first_sample_offset =
                first_frame_time ? std::optional(first_frame_time->saturating_minus(setup_.started_at)) : std::nullopt,
            .prepared = setup_.prepared,
            .buffer_frames = frames,
            .native_rate_hz = rate,
            .native_channels = buffer.format().channels(),
        };
        // Offered without waiting: the audio thread never waits for the uplink.
        using Offer = async::TrySendError<AudioCaptureEvent>;
        auto offered = events_->try_send(AudioCaptureEvent{AudioCaptureEvent::Started{report}});
        if (!offered) {
          stop = true;
          after = offered.error().kind == Offer::Kind::Closed
                      ? end_locked({AudioCaptureEvent::Cancelled{}})
                      : end_locked({AudioCaptureEvent::Failed{{AudioCaptureFailure::Overflow{}}}});
        }
      }
      if (!stop) {
        if (first_frame_time) continuity_.observe(*first_frame_time, frames, rate);
        const std::uint64_t taken_before = pipeline_->taken();
        auto consumed = pipeline_->consume(buffer);
        if (!consumed) {
          after = end_locked({AudioCaptureEvent::Failed{consumed.error()}});
        } else {
          std::vector<framing::AudioChunk> chunks = std::move(*consumed);
          std::optional<float> level;
          if (meter_ && frames != 0 && rate != 0) {
            level = ballistics_.meter(pcm::loudest_rms(buffer), frames, static_cast<double>(rate));
          }
          const bool limit =
              cap_.reached(first_frame_time.value_or(now), frames, rate) || pipeline_->taken() >= max_samples_;
          if (limit) {
            auto last = pipeline_->finish();
            for (auto& chunk : last) chunks.push_back(std::move(chunk));
          }
          const std::uint64_t bytes = 2 * (pipeline_->taken() - taken_before);
          after = admit_locked(bytes, std::move(chunks));
          if (!ended_ && limit) {
            auto finished = finished_locked(CaptureEndedBy::DurationLimit, now);
            if (!after.waiter) after.waiter = std::move(finished.waiter);
            after.release_due = finished.release_due;
          }
          if (level) after.level = std::min(*level, 1.0f);
        }
      }
    }
  }
  after_unlock(std::move(after));
}

CaptureSink::AfterUnlock CaptureSink::admit_locked(std::uint64_t bytes, std::vector<framing::AudioChunk> chunks) {
  Admission admission = setup_.queue->admit_deferred(bytes, std::move(chunks));
  AfterUnlock after;
  if (std::holds_alternative<AdmitAnswer::Closed>(admission.answer.value)) {
    after = end_locked({AudioCaptureEvent::Cancelled{}});
  } else if (!std::holds_alternative<AdmitAnswer::Admitted>(admission.answer.value)) {
    // An overflowed queue has already settled; failing it again changes nothing.
    after = end_locked({AudioCaptureEvent::Failed{{AudioCaptureFailure::Overflow{}}}});
  }
  if (admission.waiter) after.waiter = std::move(admission.waiter);
  return after;
}

void CaptureSink::running() {
  const Duration now = setup_.clock->now();
  const std::lock_guard lock(mutex_);
  if (!device_started_) device_started_ = now.saturating_minus(setup_.started_at);
}

void CaptureSink::failed(const AudioCaptureFailure& failure) {
  AfterUnlock after;
  {
    const std::lock_guard lock(mutex_);
    if (ended_) return;
    after = end_locked({AudioCaptureEvent::Failed{failure}});
  }
  after_unlock(std::move(after));
}

void CaptureSink::request_finish() {
  const Duration now = setup_.clock->now();
  const std::lock_guard lock(mutex_);
  if (!ended_ && !finish_requested_at_) finish_requested_at_ = now;
}

void CaptureSink::signal() {
  AfterUnlock after;
  {
    const std::lock_guard lock(mutex_);
    if (ended_ || !pipeline_) return;
    const std::uint64_t taken_before = pipeline_->taken();
    auto chunks = pipeline_->finish();
    const std::uint64_t bytes = 2 * (pipeline_->taken() - taken_before);
    const Duration now = setup_.clock->now();
    after = admit_locked(bytes, std::move(chunks));
    if (!ended_) {
      auto finished = finished_locked(CaptureEndedBy::Release, now);
      if (!after.waiter) after.waiter = std::move(finished.waiter);
      after.release_due = finished.release_due;
    }
  }
  after_unlock(std::move(after));
}

CaptureSink::AfterUnlock CaptureSink::finished_locked(CaptureEndedBy ended_by, Duration now) {
  CaptureSummary summary{
      .input_frames = pipeline_->input_frames(),
      .output_samples = pipeline_->taken(),
      .blocks = pipeline_->blocks(),
      .chunks = pipeline_->chunks(),
      .timestamp_gaps = continuity_.gaps(),
      .device_started = device_started_,
      .finish_latency =
          finish_requested_at_ ? std::optional(now.saturating_minus(*finish_requested_at_)) : std::nullopt,
      .ended_by = ended_by,
  };
  auto waiter = setup_.queue->finish_deferred(ended_by);
  AfterUnlock after = end_locked({AudioCaptureEvent::Finished{summary}});
  if (waiter) after.waiter = std::move(waiter);
  return after;
}

void CaptureSink::stop_locked() {
  ended_ = true;
  pipeline_.reset();
  if (meter_) meter_->close();
}

CaptureSink::AfterUnlock CaptureSink::end_locked(const Ending& ending) {
  stop_locked();
  AfterUnlock after;
  AudioCaptureEvent event = std::visit([](const auto& e) { return AudioCaptureEvent{e}; }, ending.value);
  if (std::holds_alternative<AudioCaptureEvent::Cancelled>(ending.value)) {
    after.waiter = setup_.queue->discard_deferred();
  } else if (const auto* failed = std::get_if<AudioCaptureEvent::Failed>(&ending.value)) {
    after.waiter = setup_.queue->fail_deferred(failed->failure);
  }
  if (events_) {
    // A full queue loses only this event: the unsent-audio queue's state
    // still tells the uplink how the capture ended.
    (void)events_->try_send(std::move(event));
    events_.reset();
  }
  after.release_due = true;
  return after;
}

void CaptureSink::close(const AudioCaptureFailure& failure) {
  std::optional<QueueWaiter> waiter;
  {
    const std::lock_guard lock(mutex_);
    stop_locked();
    waiter = setup_.queue->fail_deferred(failure);
    events_.reset();
  }
  wake(waiter);
}

void CaptureSink::cancel() {
  std::optional<QueueWaiter> waiter;
  {
    const std::lock_guard lock(mutex_);
    if (ended_) return;
    waiter = end_locked({AudioCaptureEvent::Cancelled{}}).waiter;
  }
  wake(waiter);
}

void CaptureSink::events_dropped() {
  AfterUnlock after;
  {
    const std::lock_guard lock(mutex_);
    if (ended_) return;
    stop_locked();
    after.waiter = setup_.queue->discard_deferred();
    after.release_due = true;
  }
  after_unlock(std::move(after));
}

void CaptureSink::after_unlock(AfterUnlock after) {
  wake(after.waiter);
  if (after.level && meter_) meter_->level(*after.level);
  if (after.release_due) {
    // Never the controller lock from here: the release runs later on the
    // blocking pool and only finds the controller if it still exists.
    setup_.runtime.spawn_blocking([controller = setup_.controller, run = setup_.run] {
      if (auto shared = controller.lock()) shared->release(run);
    });
  }
}

// ---- CaptureController ----

std::shared_ptr<CaptureController> CaptureController::create(async::RuntimeHandle runtime,
                                                             CaptureConfiguration configuration, Ports ports,
                                                             std::optional<std::int64_t> max_dictation_ms) {
  return std::make_shared<CaptureController>(std::move(runtime), configuration, std::move(ports), max_dictation_ms);
}

CaptureController::CaptureController(async::RuntimeHandle runtime, CaptureConfiguration configuration, Ports ports,
                                     std::optional<std::int64_t> max_dictation_ms)
    : runtime_(std::move(runtime)),
      configuration_(configuration),
      ports_(std::move(ports)),
      max_dictation_ms_(max_dictation_ms) {}

std::optional<bool> CaptureController::accepted_frames_for(const std::shared_ptr<UnsentAudioQueue>& queue) {
  const std::lock_guard lock(mutex_);
  if (!current_ || current_->queue() != queue) return std::nullopt;
  return current_->first_buffer_seen();
}

std::expected<void, AudioCaptureFailure> CaptureController::prepare(const microphone::MicrophoneInputId& input) {
  const std::lock_guard lock(mutex_);
  if (current_) return {};
  const auto status = ports_.permission->status();
  if (status != microphone::MicrophoneAuthorization::Authorized) {
    return std::unexpected(
        AudioCaptureFailure{AudioCaptureFailure::Input{{microphone::MicrophoneInputFailure::NotAuthorized{status}}}});
  }
  return ports_.microphone->prepare(input);
}

void CaptureController::unprepare() {
  const std::lock_guard lock(mutex_);
  if (!current_) ports_.microphone->close(std::nullopt);
}

std::expected<CaptureEvents, AudioCaptureFailure> CaptureController::start(
    const microphone::MicrophoneInputId& input, std::shared_ptr<UnsentAudioQueue> queue,
    std::shared_ptr<level::LevelSender> level_sender) {
  const Duration started_at = ports_.clock->now();
  const std::lock_guard lock(mutex_);
  if (current_) cancel_locked();
  const auto status = ports_.permission->status();
  if (status != microphone::MicrophoneAuthorization::Authorized) {
    ports_.microphone->close(std::nullopt);
    return std::unexpected(
        AudioCaptureFailure{AudioCaptureFailure::Input{{microphone::MicrophoneInputFailure::NotAuthorized{status}}}});
  }
  const bool prepared = ports_.microphone->is_prepared(input);
  auto [sender, receiver] = async::mpsc::channel<AudioCaptureEvent>(kEventCapacity);
  const std::uint64_t run = ++runs_;
  auto sink = std::make_shared<CaptureSink>(
      CaptureSink::Setup{
          .runtime = runtime_,
          .controller = weak_from_this(),
          .started_at = started_at,
          .configuration = configuration_,
          .queue = std::move(queue),
          .clock = ports_.clock,
          .run = run,
          .prepared = prepared,
          .max_dictation_ms = max_dictation_ms_,
      },
      std::move(sender), std::move(level_sender));
  current_ = sink;
  auto opened = ports_.microphone->open(input, sink);
  if (!opened) {
    sink->close(opened.error());
    current_.reset();
    return std::unexpected(opened.error());
  }
  return CaptureEvents(std::move(receiver), sink);
}

void CaptureController::finish() {
  const std::lock_guard lock(mutex_);
  if (!current_) return;
  std::shared_ptr<CaptureSink> sink = std::move(current_);
  current_.reset();
  sink->request_finish();
  ports_.microphone->close(CaptureDrain(std::move(sink)));
}

void CaptureController::cancel_locked() {
  if (!current_) return;
  std::shared_ptr<CaptureSink> sink = std::move(current_);
  current_.reset();
  sink->cancel();
  ports_.microphone->close(std::nullopt);
}

void CaptureController::cancel() {
  const std::lock_guard lock(mutex_);
  cancel_locked();
}

void CaptureController::cancel_for(const std::shared_ptr<UnsentAudioQueue>& queue) {
  const std::lock_guard lock(mutex_);
  if (current_ && current_->queue() == queue) cancel_locked();
}

void CaptureController::release(std::uint64_t run) {
  const std::lock_guard lock(mutex_);
  if (!current_ || current_->run() != run) return;
  current_.reset();
  ports_.microphone->close(std::nullopt);
}

std::string CaptureController::debug_form() const {
  const std::lock_guard lock(mutex_);
  return fmt::format("CaptureController {{ running: {}, runs: {}, configuration: {} }}", current_ != nullptr, runs_,
                     capture::debug_form(configuration_));
}

}  // namespace velunor::audio::capture
