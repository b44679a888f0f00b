#include "velunor/ffi/ports/identity_replies.hpp"

#include <string_view>

namespace velunor::ffi::ports {

namespace {

template <typename T>
std::ostream& describe(std::ostream& out, std::string_view type, const Answer<T>& answer) {
  return out << type << " { answered: " << (answer.is_answered() ? "true" : "false") << " }";
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const SocialSignIn& offered) {
  return out << "SocialSignIn { google: " << (offered.google ? "true" : "false")
             << ", apple: " << (offered.apple ? "true" : "false") << " }";
}

void TokenReply::finish(const std::string& token) { answer_.send(protocol::Secret(std::string_view(token))); }
void TokenReply::fail(const IdentityFailure& failure) { answer_.send(std::unexpected(failure)); }
bool TokenReply::is_cancelled() { return answer_.is_cancelled(); }
std::ostream& operator<<(std::ostream& out, const TokenReply& reply) {
  return describe(out, "TokenReply", reply.answer_);
}

void DoneReply::finish() { answer_.send({}); }
void DoneReply::fail(const IdentityFailure& failure) { answer_.send(std::unexpected(failure)); }
bool DoneReply::is_cancelled() { return answer_.is_cancelled(); }
std::ostream& operator<<(std::ostream& out, const DoneReply& reply) {
  return describe(out, "DoneReply", reply.answer_);
}

void EmailReply::finish(const std::optional<std::string>& email) { answer_.send(email); }
bool EmailReply::is_cancelled() { return answer_.is_cancelled(); }
std::ostream& operator<<(std::ostream& out, const EmailReply& reply) {
  return describe(out, "EmailReply", reply.answer_);
}

void SocialReply::finish(bool google, bool apple) { answer_.send(SocialSignIn{google, apple}); }
bool SocialReply::is_cancelled() { return answer_.is_cancelled(); }
std::ostream& operator<<(std::ostream& out, const SocialReply& reply) {
  return describe(out, "SocialReply", reply.answer_);
}

void ChallengeReply::finish(const std::shared_ptr<generated::IdentityChallenge>& challenge) { answer_.send(challenge); }
void ChallengeReply::fail(const IdentityFailure& failure) { answer_.send(std::unexpected(failure)); }
bool ChallengeReply::is_cancelled() { return answer_.is_cancelled(); }
std::ostream& operator<<(std::ostream& out, const ChallengeReply& reply) {
  return describe(out, "ChallengeReply", reply.answer_);
}

void IdentityStateReply::finish(const IdentityState& state) { answer_.send(state); }
bool IdentityStateReply::is_cancelled() { return answer_.is_cancelled(); }
std::ostream& operator<<(std::ostream& out, const IdentityStateReply& reply) {
  return describe(out, "IdentityStateReply", reply.answer_);
}

}  // namespace velunor::ffi::ports
