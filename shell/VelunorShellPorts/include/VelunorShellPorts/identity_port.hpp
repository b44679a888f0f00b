#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <memory>

#include "VelunorCore/generated/client_ports_objects.hpp"
#include "VelunorShellPorts/identity_answers.hpp"
#include "VelunorShellSupport/identity_client.hpp"

namespace VelunorShellPorts {

using identity_answers::EmailAttempt;

// The core's identity provider over the identity client. Each request
// starts a task of its own on the pool and returns at once; the task
// answers the reply exactly once. No core thread waits for the client.
class IdentityPort final : public VelunorCore::IdentityProvider {
 public:
  using TokenRead = identity_answers::TokenRead;

  IdentityPort(std::shared_ptr<VelunorShellSupport::IdentityClient> identity, boost::asio::any_io_executor pool,
               TokenRead tokenRead = {});

  void accessToken(const std::shared_ptr<VelunorCore::TokenReply>& reply) override;
  void refreshedAccessToken(const std::shared_ptr<VelunorCore::TokenReply>& reply) override;
  void state(const std::shared_ptr<VelunorCore::IdentityStateReply>& reply) override;
  void signOut(const std::shared_ptr<VelunorCore::DoneReply>& reply) override;
  void accountEmail(const std::shared_ptr<VelunorCore::EmailReply>& reply) override;
  void signIn(const VelunorCore::BrowserRoute& route, const std::shared_ptr<VelunorCore::DoneReply>& reply) override;
  void startEmailCode(const std::string& address, const std::shared_ptr<VelunorCore::ChallengeReply>& reply) override;
  // A challenge this shell did not make fails codeExpired at once, here.
  void verifyEmailCode(const std::string& code, const std::shared_ptr<VelunorCore::IdentityChallenge>& challenge,
                       const std::shared_ptr<VelunorCore::DoneReply>& reply) override;
  void resendEmailCode(const std::shared_ptr<VelunorCore::IdentityChallenge>& challenge,
                       const std::shared_ptr<VelunorCore::DoneReply>& reply) override;
  void socialProviders(const std::shared_ptr<VelunorCore::SocialReply>& reply) override;

 private:
  std::shared_ptr<VelunorShellSupport::IdentityClient> identity_;
  boost::asio::any_io_executor pool_;
  TokenRead tokenRead_;
};

}  // namespace VelunorShellPorts
