#include "ports/session_ports.hpp"

#include <chrono>
#include <cmath>

#include "VelunorPlatform/Threads/main_queue.hpp"
#include "ports/told_changes.hpp"

namespace VelunorCore::testing {

namespace {

constexpr std::uint32_t kRate = 16000;
constexpr std::uint32_t kFrames = 1600;

// A tenth of a second of a 440 Hz tone, as little-endian 32-bit floats.
std::vector<float> tone() {
  std::vector<float> samples(kFrames);
  for (std::uint32_t i = 0; i < kFrames; ++i)
    samples[i] = 0.3f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 440.0 * i / kRate));
  return samples;
}

struct Element final : ForeignTargetHandle {};

struct ElementWatch final : FocusWatch {
  bool observesElement() override { return true; }
  void stop() override {}
};

const ElementShape kShape{ElementRole::textArea, ElementSubrole::none};

}  // namespace

PcmMicrophone::~PcmMicrophone() { join(); }

void PcmMicrophone::join() {
  std::thread player;
  {
    std::lock_guard lock(mutex_);
    player = std::move(player_);
  }
  if (player.joinable()) player.join();
}

std::optional<AudioCaptureFailure> PcmMicrophone::prepare(const std::string&) { return std::nullopt; }
bool PcmMicrophone::isPrepared(const std::string&) { return true; }

std::optional<AudioCaptureFailure> PcmMicrophone::openInput(const std::string&,
                                                            const std::shared_ptr<CaptureSink>& sink) {
  join();
  std::lock_guard lock(mutex_);
  ++opens_;
  if (script_) {
    last_sink_ = sink;
    player_ = std::thread([sink, script = script_] {
      script(sink);
      tellChange();
    });
    return std::nullopt;
  }
  player_ = std::thread([sink, buffers = buffers_] {
    sink->running();
    const auto samples = tone();
    // The core takes each buffer inside the call: what it queued is there
    // when it is told.
    for (int i = 0; i < buffers; ++i) {
      sink->captured(samples, kFrames, kRate, 1, false, std::nullopt);
      tellChange();
    }
  });
  return std::nullopt;
}

void PcmMicrophone::play(Player player) {
  std::lock_guard lock(mutex_);
  script_ = std::move(player);
}

std::shared_ptr<CaptureSink> PcmMicrophone::lastSink() const {
  std::lock_guard lock(mutex_);
  return last_sink_;
}

void PcmMicrophone::close(const std::optional<std::shared_ptr<CaptureDrain>>& drained) {
  join();
  if (drained) (*drained)->signal();
}

int PcmMicrophone::opens() const {
  std::lock_guard lock(mutex_);
  return opens_;
}

double SteadyCaptureClock::now() {
  const auto host = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  std::lock_guard lock(mutex_);
  readers_.insert(std::this_thread::get_id());
  const double seconds = scripted_.value_or(host);
  if (last_ && seconds < *last_) went_back_ = true;
  last_ = seconds;
  return seconds;
}

void SteadyCaptureClock::answer(std::optional<double> seconds) {
  std::lock_guard lock(mutex_);
  scripted_ = seconds;
}

std::set<std::thread::id> SteadyCaptureClock::readers() const {
  std::lock_guard lock(mutex_);
  return readers_;
}

bool SteadyCaptureClock::wentBack() const {
  std::lock_guard lock(mutex_);
  return went_back_;
}

MicrophoneInputList OneInput::available() {
  return MicrophoneInputList{{MicrophoneInputInfo{"built-in", "Built-in Microphone", true}}, "built-in"};
}

std::expected<PendingTarget, BoundaryError<TargetCaptureError>> NotesField::begin() {
  // A copy: the hook may outlive the test that set it while it waits.
  if (const auto hook = on_begin) hook();
  return PendingTarget{"com.example.notes", TargetShape{SecureHint::unclassified, kShape},
                       TargetIdentity{kShape, false, false, std::make_shared<Element>()}, std::nullopt};
}

std::expected<CapturedTarget, BoundaryError<TargetCaptureError>> NotesField::complete(const PendingTarget& pending) {
  return CapturedTarget{
      kTargetId,
      TargetFacts{"com.example.notes", TargetRole::textArea, true, SecureHint::unclassified,
                  SupportedOperations{true, true, true, true}, AnchorAvailability{AnchorAvailability::utf16Range{}},
                  RevisionAvailability::unavailable, TextExposure{true, true, true, true, true}, InsertionRoute::direct,
                  std::nullopt},
      pending.identity};
}

std::expected<TargetComparison, BoundaryError<PortFailure>> NotesField::compare(const CapturedTarget&) {
  return TargetComparison{TargetComparison::same{}};
}

std::expected<TargetShape, BoundaryError<TargetCaptureError>> NotesField::recheckShape(const CapturedTarget&) {
  return TargetShape{SecureHint::unclassified, kShape};
}

std::optional<std::string> NotesField::applicationName(const PendingTarget&) { return "Notes"; }

std::expected<std::shared_ptr<FocusWatch>, BoundaryError<PortFailure>> NotesField::watch(
    const CapturedTarget&, const std::shared_ptr<FocusChanges>&) {
  return std::make_shared<ElementWatch>();
}

std::expected<std::optional<std::shared_ptr<ContextReads>>, BoundaryError<PortFailure>> NotesField::contextReads(
    const CapturedTarget&) {
  return std::nullopt;
}

LaterInserter::~LaterInserter() {
  std::vector<std::thread> answering;
  {
    std::lock_guard lock(mutex_);
    answering = std::move(answering_);
  }
  for (auto& thread : answering) thread.join();
}

std::expected<void, BoundaryError<PortFailure>> LaterInserter::execute(
    const InsertionRequest& action, const CapturedTarget& target, const RevalidationSnapshot&,
    const TargetSignals& signals, const std::shared_ptr<ActionLease>&, const std::shared_ptr<InsertReply>& reply) {
  std::lock_guard lock(mutex_);
  elements_.push_back(target.identity.handle);
  signals_.push_back(signals);
  if (const auto* insert = std::get_if<ActionEdit::insertText>(&action.edit.value)) written_.push_back(insert->text);
  answering_.emplace_back([reply, id = action.anchor.actionId] {
    reply->finish(ActionExecution{ActionExecution::reported{ActionReport{ActionReport::applied{id, std::nullopt}}}});
  });
  return {};
}

std::expected<void, BoundaryError<PortFailure>> LaterInserter::switchInserted(
    const CapturedTarget&, const std::string&, const std::string&, const ContextGrantView&,
    const std::shared_ptr<SwitchInsertedReply>& reply) {
  reply->finish(SwitchReply::unavailable);
  return {};
}

std::vector<std::string> LaterInserter::written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

std::vector<std::shared_ptr<ForeignTargetHandle>> LaterInserter::elements() const {
  std::lock_guard lock(mutex_);
  return elements_;
}

std::vector<TargetSignals> LaterInserter::signals() const {
  std::lock_guard lock(mutex_);
  return signals_;
}

void TestTrigger::start(const std::shared_ptr<TriggerListener>& listener) {
  std::lock_guard lock(mutex_);
  ++starts_;
  start_thread_ = std::this_thread::get_id();
  listener_ = listener;
}

void TestTrigger::stop() {
  std::shared_ptr<TriggerListener> released;
  {
    std::lock_guard lock(mutex_);
    ++stops_;
    stop_thread_ = std::this_thread::get_id();
    released = std::move(listener_);
  }
  // Released outside the lock: freeing the wrapper is a core call.
  released.reset();
}

std::optional<std::thread::id> TestTrigger::startThread() const {
  std::lock_guard lock(mutex_);
  return start_thread_;
}

std::optional<std::thread::id> TestTrigger::stopThread() const {
  std::lock_guard lock(mutex_);
  return stop_thread_;
}

int TestTrigger::starts() const {
  std::lock_guard lock(mutex_);
  return starts_;
}

int TestTrigger::stops() const {
  std::lock_guard lock(mutex_);
  return stops_;
}

std::shared_ptr<TriggerListener> TestTrigger::listener() const {
  std::lock_guard lock(mutex_);
  return listener_;
}

bool MemoryPasteboard::copy(const std::string& text) {
  VelunorPlatform::MainQueue* main = nullptr;
  {
    std::lock_guard lock(mutex_);
    callers_.push_back(std::this_thread::get_id());
    main = main_;
  }
  bool copied = false;
  const auto write = [&] {
    std::lock_guard lock(mutex_);
    if (refusing_) return;
    copied_.push_back(text);
    copied = true;
  };
  if (main != nullptr) {
    main->dispatchSync(write);
  } else {
    write();
  }
  return copied;
}

void MemoryPasteboard::runOn(VelunorPlatform::MainQueue* main) {
  std::lock_guard lock(mutex_);
  main_ = main;
}

std::vector<std::thread::id> MemoryPasteboard::callers() const {
  std::lock_guard lock(mutex_);
  return callers_;
}

std::vector<std::string> MemoryPasteboard::copied() const {
  std::lock_guard lock(mutex_);
  return copied_;
}

void MemoryPasteboard::refuse(bool refusing) {
  std::lock_guard lock(mutex_);
  refusing_ = refusing;
}

void TestDisruptions::start(const std::shared_ptr<DisruptionListener>& listener) {
  {
    std::lock_guard lock(mutex_);
    ++starts_;
    listener_ = listener;
  }
  tellChange();
}

void TestDisruptions::stop() {
  std::shared_ptr<DisruptionListener> released;
  {
    std::lock_guard lock(mutex_);
    released = std::move(listener_);
  }
  tellChange();
}

bool TestDisruptions::disrupt(SystemDisruption disruption) {
  std::shared_ptr<DisruptionListener> listener;
  {
    std::lock_guard lock(mutex_);
    listener = listener_;
  }
  if (!listener) return false;
  listener->disrupted(disruption);
  return true;
}

bool TestDisruptions::observing() const {
  std::lock_guard lock(mutex_);
  return listener_ != nullptr;
}

int TestDisruptions::starts() const {
  std::lock_guard lock(mutex_);
  return starts_;
}

void RecordingPracticeReport::progress(const PracticeProgress& progress) {
  std::lock_guard lock(mutex_);
  reported_.push_back(progress);
  changed_.notify_all();
}

std::vector<PracticeProgress> RecordingPracticeReport::reported() const {
  std::lock_guard lock(mutex_);
  return reported_;
}

bool RecordingPracticeReport::waitFor(std::size_t count) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return reported_.size() >= count; });
}

std::expected<void, BoundaryError<PortFailure>> RecordingCoreObserver::onEvent(const CoreEvent& event) {
  std::lock_guard lock(mutex_);
  events_.push_back(event);
  changed_.notify_all();
  if (failing_) return std::unexpected(PortFailure{PortFailure::Unexpected{"the shell is busy"}});
  return {};
}

std::vector<CoreEvent> RecordingCoreObserver::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::optional<std::size_t> RecordingCoreObserver::waitFor(const std::function<bool(const CoreEvent&)>& matches,
                                                          std::size_t from) const {
  std::unique_lock lock(mutex_);
  std::optional<std::size_t> found;
  changed_.wait_for(lock, std::chrono::seconds(30), [&] {
    for (std::size_t i = from; i < events_.size(); ++i) {
      if (matches(events_[i])) {
        found = i;
        return true;
      }
    }
    return false;
  });
  return found;
}

void RecordingCoreObserver::fail(bool failing) {
  std::lock_guard lock(mutex_);
  failing_ = failing;
}

}  // namespace VelunorCore::testing
