#include "VelunorPlatform/Simulated/authentication_service.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace VelunorPlatform::Simulated {

namespace asio = boost::asio;

void RecordingURLLoading::setSharedCache(std::uint64_t memoryCapacity, std::uint64_t diskCapacity,
                                         std::optional<std::string> directory) {
  cache = Cache{memoryCapacity, diskCapacity, std::move(directory)};
}

void RecordingURLLoading::setCookieAcceptPolicy(CookieAcceptPolicy policy) { cookies = policy; }

// The calls held open for one operation: each waits on a timer that only
// its release ends.
struct AuthenticationService::Gate {
  std::vector<std::shared_ptr<asio::steady_timer>> waiting;
};

void AuthenticationService::addAccount(const std::string& email) { (void)accountOf(email); }

bool AuthenticationService::hasAccount(const std::string& email) const { return accounts_.contains(email); }

void AuthenticationService::setSocialConnection(const std::string& strategy, SocialConnectionSettings settings) {
  social_[strategy] = settings;
}

void AuthenticationService::scriptBrowser(BrowserOutcome outcome) { browser_.push_back(std::move(outcome)); }

void AuthenticationService::failNext(const std::string& operation, AuthenticationError error) {
  failures_[operation].push_back(std::move(error));
}

void AuthenticationService::hold(const std::string& operation) {
  if (!held_.contains(operation)) held_[operation] = std::make_shared<Gate>();
}

void AuthenticationService::release(const std::string& operation) {
  const auto gate = held_.find(operation);
  if (gate == held_.end()) return;
  const auto released = gate->second;
  held_.erase(gate);
  for (const auto& timer : released->waiting) timer->cancel();
}

std::size_t AuthenticationService::waiting(const std::string& operation) const {
  const auto gate = held_.find(operation);
  return gate == held_.end() ? 0 : gate->second->waiting.size();
}

std::optional<std::string> AuthenticationService::lastCode(const std::string& email) const {
  const auto box = mailbox_.find(email);
  if (box == mailbox_.end() || box->second.empty()) return std::nullopt;
  return box->second.back();
}

std::size_t AuthenticationService::mailed(const std::string& email) const {
  const auto box = mailbox_.find(email);
  return box == mailbox_.end() ? 0 : box->second.size();
}

void AuthenticationService::setSessionStatus(const std::string& sessionId, SessionStatus status) {
  sessions_.at(sessionId).status = status;
}

std::optional<SessionStatus> AuthenticationService::sessionStatus(const std::string& sessionId) const {
  const auto session = sessions_.find(sessionId);
  if (session == sessions_.end()) return std::nullopt;
  return session->second.status;
}

asio::awaitable<std::optional<AuthenticationError>> AuthenticationService::enter(const std::string& operation) {
  calls_.push_back(operation);
  if (const auto gate = held_.find(operation); gate != held_.end()) {
    const auto executor = co_await asio::this_coro::executor;
    auto timer = std::make_shared<asio::steady_timer>(executor, asio::steady_timer::time_point::max());
    gate->second->waiting.push_back(timer);
    co_await timer->async_wait(asio::as_tuple(asio::use_awaitable));
    const auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) co_return AuthenticationError::cancelled();
  }
  auto failures = failures_.find(operation);
  if (failures == failures_.end() || failures->second.empty()) co_return std::nullopt;
  auto failure = failures->second.front();
  failures->second.erase(failures->second.begin());
  co_return failure;
}

std::string AuthenticationService::next(const std::string& prefix) { return prefix + std::to_string(++serial_); }

std::string AuthenticationService::mail(const std::string& email) {
  // Six digits that differ from one code to the next.
  auto code = std::to_string(100000 + (serial_ * 7919) % 900000);
  ++serial_;
  mailbox_[email].push_back(code);
  return code;
}

const AuthenticationService::Account& AuthenticationService::accountOf(const std::string& email) {
  auto account = accounts_.find(email);
  if (account == accounts_.end()) account = accounts_.emplace(email, Account{next("user_"), email}).first;
  return account->second;
}

std::string AuthenticationService::openSession(const std::string& email) {
  const auto id = next("sess_");
  sessions_[id] = Session{accountOf(email).id, SessionStatus::active};
  return id;
}

// -- the client library --------------------------------------------------------

namespace {

template <typename T>
AuthenticationResult<T> failed(AuthenticationError error) {
  return std::unexpected(std::move(error));
}

}  // namespace

void AuthenticationClient::configure(std::string_view publishableKey, const AuthenticationOptions& options) {
  configurations_.push_back({std::string(publishableKey), options});
  token_.reset();
}

std::optional<AuthenticationError> AuthenticationClient::notConfigured() const {
  if (configurations_.empty()) return AuthenticationError{};
  return std::nullopt;
}

VelunorShellSupport::SecretQuery AuthenticationClient::sessionQuery() const {
  const auto service = configurations_.empty() ? std::string() : configurations_.back().options.keychainService;
  return {{service, std::string(sessionAccount), false, false}, std::nullopt};
}

std::optional<std::string> AuthenticationClient::storedSessionId() {
  if (configurations_.empty()) return std::nullopt;
  const auto found = secrets_.find(sessionQuery(), 1, true, VelunorShellSupport::MayAsk::no);
  if (!found || found->empty() || !found->front().secret) return std::nullopt;
  const auto bytes = found->front().secret->bytes();
  return std::string(bytes.begin(), bytes.end());
}

void AuthenticationClient::storeSessionId(const std::string& id) {
  const auto query = sessionQuery();
  (void)secrets_.erase(query, VelunorShellSupport::MayAsk::no);
  const std::vector<std::uint8_t> bytes(id.begin(), id.end());
  (void)secrets_.store(query.address, "Velunor sign-in", bytes, VelunorShellSupport::MayAsk::no);
  token_.reset();
}

std::optional<AuthenticationSession> AuthenticationClient::currentSession() {
  const auto id = storedSessionId();
  if (!id) return std::nullopt;
  const auto status = service_.sessionStatus(*id);
  if (!status) return std::nullopt;
  return AuthenticationSession{*id, *status};
}

std::optional<AuthenticationUser> AuthenticationClient::currentUser() {
  const auto id = storedSessionId();
  if (!id) return std::nullopt;
  const auto session = service_.sessions_.find(*id);
  if (session == service_.sessions_.end()) return std::nullopt;
  for (const auto& [email, account] : service_.accounts_) {
    if (account.id == session->second.userId) return AuthenticationUser{account.id, email};
  }
  return std::nullopt;
}

asio::awaitable<AuthenticationResult<std::optional<std::string>>> AuthenticationClient::sessionToken(
    std::optional<std::string> templateName, std::chrono::seconds expirationBuffer, bool skipCache) {
  const auto entered = co_await service_.enter("sessionToken");
  if (entered) co_return failed<std::optional<std::string>>(*entered);
  if (auto failure = notConfigured()) co_return failed<std::optional<std::string>>(*failure);
  const auto session = currentSession();
  if (!session || session->status != SessionStatus::active || templateName) co_return std::optional<std::string>{};
  if (!skipCache && token_ && token_->sessionId == session->id &&
      token_->expiresAt - service_.now_ > expirationBuffer) {
    co_return std::optional<std::string>{token_->text};
  }
  ++service_.tokens_;
  token_ = CachedToken{session->id, "tok_" + session->id + "_" + std::to_string(service_.tokens_),
                       service_.now_ + AuthenticationService::tokenLifetime};
  co_return std::optional<std::string>{token_->text};
}

asio::awaitable<AuthenticationResult<void>> AuthenticationClient::hostedSignIn(bool ephemeralBrowserSession) {
  browserRequests_.push_back({{}, ephemeralBrowserSession, false});
  const auto entered = co_await service_.enter("hostedSignIn");
  if (entered) co_return failed<void>(*entered);
  auto outcome = AuthenticationService::BrowserOutcome::closed();
  if (!service_.browser_.empty()) {
    outcome = service_.browser_.front();
    service_.browser_.erase(service_.browser_.begin());
  }
  using Kind = AuthenticationService::BrowserOutcome::Kind;
  if (outcome.kind == Kind::closedByUser) {
    co_return failed<void>(AuthenticationError::webAuthentication(webAuthenticationCanceledLogin));
  }
  if (outcome.kind == Kind::failure) co_return failed<void>(outcome.error);
  if (outcome.complete) storeSessionId(service_.openSession(outcome.email));
  co_return AuthenticationResult<void>{};
}

asio::awaitable<AuthenticationResult<OAuthOutcome>> AuthenticationClient::oauthSignIn(std::string provider,
                                                                                      bool ephemeralBrowserSession,
                                                                                      bool transferable) {
  browserRequests_.push_back({provider, ephemeralBrowserSession, transferable});
  const auto entered = co_await service_.enter("oauthSignIn");
  if (entered) co_return failed<OAuthOutcome>(*entered);
  auto outcome = AuthenticationService::BrowserOutcome::closed();
  if (!service_.browser_.empty()) {
    outcome = service_.browser_.front();
    service_.browser_.erase(service_.browser_.begin());
  }
  using Kind = AuthenticationService::BrowserOutcome::Kind;
  if (outcome.kind == Kind::closedByUser) {
    co_return failed<OAuthOutcome>(AuthenticationError::webAuthentication(webAuthenticationCanceledLogin));
  }
  if (outcome.kind == Kind::failure) co_return failed<OAuthOutcome>(outcome.error);
  std::optional<std::string> session;
  if (outcome.complete) session = service_.openSession(outcome.email);
  if (outcome.kind == Kind::signUp) {
    co_return OAuthOutcome{SignUpAttempt{
        service_.next("sua_"), session ? SignUpStatus::complete : SignUpStatus::missingRequirements, session}};
  }
  co_return OAuthOutcome{SignInAttempt{service_.next("sia_"),
                                       session ? SignInStatus::complete : SignInStatus::needsSecondFactor, session}};
}

asio::awaitable<AuthenticationResult<SignInAttempt>> AuthenticationClient::createEmailCodeSignIn(std::string address) {
  const auto entered = co_await service_.enter("createEmailCodeSignIn");
  if (entered) co_return failed<SignInAttempt>(*entered);
  if (!service_.hasAccount(address)) {
    co_return failed<SignInAttempt>(AuthenticationError::api("form_identifier_not_found"));
  }
  const auto id = service_.next("sia_");
  service_.attempts_[id] = {address, service_.mail(address), false};
  co_return SignInAttempt{id, SignInStatus::needsFirstFactor, std::nullopt};
}

asio::awaitable<AuthenticationResult<SignInAttempt>> AuthenticationClient::attemptFirstFactor(SignInAttempt signIn,
                                                                                              std::string code) {
  const auto entered = co_await service_.enter("attemptFirstFactor");
  if (entered) co_return failed<SignInAttempt>(*entered);
  const auto attempt = service_.attempts_.find(signIn.id);
  if (attempt == service_.attempts_.end())
    co_return failed<SignInAttempt>(AuthenticationError::api("verification_expired"));
  if (attempt->second.code != code) co_return failed<SignInAttempt>(AuthenticationError::api("form_code_incorrect"));
  const auto email = attempt->second.email;
  service_.attempts_.erase(attempt);
  co_return SignInAttempt{signIn.id, SignInStatus::complete, service_.openSession(email)};
}

asio::awaitable<AuthenticationResult<SignInAttempt>> AuthenticationClient::prepareFirstFactor(SignInAttempt signIn) {
  const auto entered = co_await service_.enter("prepareFirstFactor");
  if (entered) co_return failed<SignInAttempt>(*entered);
  const auto attempt = service_.attempts_.find(signIn.id);
  if (attempt == service_.attempts_.end())
    co_return failed<SignInAttempt>(AuthenticationError::api("verification_expired"));
  attempt->second.code = service_.mail(attempt->second.email);
  co_return signIn;
}

asio::awaitable<AuthenticationResult<SignUpAttempt>> AuthenticationClient::createSignUp(std::string emailAddress) {
  const auto entered = co_await service_.enter("createSignUp");
  if (entered) co_return failed<SignUpAttempt>(*entered);
  if (service_.hasAccount(emailAddress))
    co_return failed<SignUpAttempt>(AuthenticationError::api("form_identifier_exists"));
  const auto id = service_.next("sua_");
  service_.attempts_[id] = {emailAddress, {}, true};
  co_return SignUpAttempt{id, SignUpStatus::missingRequirements, std::nullopt};
}

asio::awaitable<AuthenticationResult<SignUpAttempt>> AuthenticationClient::prepareEmailVerification(
    SignUpAttempt signUp) {
  const auto entered = co_await service_.enter("prepareEmailVerification");
  if (entered) co_return failed<SignUpAttempt>(*entered);
  const auto attempt = service_.attempts_.find(signUp.id);
  if (attempt == service_.attempts_.end())
    co_return failed<SignUpAttempt>(AuthenticationError::api("verification_expired"));
  attempt->second.code = service_.mail(attempt->second.email);
  co_return signUp;
}

asio::awaitable<AuthenticationResult<SignUpAttempt>> AuthenticationClient::attemptEmailVerification(
    SignUpAttempt signUp, std::string code) {
  const auto entered = co_await service_.enter("attemptEmailVerification");
  if (entered) co_return failed<SignUpAttempt>(*entered);
  const auto attempt = service_.attempts_.find(signUp.id);
  if (attempt == service_.attempts_.end())
    co_return failed<SignUpAttempt>(AuthenticationError::api("verification_expired"));
  if (attempt->second.code.empty() || attempt->second.code != code) {
    co_return failed<SignUpAttempt>(AuthenticationError::api("form_code_incorrect"));
  }
  const auto email = attempt->second.email;
  service_.attempts_.erase(attempt);
  co_return SignUpAttempt{signUp.id, SignUpStatus::complete, service_.openSession(email)};
}

asio::awaitable<AuthenticationResult<void>> AuthenticationClient::setActive(std::string sessionId,
                                                                            std::optional<std::string> organization) {
  const auto entered = co_await service_.enter("setActive");
  if (entered) co_return failed<void>(*entered);
  const auto status = service_.sessionStatus(sessionId);
  if (organization || !status || *status == SessionStatus::ended) {
    co_return failed<void>(AuthenticationError::api("resource_not_found"));
  }
  storeSessionId(sessionId);
  co_return AuthenticationResult<void>{};
}

asio::awaitable<AuthenticationResult<void>> AuthenticationClient::signOut(std::optional<std::string> sessionId) {
  const auto entered = co_await service_.enter("signOut");
  if (entered) co_return failed<void>(*entered);
  const auto current = storedSessionId();
  const auto ending = sessionId ? sessionId : current;
  if (ending && service_.sessions_.contains(*ending)) service_.setSessionStatus(*ending, SessionStatus::ended);
  if (!sessionId || sessionId == current) {
    (void)secrets_.erase(sessionQuery(), VelunorShellSupport::MayAsk::no);
    token_.reset();
  }
  co_return AuthenticationResult<void>{};
}

asio::awaitable<AuthenticationResult<void>> AuthenticationClient::clearAllKeyringItems() {
  const auto entered = co_await service_.enter("clearAllKeyringItems");
  if (entered) co_return failed<void>(*entered);
  auto query = sessionQuery();
  query.address.account.reset();
  (void)secrets_.erase(query, VelunorShellSupport::MayAsk::no);
  token_.reset();
  co_return AuthenticationResult<void>{};
}

std::optional<AuthenticationEnvironment> AuthenticationClient::environment() { return environment_; }

asio::awaitable<AuthenticationResult<AuthenticationEnvironment>> AuthenticationClient::refreshEnvironment() {
  const auto entered = co_await service_.enter("refreshEnvironment");
  if (entered) co_return failed<AuthenticationEnvironment>(*entered);
  environment_ = AuthenticationEnvironment{service_.social_};
  co_return *environment_;
}

}  // namespace VelunorPlatform::Simulated
