// The audio probe: the real capture controller and audio uplink on a runtime
// of the probe's own, the uplink sending into a record of what it sent. The
// shell's ports may block, so every capture call runs on the probe's
// blocking pool; the boundary's future waits on the process's waiting
// runtime, so that it is answered also once the probe's runtime stopped.
#include "velunor/ffi/testing/audio_probes.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "velunor/async/changes.hpp"
#include "velunor/audio/microphone/input.hpp"
#include "velunor/ffi/handles/handle_call.hpp"
#include "velunor/ffi/ports/audio_bridges.hpp"

namespace velunor::ffi::testing {

namespace {

using audio::capture::AudioCaptureFailure;
using audio::microphone::MicrophoneInputFailure;
using Failure = AudioProbe::Failure;

constexpr std::size_t kWholeChunkBytes = 3200;

AudioCaptureFailure input_failure(MicrophoneInputFailure failure) {
  return AudioCaptureFailure{AudioCaptureFailure::Input{std::move(failure)}};
}

Failure unavailable() { return input_failure({MicrophoneInputFailure::InputUnavailable{}}); }

void add_saturating(std::uint32_t& counter) {
  if (counter != std::numeric_limits<std::uint32_t>::max()) ++counter;
}

void add_saturating(std::uint64_t& counter, std::uint64_t amount) {
  counter = amount > std::numeric_limits<std::uint64_t>::max() - counter ? std::numeric_limits<std::uint64_t>::max()
                                                                         : counter + amount;
}

template <typename T>
boost::asio::awaitable<T> ready(T value) {
  co_return value;
}

boost::asio::awaitable<void> nothing() { co_return; }

// The work on the pool, as one task on the probe's runtime; a task or job
// that failed or never ran is an unavailable input.
// Every awaited operation is named before its co_await: temporaries that
// live across one are not destroyed reliably by this compiler.
boost::asio::awaitable<Failure> pooled_task(async::RuntimeHandle runtime, std::move_only_function<Failure()> work) {
  auto job = runtime.run_blocking(std::move(work));
  auto outcome = co_await std::move(job);
  if (!outcome) co_return unavailable();
  co_return std::move(*outcome);
}

boost::asio::awaitable<Failure> pooled(async::RuntimeHandle runtime, std::move_only_function<Failure()> work) {
  auto task = runtime.spawn(pooled_task(runtime, std::move(work)));
  auto joining = std::move(task).join();
  auto joined = co_await std::move(joining);
  if (!joined) co_return unavailable();
  co_return std::move(*joined);
}

boost::asio::awaitable<void> pooled_ignoring(async::RuntimeHandle runtime, std::move_only_function<void()> work) {
  auto task = [](async::RuntimeHandle pool, std::move_only_function<void()> job) -> boost::asio::awaitable<void> {
    auto running = pool.run_blocking(std::move(job));
    (void)co_await std::move(running);
  };
  auto spawned = runtime.spawn(task(runtime, std::move(work)));
  auto joining = std::move(spawned).join();
  (void)co_await std::move(joining);
}

}  // namespace

// ---- ProbeRecord ----

boost::asio::awaitable<std::expected<void, audio::uplink::UplinkTransportFailure>> ProbeRecord::send(
    audio::framing::AudioChunk chunk) {
  record(chunk);
  co_return std::expected<void, audio::uplink::UplinkTransportFailure>();
}

boost::asio::awaitable<std::expected<void, audio::uplink::UplinkTransportFailure>> ProbeRecord::end_audio() {
  {
    const async::TellsOnExit tells;
    std::lock_guard lock(mutex_);
    add_saturating(sent_.ended_audio);
  }
  co_return std::expected<void, audio::uplink::UplinkTransportFailure>();
}

void ProbeRecord::capture_finished(const audio::capture::CaptureSummary& summary) {
  const async::TellsOnExit tells;
  std::lock_guard lock(mutex_);
  summary_ = summary;
}

void ProbeRecord::record(const audio::framing::AudioChunk& chunk) {
  const std::size_t n = chunk.bytes.size();
  const async::TellsOnExit tells;
  std::lock_guard lock(mutex_);
  add_saturating(sent_.chunks, 1);
  add_saturating(sent_.bytes, n);
  if (n == 0) add_saturating(sent_.empty_chunks);
  if (chunk.final) add_saturating(sent_.last_chunks);
  if (!chunk.final && n != kWholeChunkBytes) sent_.normal_exact = false;
  // Whole chunks, then at most one shorter non-empty even one, then nothing.
  if (chunking_) {
    sent_.admitted = false;
  } else if (n != kWholeChunkBytes) {
    if (n > 0 && n < kWholeChunkBytes && n % 2 == 0) {
      chunking_ = true;
    } else {
      sent_.admitted = false;
    }
  }
  if (std::any_of(chunk.bytes.begin(), chunk.bytes.end(), [](std::uint8_t byte) { return byte != 0; })) {
    sent_.non_silent = true;
  }
}

generated::ProbeSent ProbeRecord::sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

std::optional<audio::capture::CaptureSummary> ProbeRecord::summary() const {
  std::lock_guard lock(mutex_);
  return summary_;
}

// ---- AudioProbe ----

std::shared_ptr<AudioProbe> make_audio_probe(AudioProbePorts ports, std::optional<std::uint32_t> dictation_ms) {
  auto runtime = async::CoreRuntime::with_workers(2, "velunor-core");
  if (!runtime) return nullptr;
  const auto& handle = (*runtime)->handle();
  const audio::capture::ProtocolLimits limits;
  auto capture = audio::capture::CaptureController::create(
      handle, audio::capture::CaptureConfiguration{limits, audio::Duration::from_millis(150)},
      audio::capture::CaptureController::Ports{
          .permission = std::make_shared<ports::PermissionBridge>(std::move(ports.permission)),
          .microphone = std::make_shared<ports::MicBridge>(std::move(ports.microphone)),
          .clock = std::make_shared<ports::ClockBridge>(std::move(ports.clock)),
      },
      dictation_ms ? std::optional<std::int64_t>(*dictation_ms) : std::nullopt);
  auto record = std::make_shared<ProbeRecord>();
  auto uplink = audio::uplink::AudioUplink::create(capture, limits, handle, record);
  return std::make_shared<AudioProbe>(std::move(*runtime), std::move(capture), std::move(uplink), std::move(record));
}

AudioProbe::~AudioProbe() {
  if (runtime_->is_stopping()) return;
  auto teardown = [](async::RuntimeHandle runtime, audio::uplink::AudioUplink uplink) -> boost::asio::awaitable<void> {
    auto cancelling = runtime.run_blocking([uplink]() mutable { uplink.cancel(audio::uplink::UplinkCancel::User); });
    (void)co_await std::move(cancelling);
  };
  runtime_->shutdown_after(teardown(runtime_->handle(), uplink_));
}

AsyncWork<Failure> AudioProbe::on_pool(std::move_only_function<Failure()> work) {
  const auto& waiting = handles::detail::waiting_runtime();
  if (runtime_->is_stopping()) return {waiting, ready(unavailable())};
  return {waiting, pooled(runtime_->handle(), std::move(work))};
}

AsyncWork<void> AudioProbe::on_pool_ignoring(std::move_only_function<void()> work) {
  const auto& waiting = handles::detail::waiting_runtime();
  if (runtime_->is_stopping()) return {waiting, nothing()};
  return {waiting, pooled_ignoring(runtime_->handle(), std::move(work))};
}

AsyncWork<Failure> AudioProbe::prepare(std::string input) {
  return on_pool([capture = capture_, input = std::move(input)]() -> Failure {
    const auto id = audio::microphone::MicrophoneInputId::checked(input);
    if (!id) return input_failure({MicrophoneInputFailure::ChosenInputMissing{}});
    auto prepared = capture->prepare(*id);
    if (!prepared) return std::move(prepared.error());
    return std::nullopt;
  });
}

AsyncWork<Failure> AudioProbe::start(std::string input) {
  return on_pool([uplink = uplink_, input = std::move(input)]() mutable -> Failure {
    const auto id = audio::microphone::MicrophoneInputId::checked(input);
    if (!id) return input_failure({MicrophoneInputFailure::ChosenInputMissing{}});
    auto started = uplink.start(*id);
    if (!started) return std::move(started.error());
    return std::nullopt;
  });
}

AsyncWork<void> AudioProbe::finish() {
  return on_pool_ignoring([uplink = uplink_]() mutable { uplink.finish(); });
}

AsyncWork<void> AudioProbe::cancel() {
  return on_pool_ignoring([uplink = uplink_]() mutable { uplink.cancel(audio::uplink::UplinkCancel::User); });
}

void AudioProbe::open() { uplink_.open(record_); }

}  // namespace velunor::ffi::testing
