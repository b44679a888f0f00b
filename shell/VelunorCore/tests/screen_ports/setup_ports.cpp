#include "screen_ports/setup_ports.hpp"

#include <string>
#include <thread>

#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorCore::testing {

void MainSetupHotkey::onMain(std::string call) {
  main_.dispatchSync([&] { log_->add(std::move(call)); });
}

void MainSetupHotkey::sessionChanged(bool active) { onMain("sessionChanged " + std::to_string(active)); }
void MainSetupHotkey::pause(bool paused) { onMain("pause " + std::to_string(paused)); }
void MainSetupHotkey::refresh() { onMain("refresh"); }
void MainSetupHotkey::retry() { onMain("retry"); }

void MainSetupKeys::later(std::string call, std::function<void()> work) {
  main_.post([log = log_, call = std::move(call), work = std::move(work)] {
    log->add(call);
    work();
  });
}

void MainSetupKeys::start(const std::shared_ptr<HeldKeyReport>& listener) {
  later("start", [this, listener] { report_ = listener; });
}

void MainSetupKeys::select(const HoldKey& key) {
  later("select " + std::to_string(static_cast<int>(key)), [this, key] { selected_ = key; });
}

void MainSetupKeys::stop() {
  later("stop", [this] {
    report_.reset();
    sink_.reset();
  });
}

void MainSetupKeys::listen(const std::shared_ptr<KeyRecordingSink>& sink) {
  later("listen", [this, sink] {
    if (sink->isActive()) sink_ = sink;
  });
}

void MainSetupKeys::finished() {
  later("finished", [this] { sink_.reset(); });
}

bool MainSetupKeys::hold(bool held) {
  if (!report_) return false;
  report_->held(held);
  return true;
}

bool MainSetupKeys::record(const KeyEvent& event) {
  if (!sink_) return false;
  sink_->key(event);
  return true;
}

bool MainTrustPrompt::request() {
  bool answer = false;
  main_.dispatchSync([&] {
    log_->add("request");
    answer = trusted.load();
  });
  return answer;
}

void MainTrustPrompt::observeActivations(const std::shared_ptr<AppActivations>& listener) {
  main_.post([this, listener] {
    log_->add("observeActivations");
    listener_ = listener;
  });
}

void MainTrustPrompt::stopActivations() {
  main_.post([this] {
    log_->add("stopActivations");
    listener_.reset();
  });
}

bool MainTrustPrompt::activate() {
  if (!listener_) return false;
  listener_->activated();
  return true;
}

bool MemoryKeyValueStore::contains(const std::string& key) {
  std::lock_guard lock(mutex_);
  return values_.contains(key);
}

void MemoryKeyValueStore::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  values_.erase(key);
}

void MemoryKeyValueStore::set(const std::string& key, Value value) {
  std::lock_guard lock(mutex_);
  values_.insert_or_assign(key, std::move(value));
}

namespace {

// A pending code, as the sign-in service hands it out.
class CodeChallenge final : public IdentityChallenge {};

template <typename Work>
void fromAnotherThread(Work work) {
  std::thread(std::move(work)).join();
}

}  // namespace

void EmailCodeIdentity::accessToken(const std::shared_ptr<TokenReply>& reply) { reply->finish("access-token-1"); }

void EmailCodeIdentity::refreshedAccessToken(const std::shared_ptr<TokenReply>& reply) {
  reply->finish("access-token-2");
}

void EmailCodeIdentity::state(const std::shared_ptr<IdentityStateReply>& reply) {
  log_->add("identity.state");
  reply->finish(signedIn_ ? VelunorShellSupport::IdentityState::signedIn
                          : VelunorShellSupport::IdentityState::signedOut);
}

void EmailCodeIdentity::signOut(const std::shared_ptr<DoneReply>& reply) {
  log_->add("identity.signOut");
  signedIn_ = false;
  reply->finish();
}

void EmailCodeIdentity::accountEmail(const std::shared_ptr<EmailReply>& reply) { reply->finish(std::nullopt); }

void EmailCodeIdentity::signIn(const BrowserRoute&, const std::shared_ptr<DoneReply>& reply) {
  reply->fail(VelunorShellSupport::IdentityFailure::unavailable);
}

void EmailCodeIdentity::startEmailCode(const std::string& address, const std::shared_ptr<ChallengeReply>& reply) {
  {
    std::lock_guard lock(mutex_);
    addresses_.push_back(address);
  }
  starts.keep(reply);
  log_->add("identity.startEmailCode");
}

void EmailCodeIdentity::verifyEmailCode(const std::string& code, const std::shared_ptr<IdentityChallenge>& challenge,
                                        const std::shared_ptr<DoneReply>& reply) {
  {
    std::lock_guard lock(mutex_);
    codes_.push_back(code);
    handedBack_.push_back(challenge);
  }
  verifications.keep(reply);
  log_->add("identity.verifyEmailCode");
}

void EmailCodeIdentity::resendEmailCode(const std::shared_ptr<IdentityChallenge>& challenge,
                                        const std::shared_ptr<DoneReply>& reply) {
  {
    std::lock_guard lock(mutex_);
    handedBack_.push_back(challenge);
  }
  reply->fail(VelunorShellSupport::IdentityFailure::unavailable);
}

void EmailCodeIdentity::socialProviders(const std::shared_ptr<SocialReply>& reply) { reply->finish(false, false); }

void EmailCodeIdentity::sendCode() {
  auto challenge = std::make_shared<CodeChallenge>();
  {
    std::lock_guard lock(mutex_);
    challenges_.push_back(challenge);
  }
  fromAnotherThread([reply = starts.latest(), challenge] {
    if (reply) reply->finish(challenge);
  });
}

void EmailCodeIdentity::acceptCode() {
  signedIn_ = true;
  fromAnotherThread([reply = verifications.latest()] {
    if (reply) reply->finish();
  });
}

std::vector<std::string> EmailCodeIdentity::addresses() const {
  std::lock_guard lock(mutex_);
  return addresses_;
}

std::vector<std::string> EmailCodeIdentity::codes() const {
  std::lock_guard lock(mutex_);
  return codes_;
}

std::vector<std::shared_ptr<IdentityChallenge>> EmailCodeIdentity::challenges() const {
  std::lock_guard lock(mutex_);
  return challenges_;
}

std::vector<std::shared_ptr<IdentityChallenge>> EmailCodeIdentity::handedBack() const {
  std::lock_guard lock(mutex_);
  return handedBack_;
}

void PromptingMicrophone::request(const std::shared_ptr<MicrophoneRequestReply>& reply) {
  replies.keep(reply);
  log_->add("microphone.request");
}

void PromptingMicrophone::answer(MicrophoneAuthorization authorization) {
  current = authorization;
  fromAnotherThread([reply = replies.latest(), authorization] {
    if (reply) reply->finish(authorization);
  });
}

MicrophoneInputList WatchedInputs::available() {
  std::lock_guard lock(mutex_);
  return inputs_;
}

void WatchedInputs::start(const std::shared_ptr<InputsListener>& listener) {
  listeners.keep(listener);
  log_->add("inputs.start");
}

void WatchedInputs::stop() {
  listeners.release();
  log_->add("inputs.stop");
}

void WatchedInputs::setInputs(MicrophoneInputList inputs) {
  std::lock_guard lock(mutex_);
  inputs_ = std::move(inputs);
}

}  // namespace VelunorCore::testing
