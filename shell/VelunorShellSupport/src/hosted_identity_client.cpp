#include "VelunorShellSupport/hosted_identity_client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "VelunorShellSupport/clerk_failure_table.hpp"

namespace VelunorShellSupport {

namespace asio = boost::asio;

namespace {

using Strand = asio::strand<asio::any_io_executor>;
using TokenAnswer = ClerkResult<std::optional<SecretBytes>>;

// One shared token refresh: its answer once it came, and the event its
// waiters wait for (a timer that never expires by itself and is cancelled
// when the answer is there).
struct Refresh {
  explicit Refresh(const Strand& strand) : done(strand, asio::steady_timer::time_point::max()) {}
  std::optional<TokenAnswer> answer;
  asio::steady_timer done;
};

IdentityError mapped(const ClerkFailureFacts& facts) {
  return std::visit([](auto error) { return IdentityError{error}; }, ClerkFailureTable::error(facts));
}

std::unexpected<IdentityError> failing(IdentityFailure failure) { return std::unexpected(IdentityError{failure}); }

}  // namespace

struct HostedIdentityClient::State {
  State(asio::any_io_executor mainExecutor, const asio::any_io_executor& pool, std::shared_ptr<ClerkBackend> given)
      : main(std::move(mainExecutor)), strand(asio::make_strand(pool)), pool(pool), backend(std::move(given)) {}

  asio::any_io_executor main;
  Strand strand;
  asio::any_io_executor pool;
  std::shared_ptr<ClerkBackend> backend;
  bool signedOutLocally = false;
  std::uint64_t generation = 0;
  bool busy = false;
  std::shared_ptr<Refresh> refreshing;
  std::optional<EmailCodeChallenge> latest;
  std::uint64_t attempts = 0;
};

namespace {

using State = HostedIdentityClient::State;
using StatePtr = std::shared_ptr<State>;

// Holds the one sign-in step; released on every way out of it.
class BusyTurn {
 public:
  explicit BusyTurn(State& state) : state_(state) { state_.busy = true; }
  ~BusyTurn() { state_.busy = false; }
  BusyTurn(const BusyTurn&) = delete;
  BusyTurn& operator=(const BusyTurn&) = delete;

 private:
  State& state_;
};

asio::awaitable<bool> hasSessionHere(std::shared_ptr<ClerkBackend> backend) { co_return backend->hasSession(); }

asio::awaitable<std::optional<std::string>> primaryEmailAddressHere(std::shared_ptr<ClerkBackend> backend) {
  co_return backend->primaryEmailAddress();
}

asio::awaitable<bool> readHasSession(const StatePtr& s) {
  co_return co_await asio::co_spawn(s->main, hasSessionHere(s->backend), asio::use_awaitable);
}

// The shared refresh, run apart from the client and every caller, so that
// cancelling a caller never cancels the refresh the others wait for.
asio::awaitable<void> refreshToken(std::shared_ptr<ClerkBackend> backend, std::shared_ptr<Refresh> refresh,
                                   Strand strand) {
  auto answer = co_await backend->token(true);
  asio::post(strand, [refresh, answer = std::move(answer)]() mutable {
    refresh->answer = std::move(answer);
    refresh->done.cancel();
  });
}

// Steps 4 and 5 of a token read: what the backend's answer is worth now.
IdentityResult<RedactedAuthToken> tokenFrom(const State& s, const TokenAnswer& answer) {
  if (!answer) return std::unexpected(mapped(answer.error()));
  if (s.signedOutLocally || !answer->has_value()) return failing(IdentityFailure::signedOut);
  const auto bytes = (*answer)->bytes();
  auto token = RedactedAuthToken::from({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  if (!token) return std::unexpected(IdentityError{token.error()});
  return std::move(*token);
}

asio::awaitable<IdentityResult<RedactedAuthToken>> accessTokenTurn(StatePtr s) {
  if (!s->backend) co_return failing(IdentityFailure::misconfigured);
  if (s->signedOutLocally) co_return failing(IdentityFailure::signedOut);
  const auto answer = co_await s->backend->token(false);
  co_return tokenFrom(*s, answer);
}

asio::awaitable<IdentityResult<RedactedAuthToken>> refreshedAccessTokenTurn(StatePtr s) {
  if (!s->backend) co_return failing(IdentityFailure::misconfigured);
  if (s->signedOutLocally) co_return failing(IdentityFailure::signedOut);
  auto refresh = s->refreshing;
  if (!refresh) {
    refresh = std::make_shared<Refresh>(s->strand);
    s->refreshing = refresh;
    asio::co_spawn(s->pool, refreshToken(s->backend, refresh, s->strand), asio::detached);
  }
  if (!refresh->answer) {
    // Ends when the answer comes or when this caller is cancelled.
    co_await refresh->done.async_wait(asio::as_tuple(asio::use_awaitable));
  }
  // A caller that comes after the answer starts a fresh refresh.
  if (s->refreshing == refresh && refresh->answer) s->refreshing.reset();
  const auto cancellation = co_await asio::this_coro::cancellation_state;
  if (cancellation.cancelled() != asio::cancellation_type::none || !refresh->answer) {
    co_return std::unexpected(IdentityError{CancellationError{}});
  }
  co_return tokenFrom(*s, *refresh->answer);
}

asio::awaitable<IdentityState> stateTurn(StatePtr s) {
  if (!s->backend || s->signedOutLocally) co_return IdentityState::signedOut;
  const bool session = co_await readHasSession(s);
  co_return session ? IdentityState::signedIn : IdentityState::signedOut;
}

asio::awaitable<std::optional<AccountEmail>> accountEmailTurn(StatePtr s) {
  if (!s->backend || s->signedOutLocally) co_return std::nullopt;
  const auto address = co_await asio::co_spawn(s->main, primaryEmailAddressHere(s->backend), asio::use_awaitable);
  if (!address) co_return std::nullopt;
  co_return AccountEmail::from(*address);
}

asio::awaitable<std::set<SocialProvider>> socialProvidersTurn(StatePtr s) {
  if (!s->backend) co_return std::set<SocialProvider>{};
  co_return co_await s->backend->socialProviders();
}

// How a finished social, hosted or code sign-in ends.
asio::awaitable<IdentityResult<void>> settle(const StatePtr& s, std::uint64_t start, ClerkFlowStatus status) {
  if (s->generation != start) co_return failing(IdentityFailure::signedOut);
  if (status == ClerkFlowStatus::codeSent) co_return failing(IdentityFailure::rejected);
  if (status == ClerkFlowStatus::needsHostedSignIn) co_return failing(IdentityFailure::requiresHostedSignIn);
  const bool session = co_await readHasSession(s);
  if (!session) co_return failing(IdentityFailure::rejected);
  if (s->generation != start) co_return failing(IdentityFailure::signedOut);
  s->signedOutLocally = false;
  s->latest.reset();
  co_return IdentityResult<void>{};
}

asio::awaitable<IdentityResult<void>> signInTurn(StatePtr s, SignInRoute route) {
  if (!s->backend) co_return failing(IdentityFailure::misconfigured);
  // A session the backend still reports after a local sign-out never counts.
  if (!s->signedOutLocally) {
    const bool session = co_await readHasSession(s);
    if (session) co_return IdentityResult<void>{};
  }
  if (s->busy) co_return failing(IdentityFailure::inProgress);
  BusyTurn turn(*s);
  const auto start = s->generation;
  ClerkResult<ClerkFlowStatus> status = ClerkFlowStatus::needsHostedSignIn;
  if (route.social) {
    status = co_await s->backend->socialSignIn(*route.social);
  } else {
    status = co_await s->backend->hostedSignIn();
  }
  if (!status) co_return std::unexpected(mapped(status.error()));
  co_return co_await settle(s, start, *status);
}

asio::awaitable<IdentityResult<EmailCodeChallenge>> startEmailCodeTurn(StatePtr s, EmailAddressInput address) {
  if (!s->backend) co_return failing(IdentityFailure::misconfigured);
  if (s->busy) co_return failing(IdentityFailure::inProgress);
  BusyTurn turn(*s);
  const auto start = s->generation;
  auto purpose = Purpose::signIn;
  auto status = co_await s->backend->sendEmailCode(address.text(), purpose);
  if (!status && status.error().apiCode == "form_identifier_not_found") {
    // No account has this address: sign up with it instead.
    if (status.error().taskCancelled) co_return std::unexpected(IdentityError{CancellationError{}});
    purpose = Purpose::signUp;
    status = co_await s->backend->sendEmailCode(address.text(), purpose);
  }
  if (!status) co_return std::unexpected(mapped(status.error()));
  if (s->generation != start) co_return failing(IdentityFailure::signedOut);
  if (*status == ClerkFlowStatus::complete) co_return failing(IdentityFailure::rejected);
  if (*status == ClerkFlowStatus::needsHostedSignIn) co_return failing(IdentityFailure::requiresHostedSignIn);
  ++s->attempts;
  s->latest = EmailCodeChallenge{purpose, s->attempts};
  co_return *s->latest;
}

asio::awaitable<IdentityResult<void>> verifyEmailCodeTurn(StatePtr s, EmailCode code, EmailCodeChallenge challenge) {
  if (!s->backend) co_return failing(IdentityFailure::misconfigured);
  if (s->latest != challenge) co_return failing(IdentityFailure::codeExpired);
  if (s->busy) co_return failing(IdentityFailure::inProgress);
  BusyTurn turn(*s);
  const auto start = s->generation;
  const auto status = co_await code.withText(
      [&](std::string_view text) { return s->backend->verifyEmailCode(text, challenge.purpose); });
  if (!status) co_return std::unexpected(mapped(status.error()));
  co_return co_await settle(s, start, *status);
}

asio::awaitable<IdentityResult<void>> resendEmailCodeTurn(StatePtr s, EmailCodeChallenge challenge) {
  if (!s->backend) co_return failing(IdentityFailure::misconfigured);
  if (s->latest != challenge) co_return failing(IdentityFailure::codeExpired);
  if (s->busy) co_return failing(IdentityFailure::inProgress);
  BusyTurn turn(*s);
  const auto start = s->generation;
  const auto sent = co_await s->backend->resendEmailCode(challenge.purpose);
  if (!sent) co_return std::unexpected(mapped(sent.error()));
  if (s->generation != start) co_return failing(IdentityFailure::signedOut);
  co_return IdentityResult<void>{};
}

asio::awaitable<IdentityResult<void>> signOutTurn(StatePtr s) {
  // Locally first, before any wait: every request and flow waiting now ends
  // signed out, whatever the service answers. A running refresh is only
  // forgotten; its waiters see the mark when they resume.
  s->signedOutLocally = true;
  ++s->generation;
  s->latest.reset();
  s->refreshing.reset();
  if (!s->backend) co_return IdentityResult<void>{};
  // A failed remote sign-out leaves a session the service ends by itself.
  const auto remote = co_await s->backend->signOutRemotely();
  (void)remote;
  const auto cleared = co_await s->backend->clearLocalState();
  if (!cleared) co_return failing(IdentityFailure::storage);
  co_return IdentityResult<void>{};
}

template <typename T>
asio::awaitable<std::optional<T>> boxed(asio::awaitable<T> turn) {
  co_return co_await std::move(turn);
}

// Runs the turn on the client's strand. Its answer travels in an optional,
// since the spawn wants a value it can make empty.
template <typename T>
asio::awaitable<T> onStrand(Strand strand, asio::awaitable<T> turn) {
  auto answer = co_await asio::co_spawn(strand, boxed(std::move(turn)), asio::use_awaitable);
  co_return std::move(*answer);
}

}  // namespace

HostedIdentityClient::HostedIdentityClient(asio::any_io_executor main, const asio::any_io_executor& pool,
                                           std::shared_ptr<ClerkBackend> backend)
    : state_(std::make_shared<State>(std::move(main), pool, std::move(backend))) {}

HostedIdentityClient::~HostedIdentityClient() = default;

asio::awaitable<IdentityResult<RedactedAuthToken>> HostedIdentityClient::accessToken() {
  return onStrand(state_->strand, accessTokenTurn(state_));
}

asio::awaitable<IdentityResult<RedactedAuthToken>> HostedIdentityClient::refreshedAccessToken() {
  return onStrand(state_->strand, refreshedAccessTokenTurn(state_));
}

asio::awaitable<IdentityState> HostedIdentityClient::state() { return onStrand(state_->strand, stateTurn(state_)); }

asio::awaitable<IdentityResult<void>> HostedIdentityClient::signIn(SignInRoute route) {
  return onStrand(state_->strand, signInTurn(state_, route));
}

asio::awaitable<IdentityResult<EmailCodeChallenge>> HostedIdentityClient::startEmailCode(EmailAddressInput address) {
  return onStrand(state_->strand, startEmailCodeTurn(state_, std::move(address)));
}

asio::awaitable<IdentityResult<void>> HostedIdentityClient::verifyEmailCode(EmailCode code,
                                                                            EmailCodeChallenge challenge) {
  return onStrand(state_->strand, verifyEmailCodeTurn(state_, std::move(code), challenge));
}

asio::awaitable<IdentityResult<void>> HostedIdentityClient::resendEmailCode(EmailCodeChallenge challenge) {
  return onStrand(state_->strand, resendEmailCodeTurn(state_, challenge));
}

asio::awaitable<IdentityResult<void>> HostedIdentityClient::signOut() {
  return onStrand(state_->strand, signOutTurn(state_));
}

asio::awaitable<std::optional<AccountEmail>> HostedIdentityClient::accountEmail() {
  return onStrand(state_->strand, accountEmailTurn(state_));
}

asio::awaitable<std::set<SocialProvider>> HostedIdentityClient::socialProviders() {
  return onStrand(state_->strand, socialProvidersTurn(state_));
}

}  // namespace VelunorShellSupport
