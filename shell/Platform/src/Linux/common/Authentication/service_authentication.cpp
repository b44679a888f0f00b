#include "VelunorPlatform/Linux/common/Authentication/service_authentication.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <charconv>

#include "VelunorPlatform/Linux/common/Authentication/url_error.hpp"
#include "common/Authentication/flat_json_object.hpp"
#include "common/Authentication/https_exchange.hpp"

namespace VelunorPlatform::Linux {

namespace asio = boost::asio;
using VelunorShellSupport::SecretBytes;

// The signed-in user and the tokens of the sign-in. Its identifier is the
// attempt that made it: the service names no session of its own.
struct ServiceAuthentication::Session {
  std::string id;
  std::string userId;
  std::string email;
  SecretBytes accessToken;
  SecretBytes refreshToken;
  std::int64_t expiresAt = 0;  // the access token's, milliseconds since the epoch
};

// The one refresh under way, which every caller that asks meanwhile waits
// for: the service takes each refresh token once.
struct ServiceAuthentication::Refresh {
  explicit Refresh(asio::any_io_executor executor) : done(std::move(executor), asio::steady_timer::time_point::max()) {}
  // Woken, never expired, when the outcome is in.
  asio::steady_timer done;
  std::optional<AuthenticationResult<std::optional<std::string>>> outcome;
};

namespace {

template <typename T>
AuthenticationResult<T> failed(AuthenticationError error) {
  return std::unexpected(std::move(error));
}

// The failure of an operation the service has no counterpart for: it opens
// no browser and makes accounts at the first sign-in.
AuthenticationError unsupported() { return AuthenticationError{}; }

std::string_view textOf(const SecretBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.bytes().data()), bytes.size()};
}

SecretBytes secretOf(std::string_view text) { return SecretBytes({text.begin(), text.end()}); }

bool fixedNumber(std::string_view text, std::size_t at, std::size_t length, int& out) {
  if (at + length > text.size()) return false;
  const auto* first = text.data() + at;
  const auto [end, failure] = std::from_chars(first, first + length, out);
  return failure == std::errc() && end == first + length;
}

// "2026-01-02T03:04:05.678Z" (the fraction optional) as milliseconds since
// the epoch.
std::optional<std::int64_t> epochMillisecondsOf(std::string_view text) {
  using namespace std::chrono;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (text.size() < 20 || text.back() != 'Z' || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':' || !fixedNumber(text, 0, 4, y) || !fixedNumber(text, 5, 2, mo) ||
      !fixedNumber(text, 8, 2, d) || !fixedNumber(text, 11, 2, h) || !fixedNumber(text, 14, 2, mi) ||
      !fixedNumber(text, 17, 2, s) || h > 23 || mi > 59 || s > 59) {
    return std::nullopt;
  }
  int fraction = 0;
  if (text.size() > 20) {
    const auto digits = text.size() - 21;
    if (text[19] != '.' || digits < 1 || digits > 3 || !fixedNumber(text, 20, digits, fraction)) return std::nullopt;
    for (auto i = digits; i < 3; ++i) fraction *= 10;
  }
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!date.ok()) return std::nullopt;
  const auto instant = sys_days{date} + hours{h} + minutes{mi} + seconds{s} + milliseconds{fraction};
  return duration_cast<milliseconds>(instant.time_since_epoch()).count();
}

// What the service answered, its body read as an object when it is one.
struct Answered {
  unsigned status = 0;
  std::optional<FlatJsonObject> object;

  std::string_view member(std::string_view key) const {
    if (!object) return {};
    return object->text(key).value_or(std::string_view{});
  }
};

// A request that did not get through is a URL loading failure (a
// cancelled caller only that); a server that failed inside is unavailable
// as one that cannot be reached.
asio::awaitable<AuthenticationResult<Answered>> post(HttpsExchange& exchange, std::string path, SecretBytes body,
                                                     std::optional<SecretBytes> bearer = std::nullopt) {
  auto answer = co_await exchange.post(std::move(path), std::move(body), std::move(bearer));
  if (!answer) {
    if (answer.error() == urlError::cancelled) co_return failed<Answered>(AuthenticationError::cancelled());
    co_return failed<Answered>(AuthenticationError::urlLoading(answer.error()));
  }
  if (answer->status >= 500) co_return failed<Answered>(AuthenticationError::urlLoading(urlError::badServerResponse));
  Answered answered{answer->status, std::nullopt};
  if (!answer->body.empty()) answered.object = FlatJsonObject::read(answer->body.bytes());
  co_return answered;
}

// The service's refusal of a code request or of a code, as the client
// library's error codes say it.
AuthenticationError refusalOfCodeRequest(const Answered& answer) {
  if (answer.status == 422) return AuthenticationError::api("form_param_format_invalid");
  if (answer.status == 429) return AuthenticationError::api("too_many_requests");
  return AuthenticationError::api(std::string(answer.member("_tag")));
}

AuthenticationError refusalOfCode(const Answered& answer) {
  // Five wrong codes end the attempt.
  if (answer.status == 429) return AuthenticationError::api("verification_failed");
  if (answer.status == 401 && answer.member("reason") == "expiredCredentials") {
    return AuthenticationError::api("verification_expired");
  }
  // A wrong code, a code of another form, an attempt the service no longer
  // knows.
  if (answer.status == 401 || answer.status == 422) return AuthenticationError::api("form_code_incorrect");
  return AuthenticationError::api(std::string(answer.member("_tag")));
}

AuthenticationError malformedAnswer() { return AuthenticationError::urlLoading(urlError::badServerResponse); }

}  // namespace

// The thread on which a sign-in's session is written: the one call of the
// secret store that may wait for the user.
struct ServiceAuthentication::Prompts {
  asio::thread_pool thread{1};
};

ServiceAuthentication::ServiceAuthentication(VelunorShellSupport::SecretStore& secrets, HostClock& clock,
                                             std::string origin, std::optional<std::string> authorityPem,
                                             std::chrono::milliseconds timeLimit)
    : secrets_(secrets),
      clock_(clock),
      exchange_(std::make_unique<HttpsExchange>(origin, std::move(authorityPem), clock, timeLimit)),
      prompts_(std::make_unique<Prompts>()) {}

ServiceAuthentication::~ServiceAuthentication() = default;

void ServiceAuthentication::configure(std::string_view, const AuthenticationOptions& options) {
  keychainService_ = options.keychainService;
  loaded_ = false;
  session_.reset();
}

VelunorShellSupport::SecretQuery ServiceAuthentication::sessionQuery() const {
  return {{keychainService_.value_or(std::string()), std::string(sessionAccount), false, false}, std::nullopt};
}

ServiceAuthentication::Session* ServiceAuthentication::session() {
  using Kind = VelunorShellSupport::SecretStoreError::Kind;
  if (!keychainService_) return nullptr;
  if (loaded_) return session_.get();
  auto found = secrets_.find(sessionQuery(), 1, true, VelunorShellSupport::MayAsk::no);
  // A locked keyring, or none yet, does not say that there is no session:
  // the next call asks again (without a prompt).
  if (!found && (found.error().kind == Kind::locked || found.error().kind == Kind::unavailable ||
                 found.error().kind == Kind::failed)) {
    return nullptr;
  }
  loaded_ = true;
  if (!found || found->empty() || !found->front().secret) return nullptr;
  const auto stored = FlatJsonObject::read(found->front().secret->bytes());
  if (!stored) return nullptr;
  const auto field = [&](std::string_view key) { return stored->text(key).value_or(std::string_view{}); };
  Session kept{std::string(field("sessionId")), std::string(field("userId")),    std::string(field("email")),
               secretOf(field("accessToken")),  secretOf(field("refreshToken")), 0};
  const auto expiry = field("expiresAt");
  const auto [end, failure] = std::from_chars(expiry.data(), expiry.data() + expiry.size(), kept.expiresAt);
  if (failure != std::errc() || end != expiry.data() + expiry.size() || kept.id.empty() || kept.userId.empty() ||
      kept.accessToken.empty() || kept.refreshToken.empty()) {
    return nullptr;
  }
  session_ = std::make_unique<Session>(std::move(kept));
  return session_.get();
}

namespace {

// The session's secret written afresh at the query's address, under the
// name a person reading their keyring knows it by.
void write(VelunorShellSupport::SecretStore& secrets, const VelunorShellSupport::SecretQuery& query,
           const SecretBytes& data, VelunorShellSupport::MayAsk ask) {
  (void)secrets.erase(query, ask);
  (void)secrets.store(query.address, "Velunor sign-in", data.bytes(), ask);
}

// The write as a coroutine of its own, its query and bytes kept in its own
// frame. Written as a lambda with captures made in the co_await's own
// expression, GCC 12 destroyed that temporary's captures twice (a double
// free of the query and a wipe of freed bytes once a sign-in was kept).
asio::awaitable<void> writeOnItsThread(VelunorShellSupport::SecretStore& secrets,
                                       VelunorShellSupport::SecretQuery query, SecretBytes data) {
  write(secrets, query, data, VelunorShellSupport::MayAsk::yes);
  co_return;
}

SecretBytes recordOf(const auto& kept) {
  const auto expiry = std::to_string(kept.expiresAt);
  return FlatJsonObject::write({{"sessionId", kept.id},
                                {"userId", kept.userId},
                                {"email", kept.email},
                                {"accessToken", textOf(kept.accessToken)},
                                {"refreshToken", textOf(kept.refreshToken)},
                                {"expiresAt", expiry}});
}

}  // namespace

void ServiceAuthentication::keep(Session kept) {
  const auto data = recordOf(kept);
  session_ = std::make_unique<Session>(std::move(kept));
  loaded_ = true;
  write(secrets_, sessionQuery(), data, VelunorShellSupport::MayAsk::no);
}

asio::awaitable<void> ServiceAuthentication::keepSignedIn(Session kept) {
  auto data = recordOf(kept);
  session_ = std::make_unique<Session>(std::move(kept));
  loaded_ = true;
  // The user has just signed in: a locked keyring may ask them to unlock
  // it, while the main thread goes on.
  co_await asio::co_spawn(prompts_->thread, writeOnItsThread(secrets_, sessionQuery(), std::move(data)),
                          asio::use_awaitable);
}

void ServiceAuthentication::forget() {
  session_.reset();
  loaded_ = true;
  (void)secrets_.erase(sessionQuery(), VelunorShellSupport::MayAsk::no);
}

std::optional<AuthenticationSession> ServiceAuthentication::currentSession() {
  const auto* current = session();
  if (current == nullptr) return std::nullopt;
  return AuthenticationSession{current->id, SessionStatus::active};
}

std::optional<AuthenticationUser> ServiceAuthentication::currentUser() {
  const auto* current = session();
  if (current == nullptr) return std::nullopt;
  return AuthenticationUser{current->userId, current->email};
}

asio::awaitable<AuthenticationResult<std::optional<std::string>>> ServiceAuthentication::sessionToken(
    std::optional<std::string> templateName, std::chrono::seconds expirationBuffer, bool skipCache) {
  if (!keychainService_) co_return failed<std::optional<std::string>>(unsupported());
  const auto* current = session();
  if (current == nullptr || templateName) co_return std::optional<std::string>{};
  const auto left = std::chrono::milliseconds(current->expiresAt - clock_.wallMilliseconds());
  if (!skipCache && left > expirationBuffer) co_return std::optional<std::string>(textOf(current->accessToken));
  co_return co_await refreshed();
}

asio::awaitable<AuthenticationResult<std::optional<std::string>>> ServiceAuthentication::refreshed() {
  using Outcome = AuthenticationResult<std::optional<std::string>>;
  // A refresh under way is waited for, and its outcome shared, unless it
  // was cut off by its own caller's cancellation.
  while (refresh_) {
    const auto shared = refresh_;
    const auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() == asio::cancellation_type::none) {
      co_await shared->done.async_wait(asio::as_tuple(asio::use_awaitable));
    }
    if (state.cancelled() != asio::cancellation_type::none) {
      co_return failed<std::optional<std::string>>(AuthenticationError::cancelled());
    }
    if (shared->outcome &&
        (shared->outcome->has_value() || shared->outcome->error().kind != AuthenticationError::Kind::cancelled)) {
      co_return *shared->outcome;
    }
  }
  const auto* current = session();
  if (current == nullptr) co_return std::optional<std::string>{};
  const auto shared = refresh_ = std::make_shared<Refresh>(co_await asio::this_coro::executor);
  const auto sessionId = current->id;
  const auto email = current->email;
  auto body = FlatJsonObject::write({{"refreshToken", textOf(current->refreshToken)}});
  auto answered = co_await post(*exchange_, "/auth/token", std::move(body));
  // The session may have ended meanwhile: what the refresh brought is then
  // not kept.
  current = session();
  const bool same = current != nullptr && current->id == sessionId;
  Outcome outcome = std::optional<std::string>{};
  if (!answered) {
    outcome = failed<std::optional<std::string>>(answered.error());
  } else if (answered->status == 200) {
    const auto expiry = epochMillisecondsOf(answered->member("expiresAt"));
    Session fresh{sessionId,
                  std::string(answered->member("userId")),
                  email,
                  secretOf(answered->member("accessToken")),
                  secretOf(answered->member("refreshToken")),
                  expiry.value_or(0)};
    if (!expiry || fresh.userId.empty() || fresh.accessToken.empty() || fresh.refreshToken.empty()) {
      outcome = failed<std::optional<std::string>>(malformedAnswer());
    } else if (same) {
      outcome = std::optional<std::string>(textOf(fresh.accessToken));
      keep(std::move(fresh));
    }
  } else if (answered->status == 401) {
    // The refresh token has expired or was signed out: so has the session.
    if (same) forget();
  } else {
    outcome = failed<std::optional<std::string>>(AuthenticationError::api(std::string(answered->member("_tag"))));
  }
  shared->outcome = outcome;
  shared->done.cancel();
  if (refresh_ == shared) refresh_.reset();
  co_return outcome;
}

asio::awaitable<AuthenticationResult<void>> ServiceAuthentication::hostedSignIn(bool) {
  co_return failed<void>(unsupported());
}

asio::awaitable<AuthenticationResult<OAuthOutcome>> ServiceAuthentication::oauthSignIn(std::string, bool, bool) {
  co_return failed<OAuthOutcome>(unsupported());
}

asio::awaitable<AuthenticationResult<SignInAttempt>> ServiceAuthentication::sendCode(std::string address) {
  auto body = FlatJsonObject::write({{"email", address}});
  auto answered = co_await post(*exchange_, "/auth/email-code", std::move(body));
  if (!answered) co_return failed<SignInAttempt>(answered.error());
  if (answered->status != 200) co_return failed<SignInAttempt>(refusalOfCodeRequest(*answered));
  const auto attemptId = std::string(answered->member("attemptId"));
  if (attemptId.empty()) co_return failed<SignInAttempt>(malformedAnswer());
  attempts_[attemptId] = std::move(address);
  co_return SignInAttempt{attemptId, SignInStatus::needsFirstFactor, std::nullopt};
}

asio::awaitable<AuthenticationResult<SignInAttempt>> ServiceAuthentication::createEmailCodeSignIn(std::string address) {
  if (!keychainService_) co_return failed<SignInAttempt>(unsupported());
  co_return co_await sendCode(std::move(address));
}

asio::awaitable<AuthenticationResult<SignInAttempt>> ServiceAuthentication::prepareFirstFactor(SignInAttempt signIn) {
  if (!keychainService_) co_return failed<SignInAttempt>(unsupported());
  const auto attempt = attempts_.find(signIn.id);
  if (attempt == attempts_.end()) co_return failed<SignInAttempt>(AuthenticationError::api("verification_expired"));
  // A new code is a new attempt of the same address; the old one is
  // no longer answered here.
  auto address = attempt->second;
  auto resent = co_await sendCode(std::move(address));
  if (resent) attempts_.erase(signIn.id);
  co_return resent;
}

asio::awaitable<AuthenticationResult<SignInAttempt>> ServiceAuthentication::attemptFirstFactor(SignInAttempt signIn,
                                                                                               std::string code) {
  if (!keychainService_) co_return failed<SignInAttempt>(unsupported());
  if (!attempts_.contains(signIn.id)) {
    co_return failed<SignInAttempt>(AuthenticationError::api("verification_expired"));
  }
  auto body = FlatJsonObject::write({{"attemptId", signIn.id}, {"code", code}});
  auto answered = co_await post(*exchange_, "/auth/verify", std::move(body));
  VelunorShellSupport::wipe({reinterpret_cast<std::uint8_t*>(code.data()), code.size()});
  if (!answered) co_return failed<SignInAttempt>(answered.error());
  if (answered->status != 200) co_return failed<SignInAttempt>(refusalOfCode(*answered));
  const auto attempt = attempts_.find(signIn.id);
  if (attempt == attempts_.end()) co_return failed<SignInAttempt>(AuthenticationError::api("verification_expired"));
  const auto expiry = epochMillisecondsOf(answered->member("expiresAt"));
  Session made{signIn.id,
               std::string(answered->member("userId")),
               attempt->second,
               secretOf(answered->member("accessToken")),
               secretOf(answered->member("refreshToken")),
               expiry.value_or(0)};
  if (!expiry || made.userId.empty() || made.accessToken.empty() || made.refreshToken.empty()) {
    co_return failed<SignInAttempt>(malformedAnswer());
  }
  attempts_.clear();
  co_await keepSignedIn(std::move(made));
  co_return SignInAttempt{signIn.id, SignInStatus::complete, signIn.id};
}

asio::awaitable<AuthenticationResult<SignUpAttempt>> ServiceAuthentication::createSignUp(std::string) {
  co_return failed<SignUpAttempt>(unsupported());
}

asio::awaitable<AuthenticationResult<SignUpAttempt>> ServiceAuthentication::prepareEmailVerification(SignUpAttempt) {
  co_return failed<SignUpAttempt>(unsupported());
}

asio::awaitable<AuthenticationResult<SignUpAttempt>> ServiceAuthentication::attemptEmailVerification(SignUpAttempt,
                                                                                                     std::string) {
  co_return failed<SignUpAttempt>(unsupported());
}

asio::awaitable<AuthenticationResult<void>> ServiceAuthentication::setActive(std::string sessionId,
                                                                             std::optional<std::string> organization) {
  const auto* current = session();
  if (organization || current == nullptr || current->id != sessionId) {
    co_return failed<void>(AuthenticationError::api("resource_not_found"));
  }
  co_return AuthenticationResult<void>{};
}

asio::awaitable<AuthenticationResult<void>> ServiceAuthentication::signOut(std::optional<std::string> sessionId) {
  if (!keychainService_) co_return failed<void>(unsupported());
  const auto* current = session();
  // Only this client's own session is known here.
  if (current == nullptr || (sessionId && *sessionId != current->id)) co_return AuthenticationResult<void>{};
  // Forgotten first, so that the session is gone whatever the service
  // answers or however long it takes.
  auto bearer = current->accessToken;
  forget();
  auto answered = co_await post(*exchange_, "/auth/sign-out", SecretBytes{}, std::move(bearer));
  if (!answered) co_return failed<void>(answered.error());
  // A refused token was signed out already.
  if (answered->status != 204 && answered->status != 401) {
    co_return failed<void>(AuthenticationError::api(std::string(answered->member("_tag"))));
  }
  co_return AuthenticationResult<void>{};
}

asio::awaitable<AuthenticationResult<void>> ServiceAuthentication::clearAllKeyringItems() {
  if (!keychainService_) co_return failed<void>(unsupported());
  session_.reset();
  loaded_ = true;
  attempts_.clear();
  auto query = sessionQuery();
  query.address.account.reset();
  const auto erased = secrets_.erase(query, VelunorShellSupport::MayAsk::no);
  if (!erased && erased.error().kind != VelunorShellSupport::SecretStoreError::Kind::notFound) {
    co_return failed<void>(unsupported());
  }
  co_return AuthenticationResult<void>{};
}

std::optional<AuthenticationEnvironment> ServiceAuthentication::environment() { return environment_; }

asio::awaitable<AuthenticationResult<AuthenticationEnvironment>> ServiceAuthentication::refreshEnvironment() {
  // No social connection: every sign-in is by e-mail code.
  environment_ = AuthenticationEnvironment{};
  co_return *environment_;
}

}  // namespace VelunorPlatform::Linux
