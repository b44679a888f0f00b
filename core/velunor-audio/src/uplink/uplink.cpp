#include "velunor/audio/uplink/uplink.hpp"

#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "velunor/audio/broken_invariant.hpp"

namespace velunor::audio::uplink {

namespace {

std::string_view cancel_name(UplinkCancel reason) {
  switch (reason) {
    case UplinkCancel::User:
      return "User";
    case UplinkCancel::HoldCancelled:
      return "HoldCancelled";
    case UplinkCancel::Disconnected:
      return "Disconnected";
    case UplinkCancel::SessionEnded:
      return "SessionEnded";
    case UplinkCancel::CaptureCancelled:
      return "CaptureCancelled";
  }
  return "?";
}

AudioUplinkEnd failed(UplinkFailure failure) { return AudioUplinkEnd{AudioUplinkEnd::Failed{std::move(failure)}}; }

}  // namespace

std::string debug_form(const AudioUplinkEnd& end) {
  if (const auto* finished = std::get_if<AudioUplinkEnd::Finished>(&end.value)) {
    return "Finished(" + capture::debug_form(finished->ended_by) + ")";
  }
  if (const auto* cancelled = std::get_if<AudioUplinkEnd::Cancelled>(&end.value)) {
    return fmt::format("Cancelled({})", cancel_name(cancelled->reason));
  }
  const auto& failure = std::get<AudioUplinkEnd::Failed>(end.value).failure;
  if (const auto* unsent = std::get_if<UplinkFailure::UnsentAudio>(&failure.value)) {
    return fmt::format("Failed(UnsentAudio(streaming: {}))", unsent->streaming);
  }
  if (const auto* capture = std::get_if<UplinkFailure::Capture>(&failure.value)) {
    return "Failed(Capture(" + capture::debug_form(capture->failure) + "))";
  }
  if (std::holds_alternative<UplinkFailure::Transport>(failure.value)) return "Failed(Transport)";
  return "Failed(InternalGap)";
}

class UplinkShared : public std::enable_shared_from_this<UplinkShared> {
 public:
  UplinkShared(async::RuntimeHandle runtime, std::shared_ptr<capture::AudioCapture> capture,
               std::shared_ptr<capture::UnsentAudioQueue> queue, std::shared_ptr<AudioUplinkObserver> observer)
      : runtime(std::move(runtime)),
        capture(std::move(capture)),
        queue(std::move(queue)),
        observer(std::move(observer)) {}

  // Records the first end, stops what still runs and publishes the end;
  // every later conclusion changes nothing.
  void conclude(const AudioUplinkEnd& end, bool abort) {
    std::shared_ptr<UplinkTransport> transport;
    std::optional<async::JoinHandle<void>> pump;
    void (*told)() = nullptr;
    {
      const std::lock_guard lock(mutex);
      if (end_) return;
      end_ = end;
      transport = transport_;
      pump = std::move(pump_);
      pump_.reset();
      told = changed_;
    }
    if (!std::holds_alternative<AudioUplinkEnd::Finished>(end.value)) {
      capture->cancel_for(queue);
      auto waiter = queue->discard_deferred();
      wake(waiter);
      if (abort) {
        if (transport) transport->abort();
        if (pump) pump->abort();
      }
    }
    end_cell.send(end);
    if (told != nullptr) told();
  }

  // From a task: the conclusion calls the capture and the transport, which
  // may block, so it runs on the blocking pool.
  // The end is taken by reference and the job built as a named value: the
  // compiler in use destroys temporaries of a co_await expression twice.
  boost::asio::awaitable<void> conclude_on_blocking(const AudioUplinkEnd& end, bool abort) {
    auto job = [self = shared_from_this(), end, abort] { self->conclude(end, abort); };
    auto concluded = runtime.run_blocking(std::move(job));
    (void)co_await std::move(concluded);
  }

  AudioUplinkEnd overflow_end() {
    const auto snapshot = queue->snapshot();
    if (const auto* overflowed = std::get_if<capture::UnsentAudioState::Overflowed>(&snapshot.state.value)) {
      bool streaming = false;
      {
        const std::lock_guard lock(mutex);
        streaming = transport_ != nullptr;
      }
      return failed(UplinkFailure{UplinkFailure::UnsentAudio{overflowed->failure, streaming}});
    }
    return failed(UplinkFailure{UplinkFailure::Capture{{capture::AudioCaptureFailure::Overflow{}}}});
  }

  bool has_end() const {
    const std::lock_guard lock(mutex);
    return end_.has_value();
  }

  // The owner comes in as an argument: the task starts only after the spawn
  // returned, when the uplink that spawned it may already be gone.
  static boost::asio::awaitable<void> pump(std::shared_ptr<UplinkShared> self,
                                           std::shared_ptr<UplinkTransport> transport) {
    std::uint64_t next = 0;
    for (;;) {
      auto taken = self->queue->take();
      if (auto* chunk = std::get_if<framing::AudioChunk>(&taken)) {
        const std::uint64_t sequence = chunk->sequence;
        const std::uint64_t bytes = chunk->bytes.size();
        if (sequence != next) {
          {
            const AudioUplinkEnd concluding = failed(UplinkFailure{UplinkFailure::InternalGap{}});
            co_await self->conclude_on_blocking(concluding, true);
          }
          co_return;
        }
        auto sent = co_await transport->send(std::move(*chunk));
        if (!sent) {
          {
            const AudioUplinkEnd concluding = failed(UplinkFailure{UplinkFailure::Transport{}});
            co_await self->conclude_on_blocking(concluding, true);
          }
          co_return;
        }
        self->queue->handed_over(sequence, bytes);
        ++next;
        continue;
      }
      if (const auto* registered = std::get_if<capture::Registered>(&taken)) {
        co_await registered->woken();
        continue;
      }
      break;
    }
    co_await self->settle(*transport);
  }

  boost::asio::awaitable<void> settle(UplinkTransport& transport) {
    if (has_end()) co_return;
    const auto snapshot = queue->snapshot();
    const auto& state = snapshot.state.value;
    if (const auto* finished = std::get_if<capture::UnsentAudioState::Finished>(&state)) {
      const auto ended_by = finished->ended_by;
      auto ended = co_await transport.end_audio();
      if (!ended) {
        {
          const AudioUplinkEnd concluding = failed(UplinkFailure{UplinkFailure::Transport{}});
          co_await conclude_on_blocking(concluding, true);
        }
        co_return;
      }
      if (observer) observer->audio_ended();
      {
        const AudioUplinkEnd concluding = AudioUplinkEnd{AudioUplinkEnd::Finished{ended_by}};
        co_await conclude_on_blocking(concluding, false);
      }
    } else if (const auto* capture_failed = std::get_if<capture::UnsentAudioState::Failed>(&state)) {
      {
        const AudioUplinkEnd concluding = failed(UplinkFailure{UplinkFailure::Capture{capture_failed->failure}});
        co_await conclude_on_blocking(concluding, false);
      }
    } else if (std::holds_alternative<capture::UnsentAudioState::Discarded>(state)) {
      {
        const AudioUplinkEnd concluding = AudioUplinkEnd{AudioUplinkEnd::Cancelled{UplinkCancel::CaptureCancelled}};
        co_await conclude_on_blocking(concluding, false);
      }
    } else if (std::holds_alternative<capture::UnsentAudioState::Overflowed>(state)) {
      {
        const AudioUplinkEnd concluding = overflow_end();
        co_await conclude_on_blocking(concluding, true);
      }
    }
  }

  static boost::asio::awaitable<void> watch_events(std::weak_ptr<UplinkShared> weak, capture::CaptureEvents events) {
    for (;;) {
      auto event = co_await events.next();
      if (!event) co_return;
      auto self = weak.lock();
      if (!self) continue;
      using capture::AudioCaptureEvent;
      if (const auto* started = std::get_if<AudioCaptureEvent::Started>(&event->value)) {
        bool first = false;
        void (*told)() = nullptr;
        {
          const std::lock_guard lock(self->mutex);
          if (!self->start_report_) {
            self->start_report_ = started->report;
            first = true;
            told = self->changed_;
          }
        }
        if (first && self->observer) self->observer->started(started->report);
        if (told != nullptr) told();
      } else if (const auto* finished = std::get_if<AudioCaptureEvent::Finished>(&event->value)) {
        if (self->observer) self->observer->capture_finished(finished->summary);
      } else if (std::holds_alternative<AudioCaptureEvent::Cancelled>(event->value)) {
        {
          const AudioUplinkEnd concluding = AudioUplinkEnd{AudioUplinkEnd::Cancelled{UplinkCancel::CaptureCancelled}};
          co_await self->conclude_on_blocking(concluding, false);
        }
      } else {
        const auto& failure = std::get<AudioCaptureEvent::Failed>(event->value).failure;
        if (std::holds_alternative<capture::AudioCaptureFailure::Overflow>(failure.value)) {
          {
            const AudioUplinkEnd concluding = self->overflow_end();
            co_await self->conclude_on_blocking(concluding, true);
          }
        } else {
          {
            const AudioUplinkEnd concluding = failed(UplinkFailure{UplinkFailure::Capture{failure}});
            co_await self->conclude_on_blocking(concluding, false);
          }
        }
      }
    }
  }

  const async::RuntimeHandle runtime;
  const std::shared_ptr<capture::AudioCapture> capture;
  const std::shared_ptr<capture::UnsentAudioQueue> queue;
  const std::shared_ptr<AudioUplinkObserver> observer;
  async::watch::Sender<std::optional<AudioUplinkEnd>> end_cell{std::nullopt};

  mutable std::mutex mutex;
  std::optional<AudioUplinkEnd> end_;
  std::optional<capture::CaptureStartReport> start_report_;
  void (*changed_)() = nullptr;
  std::shared_ptr<UplinkTransport> transport_;
  std::optional<async::JoinHandle<void>> pump_;
  std::uint64_t opens_ = 0;
  bool started_ = false;
  bool finish_requested_ = false;
};

AudioUplink AudioUplink::create(std::shared_ptr<capture::AudioCapture> capture, capture::ProtocolLimits limits,
                                async::RuntimeHandle runtime, std::shared_ptr<AudioUplinkObserver> observer) {
  return with_queue(std::move(capture), capture::UnsentAudioQueue::create(limits), std::move(runtime),
                    std::move(observer));
}

AudioUplink AudioUplink::with_queue(std::shared_ptr<capture::AudioCapture> capture,
                                    std::shared_ptr<capture::UnsentAudioQueue> queue, async::RuntimeHandle runtime,
                                    std::shared_ptr<AudioUplinkObserver> observer) {
  return AudioUplink(
      std::make_shared<UplinkShared>(std::move(runtime), std::move(capture), std::move(queue), std::move(observer)));
}

std::expected<void, capture::AudioCaptureFailure> AudioUplink::start(const microphone::MicrophoneInputId& input,
                                                                     std::shared_ptr<level::LevelSender> level_sender) {
  {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->started_) broken_invariant("one capture an uplink");
    shared_->started_ = true;
  }
  auto events = shared_->capture->start(input, shared_->queue, std::move(level_sender));
  if (!events) {
    shared_->conclude(failed(UplinkFailure{UplinkFailure::Capture{events.error()}}), false);
    return std::unexpected(events.error());
  }
  std::weak_ptr<UplinkShared> weak = shared_;
  shared_->runtime.spawn(UplinkShared::watch_events(std::move(weak), std::move(*events)));
  return {};
}

void AudioUplink::open(std::shared_ptr<UplinkTransport> transport) {
  const std::lock_guard lock(shared_->mutex);
  if (shared_->end_ || shared_->transport_) return;  // the given transport is released with the argument
  shared_->transport_ = transport;
  ++shared_->opens_;
  shared_->pump_.emplace(shared_->runtime.spawn(UplinkShared::pump(shared_, std::move(transport))));
}

void AudioUplink::finish() {
  {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->end_ || shared_->finish_requested_) return;
    shared_->finish_requested_ = true;
  }
  shared_->capture->finish();
}

void AudioUplink::cancel(UplinkCancel reason) {
  const bool abort = reason == UplinkCancel::Disconnected || reason == UplinkCancel::SessionEnded;
  shared_->conclude(AudioUplinkEnd{AudioUplinkEnd::Cancelled{reason}}, abort);
}

std::optional<AudioUplinkEnd> AudioUplink::end() const {
  const std::lock_guard lock(shared_->mutex);
  return shared_->end_;
}

std::optional<capture::CaptureStartReport> AudioUplink::start_report() const {
  const std::lock_guard lock(shared_->mutex);
  return shared_->start_report_;
}

std::optional<bool> AudioUplink::accepted_frames() const {
  return shared_->capture->accepted_frames_for(shared_->queue);
}

capture::UnsentAudioSnapshot AudioUplink::snapshot() const { return shared_->queue->snapshot(); }

const std::shared_ptr<capture::UnsentAudioQueue>& AudioUplink::queue() const { return shared_->queue; }

async::watch::Receiver<std::optional<AudioUplinkEnd>> AudioUplink::end_changes() const {
  return shared_->end_cell.subscribe();
}

void AudioUplink::listen_changes(void (*changed)()) {
  const std::lock_guard lock(shared_->mutex);
  shared_->changed_ = changed;
}

}  // namespace velunor::audio::uplink
