#include "VelunorAgent/LevelMeter/capture_session.hpp"

#include "VelunorAgent/LevelMeter/capture_failures.hpp"

namespace VelunorAgent {

namespace Platform = VelunorPlatform;
using VelunorCore::MicrophoneInputFailure;

void SampleReceiver::setHandler(Handler handler) {
  std::lock_guard lock(lock_);
  buffers_ = std::move(handler);
}

void SampleReceiver::didOutput(const Platform::SampleBuffer& buffer) {
  Handler handler;
  {
    std::lock_guard lock(lock_);
    handler = buffers_;
  }
  if (handler) handler(buffer);
}

CaptureSession::CaptureSession(Platform::MainQueue& queue, Platform::CaptureDevices& devices, const std::string& label)
    : devices_(&devices),
      control_(queue, label + ".control"),
      samples_(queue, label + ".samples"),
      center_(&devices.center()) {}

CaptureSession::~CaptureSession() { close(); }

std::expected<void, MicrophoneInputFailure> CaptureSession::configure(const MicrophoneInputID& input) {
  close();
  auto device = devices_->device(input.rawValue());
  if (!device || !device->isConnected())
    return std::unexpected(MicrophoneInputFailure{MicrophoneInputFailure::inputDisconnected{}});
  auto deviceInput = devices_->makeInput(device);
  if (!deviceInput) return std::unexpected(CaptureFailures::failure(deviceInput.error()));
  auto session = devices_->makeSession();
  auto output = devices_->makeAudioDataOutput();
  session->beginConfiguration();
  bool added = session->canAddInput(**deviceInput);
  if (added) {
    session->addInput(*deviceInput);
    added = session->canAddOutput(*output);
    if (added) session->addOutput(output);
  }
  session->commitConfiguration();
  if (!added) return std::unexpected(MicrophoneInputFailure{MicrophoneInputFailure::inputUnavailable{}});
  auto receiver = std::make_shared<SampleReceiver>();
  output->setSampleBufferDelegate(receiver, &samples_);
  configured_ = Configured{input, std::move(device), std::move(session), std::move(output), std::move(receiver)};
  return {};
}

std::expected<void, MicrophoneInputFailure> CaptureSession::run(Buffers buffers, Ended ended) {
  if (!configured_ || running_)
    return std::unexpected(MicrophoneInputFailure{MicrophoneInputFailure::inputUnavailable{}});
  if (!configured_->device->isConnected()) {
    close();
    return std::unexpected(MicrophoneInputFailure{MicrophoneInputFailure::inputDisconnected{}});
  }
  configured_->receiver->setHandler(std::move(buffers));
  const void* session = configured_->session.get();
  const void* device = configured_->device.get();
  using Platform::NoticeDelivery;
  tokens_.push_back(center_->addObserver(Platform::CaptureNotification::sessionRuntimeError, session,
                                         NoticeDelivery::postingThread, [ended](const Platform::CaptureNotice& notice) {
                                           if (notice.error)
                                             ended(CaptureFailures::failure(*notice.error));
                                           else
                                             ended({MicrophoneInputFailure::captureFailed{0}});
                                         }));
  tokens_.push_back(center_->addObserver(
      Platform::CaptureNotification::sessionDidStopRunning, session, NoticeDelivery::postingThread,
      [ended](const Platform::CaptureNotice&) { ended({MicrophoneInputFailure::inputDisconnected{}}); }));
  tokens_.push_back(center_->addObserver(
      Platform::CaptureNotification::deviceWasDisconnected, device, NoticeDelivery::postingThread,
      [ended](const Platform::CaptureNotice&) { ended({MicrophoneInputFailure::inputDisconnected{}}); }));
  running_ = true;
  control_.async([session = configured_->session] { session->startRunning(); });
  return {};
}

void CaptureSession::close() {
  for (const auto token : tokens_) center_->removeObserver(token);
  tokens_.clear();
  if (!configured_) return;
  configured_->output->setSampleBufferDelegate(nullptr, nullptr);
  auto session = std::move(configured_->session);
  auto output = std::move(configured_->output);
  configured_.reset();
  running_ = false;
  control_.async([session = std::move(session), output = std::move(output)] {
    session->stopRunning();
    output->setSampleBufferDelegate(nullptr, nullptr);
    for (const auto& input : session->inputs()) session->removeInput(input);
    for (const auto& each : session->outputs()) session->removeOutput(each);
  });
}

}  // namespace VelunorAgent
