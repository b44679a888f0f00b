#include "ports/scripted_identity.hpp"

#include <utility>

namespace VelunorCore::testing {

void ScriptedIdentity::answerInline(VelunorShellSupport::IdentityState state) {
  std::lock_guard lock(mutex_);
  inline_ = state;
}

void ScriptedIdentity::holdAnswers() {
  std::lock_guard lock(mutex_);
  inline_.reset();
}

void ScriptedIdentity::onStateRequest(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  onState_ = std::move(hook);
}

void ScriptedIdentity::waitForStateRequests(std::size_t count) {
  std::unique_lock lock(mutex_);
  asked_.wait(lock, [&] { return stateRequests_ >= count; });
}

std::size_t ScriptedIdentity::stateRequests() const {
  std::lock_guard lock(mutex_);
  return stateRequests_;
}

std::vector<std::shared_ptr<IdentityStateReply>> ScriptedIdentity::takeHeld() {
  std::lock_guard lock(mutex_);
  return std::exchange(held_, {});
}

std::vector<std::shared_ptr<IdentityChallenge>> ScriptedIdentity::handedBack() const {
  std::lock_guard lock(mutex_);
  return handedBack_;
}

void ScriptedIdentity::accessToken(const std::shared_ptr<TokenReply>& reply) { reply->finish("access-token-1"); }

void ScriptedIdentity::refreshedAccessToken(const std::shared_ptr<TokenReply>& reply) {
  reply->finish("access-token-2");
}

void ScriptedIdentity::state(const std::shared_ptr<IdentityStateReply>& reply) {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    hook = onState_;
  }
  if (hook) hook();
  std::optional<VelunorShellSupport::IdentityState> answer;
  {
    std::lock_guard lock(mutex_);
    ++stateRequests_;
    answer = inline_;
    if (!answer) held_.push_back(reply);
  }
  // Answered outside the lock: the reply may resume the core's task here.
  if (answer) reply->finish(*answer);
  asked_.notify_all();
}

void ScriptedIdentity::signOut(const std::shared_ptr<DoneReply>& reply) { reply->finish(); }

void ScriptedIdentity::accountEmail(const std::shared_ptr<EmailReply>& reply) { reply->finish(std::nullopt); }

void ScriptedIdentity::signIn(const BrowserRoute&, const std::shared_ptr<DoneReply>& reply) {
  reply->fail(VelunorShellSupport::IdentityFailure::unavailable);
}

void ScriptedIdentity::startEmailCode(const std::string&, const std::shared_ptr<ChallengeReply>& reply) {
  reply->fail(VelunorShellSupport::IdentityFailure::unavailable);
}

void ScriptedIdentity::verifyEmailCode(const std::string&, const std::shared_ptr<IdentityChallenge>& challenge,
                                       const std::shared_ptr<DoneReply>& reply) {
  {
    std::lock_guard lock(mutex_);
    handedBack_.push_back(challenge);
  }
  reply->fail(VelunorShellSupport::IdentityFailure::unavailable);
}

void ScriptedIdentity::resendEmailCode(const std::shared_ptr<IdentityChallenge>& challenge,
                                       const std::shared_ptr<DoneReply>& reply) {
  {
    std::lock_guard lock(mutex_);
    handedBack_.push_back(challenge);
  }
  reply->fail(VelunorShellSupport::IdentityFailure::unavailable);
}

void ScriptedIdentity::socialProviders(const std::shared_ptr<SocialReply>& reply) { reply->finish(false, false); }

}  // namespace VelunorCore::testing
