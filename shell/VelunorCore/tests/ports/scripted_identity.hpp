#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "VelunorCore/generated/client_ports_objects.hpp"

namespace VelunorCore::testing {

// The sign-in service: answers the identity state inline, or keeps each
// reply for the test to answer later from any thread, or to drop. Tokens
// are answered inline; every other request fails as unavailable.
class ScriptedIdentity final : public IdentityProvider {
 public:
  // Answers every state request at once with `state`.
  void answerInline(VelunorShellSupport::IdentityState state);
  // Keeps every state request's reply instead.
  void holdAnswers();
  // Runs `hook` at each state request, on the thread that made it (one of
  // the core's), before the request is answered or kept.
  void onStateRequest(std::function<void()> hook);
  // Blocks until `count` state requests have been made.
  void waitForStateRequests(std::size_t count);
  std::size_t stateRequests() const;
  // The kept replies, handed over (the test answers or drops them).
  std::vector<std::shared_ptr<IdentityStateReply>> takeHeld();
  // The challenges handed to the core, and those it handed back.
  std::vector<std::shared_ptr<IdentityChallenge>> handedBack() const;

  void accessToken(const std::shared_ptr<TokenReply>& reply) override;
  void refreshedAccessToken(const std::shared_ptr<TokenReply>& reply) override;
  void state(const std::shared_ptr<IdentityStateReply>& reply) override;
  void signOut(const std::shared_ptr<DoneReply>& reply) override;
  void accountEmail(const std::shared_ptr<EmailReply>& reply) override;
  void signIn(const BrowserRoute& route, const std::shared_ptr<DoneReply>& reply) override;
  void startEmailCode(const std::string& address, const std::shared_ptr<ChallengeReply>& reply) override;
  void verifyEmailCode(const std::string& code, const std::shared_ptr<IdentityChallenge>& challenge,
                       const std::shared_ptr<DoneReply>& reply) override;
  void resendEmailCode(const std::shared_ptr<IdentityChallenge>& challenge,
                       const std::shared_ptr<DoneReply>& reply) override;
  void socialProviders(const std::shared_ptr<SocialReply>& reply) override;

 private:
  mutable std::mutex mutex_;
  std::condition_variable asked_;
  std::optional<VelunorShellSupport::IdentityState> inline_ = VelunorShellSupport::IdentityState::signedIn;
  std::function<void()> onState_;
  std::size_t stateRequests_ = 0;
  std::vector<std::shared_ptr<IdentityStateReply>> held_;
  std::vector<std::shared_ptr<IdentityChallenge>> handedBack_;
};

}  // namespace VelunorCore::testing
