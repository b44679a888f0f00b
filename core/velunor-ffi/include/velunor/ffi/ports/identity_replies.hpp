#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "velunor/client/error/failures.hpp"
#include "velunor/client/signer/identity_state.hpp"
#include "velunor/ffi/generated/client_ports.hpp"
#include "velunor/ffi/ports/answer.hpp"
#include "velunor/protocol/secret.hpp"

namespace velunor::ffi::ports {

using client::error::IdentityFailure;
using client::signer::IdentityState;

// Which social sign-ins the authentication service offers.
struct SocialSignIn {
  bool google = false;
  bool apple = false;
  friend bool operator==(const SocialSignIn&, const SocialSignIn&) = default;
};
std::ostream& operator<<(std::ostream& out, const SocialSignIn& offered);

// The reply objects the identity bridge hands the shell. Each prints its
// type name and whether it was answered, never what it was answered with.

class TokenReply final : public generated::TokenReply {
 public:
  using Value = std::expected<protocol::Secret, IdentityFailure>;
  explicit TokenReply(async::oneshot::Sender<Value> sender) : answer_(std::move(sender)) {}
  void finish(const std::string& token) override;
  void fail(const IdentityFailure& failure) override;
  bool is_cancelled() override;
  friend std::ostream& operator<<(std::ostream& out, const TokenReply& reply);

 private:
  Answer<Value> answer_;
};

class DoneReply final : public generated::DoneReply {
 public:
  using Value = std::expected<void, IdentityFailure>;
  explicit DoneReply(async::oneshot::Sender<Value> sender) : answer_(std::move(sender)) {}
  void finish() override;
  void fail(const IdentityFailure& failure) override;
  bool is_cancelled() override;
  friend std::ostream& operator<<(std::ostream& out, const DoneReply& reply);

 private:
  Answer<Value> answer_;
};

class EmailReply final : public generated::EmailReply {
 public:
  using Value = std::optional<std::string>;
  explicit EmailReply(async::oneshot::Sender<Value> sender) : answer_(std::move(sender)) {}
  void finish(const std::optional<std::string>& email) override;
  bool is_cancelled() override;
  friend std::ostream& operator<<(std::ostream& out, const EmailReply& reply);

 private:
  Answer<Value> answer_;
};

class SocialReply final : public generated::SocialReply {
 public:
  using Value = SocialSignIn;
  explicit SocialReply(async::oneshot::Sender<Value> sender) : answer_(std::move(sender)) {}
  void finish(bool google, bool apple) override;
  bool is_cancelled() override;
  friend std::ostream& operator<<(std::ostream& out, const SocialReply& reply);

 private:
  Answer<Value> answer_;
};

class ChallengeReply final : public generated::ChallengeReply {
 public:
  using Value = std::expected<std::shared_ptr<generated::IdentityChallenge>, IdentityFailure>;
  explicit ChallengeReply(async::oneshot::Sender<Value> sender) : answer_(std::move(sender)) {}
  void finish(const std::shared_ptr<generated::IdentityChallenge>& challenge) override;
  void fail(const IdentityFailure& failure) override;
  bool is_cancelled() override;
  friend std::ostream& operator<<(std::ostream& out, const ChallengeReply& reply);

 private:
  Answer<Value> answer_;
};

class IdentityStateReply final : public generated::IdentityStateReply {
 public:
  using Value = IdentityState;
  explicit IdentityStateReply(async::oneshot::Sender<Value> sender) : answer_(std::move(sender)) {}
  void finish(const IdentityState& state) override;
  bool is_cancelled() override;
  friend std::ostream& operator<<(std::ostream& out, const IdentityStateReply& reply);

 private:
  Answer<Value> answer_;
};

}  // namespace velunor::ffi::ports
