// Sign-in against the embedded service's own program: the e-mail code, the
// session kept in the keyring across clients, its token refreshed and
// signed out, and the requests that cannot get through.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "VelunorPlatform/Linux/common/Authentication/service_authentication.hpp"
#include "VelunorPlatform/Linux/common/Authentication/url_error.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPlatform/Simulated/memory_secret_store.hpp"
#include "running_service.hpp"
#include "support/temporary_folder.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

constexpr std::string_view keychainService = "org.velunor.tests.sign-in";

std::int64_t wallNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The main thread of these tests: the client's calls run on this context,
// which turns until the awaited call has answered.
class SignInThread {
 public:
  template <typename T>
  T await(asio::awaitable<T> call) {
    std::optional<T> answer;
    begin(std::move(call), answer, [] { return true; });
    finish(answer);
    return std::move(*answer);
  }

  // Starts the call, cancelled when the slot's signal is emitted, and turns
  // until `started` holds; the answer is awaited with finish().
  template <typename T>
  void begin(asio::awaitable<T> call, std::optional<T>& answer, const std::function<bool()>& started,
             asio::cancellation_slot cancel = {}) {
    asio::co_spawn(
        io_,
        [&answer, call = std::move(call)]() mutable -> asio::awaitable<void> {
          answer.emplace(co_await std::move(call));
        },
        asio::bind_cancellation_slot(cancel, asio::detached));
    turnUntil(started);
  }
  template <typename T>
  void finish(std::optional<T>& answer) {
    turnUntil([&] { return answer.has_value(); });
  }

 private:
  void turnUntil(const std::function<bool()>& done) {
    io_.restart();
    const auto work = asio::make_work_guard(io_);
    while (!done()) io_.run_one();
  }

  asio::io_context io_;
};

// The error of a call that must fail.
template <typename T>
AuthenticationError errorOf(const AuthenticationResult<T>& answer) {
  if (answer) {
    ADD_FAILURE() << "the call succeeded";
    return AuthenticationError::api("(succeeded)");
  }
  return answer.error();
}

AuthenticationOptions options() {
  AuthenticationOptions given;
  given.keychainService = std::string(keychainService);
  return given;
}

class ServiceSignIn : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service.started()); }

  std::unique_ptr<ServiceAuthentication> client(VelunorShellSupport::SecretStore& over,
                                                std::optional<std::string> authority) {
    auto made = std::make_unique<ServiceAuthentication>(over, clock, service.origin(), std::move(authority));
    made->configure("pk_test_local", options());
    return made;
  }
  std::unique_ptr<ServiceAuthentication> client() { return client(keyring, service.authority()); }

  // An e-mail sign-in up to its session; the attempt that made it.
  SignInAttempt signIn(ServiceAuthentication& library, const std::string& address) {
    const auto attempt = main.await(library.createEmailCodeSignIn(address));
    EXPECT_TRUE(attempt) << static_cast<int>(attempt.error().kind);
    if (!attempt) return {};
    const auto done = main.await(library.attemptFirstFactor(*attempt, service.nextCode()));
    EXPECT_TRUE(done);
    return done ? *done : SignInAttempt{};
  }

  std::optional<std::string> token(ServiceAuthentication& library, bool skipCache = false,
                                   std::chrono::seconds buffer = 10s) {
    const auto answer = main.await(library.sessionToken(std::nullopt, buffer, skipCache));
    EXPECT_TRUE(answer);
    return answer ? *answer : std::nullopt;
  }

  VelunorPlatform::testing::TemporaryFolder folder;
  RunningService service{folder.path() / "data"};
  Simulated::MemorySecretStore keyring;
  Simulated::ManualHostClock clock{1'000'000'000, wallNow()};
  SignInThread main;
};

TEST_F(ServiceSignIn, AnEmailCodeMakesASessionThatTheNextClientFindsUntilSignOut) {
  auto library = client();
  EXPECT_FALSE(library->currentSession());

  const auto first = main.await(library->createEmailCodeSignIn("me@example.org"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, SignInStatus::needsFirstFactor);
  const auto firstCode = service.nextCode();
  // Sending again starts a new attempt: only its code is answered now.
  const auto attempt = main.await(library->prepareFirstFactor(*first));
  ASSERT_TRUE(attempt);
  EXPECT_NE(attempt->id, first->id);
  const auto code = service.nextCode();
  ASSERT_EQ(code.size(), 6u);
  const auto wrong = std::string(code.substr(0, 5)) + (code[5] == '0' ? "1" : "0");
  EXPECT_EQ(errorOf(main.await(library->attemptFirstFactor(*attempt, wrong))),
            AuthenticationError::api("form_code_incorrect"));
  EXPECT_EQ(errorOf(main.await(library->attemptFirstFactor(*first, firstCode))),
            AuthenticationError::api("verification_expired"));
  EXPECT_FALSE(library->currentSession());

  const auto done = main.await(library->attemptFirstFactor(*attempt, code));
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, SignInStatus::complete);
  ASSERT_TRUE(done->createdSessionId);
  const auto session = library->currentSession();
  ASSERT_TRUE(session);
  EXPECT_EQ(session->id, *done->createdSessionId);
  EXPECT_EQ(session->status, SessionStatus::active);
  const auto user = library->currentUser();
  ASSERT_TRUE(user);
  EXPECT_FALSE(user->id.empty());
  EXPECT_EQ(user->primaryEmailAddress, "me@example.org");
  EXPECT_TRUE(main.await(library->setActive(session->id, std::nullopt)));
  const auto issued = token(*library);
  ASSERT_TRUE(issued);
  EXPECT_EQ(token(*library), issued);

  // One secret in the keyring, where the simulated library keeps its own.
  const auto items = keyring.secrets();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].address,
            (VelunorShellSupport::SecretAddress{std::string(keychainService),
                                                std::string(ServiceAuthentication::sessionAccount), false, false}));
  // Named for a person reading their keyring, not by the service's id.
  EXPECT_EQ(items[0].label, "Velunor sign-in");

  // A restart: the next client over the same keyring has the session and
  // its token.
  library.reset();
  library = client();
  ASSERT_TRUE(library->currentSession());
  EXPECT_EQ(library->currentSession()->id, session->id);
  EXPECT_EQ(library->currentUser()->id, user->id);
  EXPECT_EQ(token(*library), issued);

  // A minute before the token expires it is still given out; asked for
  // with a longer margin, a fresh one comes, and so it does when the cache
  // is skipped. The next client has the last one.
  clock.advance(1h - 1min);
  EXPECT_EQ(token(*library), issued);
  const auto refreshed = token(*library, false, 2min);
  ASSERT_TRUE(refreshed);
  EXPECT_NE(refreshed, issued);
  const auto skipped = token(*library, true);
  ASSERT_TRUE(skipped);
  EXPECT_NE(skipped, refreshed);
  library = client();
  EXPECT_EQ(token(*library), skipped);

  // The secret as it was before the sign-out, for a client that still
  // holds it afterwards.
  Simulated::MemorySecretStore kept;
  kept.plant(keyring.secrets()[0].address, keyring.secrets()[0].bytes, keyring.secrets()[0].label);

  EXPECT_TRUE(main.await(library->signOut(std::nullopt)));
  EXPECT_FALSE(library->currentSession());
  EXPECT_FALSE(library->currentUser());
  EXPECT_TRUE(keyring.secrets().empty());
  EXPECT_EQ(token(*library), std::nullopt);
  EXPECT_FALSE(client()->currentSession());

  // The service ended the sign-in's tokens: the stale copy's refresh is
  // refused and its session forgotten.
  auto stale = client(kept, service.authority());
  ASSERT_TRUE(stale->currentSession());
  EXPECT_EQ(token(*stale, true), std::nullopt);
  EXPECT_FALSE(stale->currentSession());
  EXPECT_TRUE(kept.secrets().empty());
}

TEST_F(ServiceSignIn, TheServiceRefusalsAreTheLibraryErrorsOfTheSameMeaning) {
  auto library = client();
  EXPECT_EQ(errorOf(main.await(library->createEmailCodeSignIn("no address"))),
            AuthenticationError::api("form_param_format_invalid"));

  const auto attempt = main.await(library->createEmailCodeSignIn("me@example.org"));
  ASSERT_TRUE(attempt);
  const auto code = service.nextCode();
  const auto wrong = std::string(code.substr(0, 5)) + (code[5] == '0' ? "1" : "0");
  // A code of another form, then wrong codes until the fifth ends the
  // attempt; the right code comes too late then.
  const struct {
    std::string code;
    AuthenticationError error;
  } answers[] = {
      {"12345", AuthenticationError::api("form_code_incorrect")},
      {wrong, AuthenticationError::api("form_code_incorrect")},
      {wrong, AuthenticationError::api("form_code_incorrect")},
      {wrong, AuthenticationError::api("form_code_incorrect")},
      {wrong, AuthenticationError::api("form_code_incorrect")},
      {wrong, AuthenticationError::api("verification_failed")},
      {code, AuthenticationError::api("verification_failed")},
  };
  for (const auto& [given, error] : answers) {
    const auto answer = main.await(library->attemptFirstFactor(*attempt, given));
    ASSERT_FALSE(answer) << given;
    EXPECT_EQ(errorOf(answer), error) << given;
  }
  EXPECT_FALSE(library->currentSession());
  EXPECT_TRUE(keyring.secrets().empty());
}

TEST_F(ServiceSignIn, CallersThatAskForATokenTogetherShareOneRefresh) {
  auto library = client();
  signIn(*library, "me@example.org");
  const auto issued = token(*library);
  // The service takes each refresh token once: a second refresh of its own
  // would be refused and end the session.
  std::optional<AuthenticationResult<std::optional<std::string>>> first;
  std::optional<AuthenticationResult<std::optional<std::string>>> second;
  main.begin(library->sessionToken(std::nullopt, 10s, true), first, [] { return true; });
  main.begin(library->sessionToken(std::nullopt, 10s, true), second, [] { return true; });
  main.finish(first);
  main.finish(second);
  ASSERT_TRUE(*first && **first);
  ASSERT_TRUE(*second);
  EXPECT_EQ(**second, **first);
  EXPECT_NE(**first, issued);
  ASSERT_TRUE(library->currentSession());
  EXPECT_EQ(token(*client()), **first);
}

TEST_F(ServiceSignIn, AnAddressWithQuotesBackslashesAndAccentsSurvivesTheRequestAndTheKeyring) {
  const std::string address = "me\"and\\you\xc3\xa9@example.org";
  auto library = client();
  signIn(*library, address);
  library = client();
  ASSERT_TRUE(library->currentUser());
  EXPECT_EQ(library->currentUser()->primaryEmailAddress, address);
}

TEST_F(ServiceSignIn, AClearedKeyringForgetsTheSession) {
  auto library = client();
  signIn(*library, "me@example.org");
  ASSERT_TRUE(library->currentSession());
  EXPECT_TRUE(main.await(library->clearAllKeyringItems()));
  EXPECT_FALSE(library->currentSession());
  EXPECT_TRUE(keyring.secrets().empty());
  library->configure("pk_test_local", options());
  EXPECT_FALSE(library->currentSession());
}

// Only the write of the session that the user's sign-in made may wait for
// the user (a locked keyring's unlock dialog); the reads and a refresh's
// write, which a dictation waits for, never do.
TEST_F(ServiceSignIn, OnlyTheSignInsOwnWriteMayWaitForTheUser) {
  auto library = client();
  signIn(*library, "me@example.org");
  const auto signedIn = keyring.calls().size();
  EXPECT_TRUE(token(*library, true));
  auto restarted = client();
  EXPECT_TRUE(restarted->currentSession());
  std::vector<std::string> allowing;
  const auto calls = keyring.calls();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].ask == VelunorShellSupport::MayAsk::no) continue;
    EXPECT_LT(i, signedIn) << calls[i].kind << " after the sign-in";
    allowing.push_back(calls[i].kind);
  }
  EXPECT_EQ(allowing, (std::vector<std::string>{"erase", "store"}));
  EXPECT_GT(calls.size(), signedIn + 2);
}

// A keyring that is locked, or not yet answering, when the app starts hides
// the session only until it is unlocked: the next call asks again.
TEST_F(ServiceSignIn, ALockedKeyringAtStartIsAskedAgainNotTakenForSignedOut) {
  using Kind = VelunorShellSupport::SecretStoreError::Kind;
  auto library = client();
  signIn(*library, "me@example.org");
  for (const auto refused : {Kind::locked, Kind::unavailable, Kind::failed}) {
    auto restarted = client();
    keyring.failNext("find", {refused, "the keyring's words"});
    EXPECT_FALSE(restarted->currentSession()) << static_cast<int>(refused);
    ASSERT_TRUE(restarted->currentSession()) << static_cast<int>(refused);
    EXPECT_EQ(restarted->currentUser()->primaryEmailAddress, "me@example.org");
  }
  // No item at all is an answer: it is not asked for again.
  EXPECT_TRUE(main.await(library->clearAllKeyringItems()));
  auto fresh = client();
  EXPECT_FALSE(fresh->currentSession());
  const auto asked = keyring.calls().size();
  EXPECT_FALSE(fresh->currentSession());
  EXPECT_EQ(keyring.calls().size(), asked);
}

TEST_F(ServiceSignIn, RequestsThatCannotGetThroughAnswerAURLLoadingFailure) {
  // Another service's authority: the certificate is not trusted.
  VelunorPlatform::testing::TemporaryFolder elsewhere;
  std::string otherAuthority;
  {
    RunningService other(elsewhere.path() / "data");
    ASSERT_TRUE(other.started());
    otherAuthority = other.authority();
  }
  auto untrusting = client(keyring, otherAuthority);
  EXPECT_EQ(errorOf(main.await(untrusting->createEmailCodeSignIn("me@example.org"))),
            AuthenticationError::urlLoading(urlError::serverCertificateUntrusted));

  // An origin that is not one.
  ServiceAuthentication nowhere(keyring, clock, "http://127.0.0.1:1", service.authority());
  nowhere.configure("pk_test_local", options());
  EXPECT_EQ(errorOf(main.await(nowhere.createEmailCodeSignIn("me@example.org"))),
            AuthenticationError::urlLoading(urlError::badURL));

  // A signed-in client whose service has stopped.
  auto library = client();
  signIn(*library, "me@example.org");
  service.stop();
  EXPECT_EQ(errorOf(main.await(library->createEmailCodeSignIn("me@example.org"))),
            AuthenticationError::urlLoading(urlError::cannotConnectToHost));
  EXPECT_EQ(errorOf(main.await(library->sessionToken(std::nullopt, 10s, true))),
            AuthenticationError::urlLoading(urlError::cannotConnectToHost));
  // A refresh that did not get through keeps the session.
  EXPECT_TRUE(library->currentSession());
}

// A port that takes connections and never says a word.
class SilentPort {
 public:
  SilentPort() {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket_, 4) != 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no silent port";
      return;
    }
    origin_ = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }
  ~SilentPort() {
    if (socket_ >= 0) ::close(socket_);
  }
  const std::string& origin() const noexcept { return origin_; }

 private:
  int socket_ = -1;
  std::string origin_;
};

TEST_F(ServiceSignIn, ARequestThatIsNeverAnsweredEndsAtTheTimeLimitOrWhenItsCallerIsCancelled) {
  SilentPort silent;
  ServiceAuthentication library(keyring, clock, silent.origin(), service.authority(), 5s);
  library.configure("pk_test_local", options());

  std::optional<AuthenticationResult<SignInAttempt>> answer;
  main.begin(library.createEmailCodeSignIn("me@example.org"), answer, [&] { return clock.pendingSleeps() == 1; });
  EXPECT_FALSE(answer);
  clock.advance(5s);
  main.finish(answer);
  EXPECT_EQ(errorOf(*answer), AuthenticationError::urlLoading(urlError::timedOut));
  EXPECT_EQ(clock.pendingSleeps(), 0u);

  // The caller goes away before the limit: the request ends with it, and
  // so does the wait for the limit.
  std::optional<AuthenticationResult<SignInAttempt>> cancelled;
  asio::cancellation_signal cancel;
  main.begin(
      library.createEmailCodeSignIn("me@example.org"), cancelled, [&] { return clock.pendingSleeps() == 1; },
      cancel.slot());
  cancel.emit(asio::cancellation_type::terminal);
  main.finish(cancelled);
  EXPECT_EQ(errorOf(*cancelled), AuthenticationError::cancelled());
  EXPECT_EQ(clock.pendingSleeps(), 0u);
}

TEST(ServiceAuthentication, OffersNoBrowserSignInAndNothingBeforeItIsConfigured) {
  Simulated::MemorySecretStore secrets;
  Simulated::ManualHostClock clock;
  SignInThread main;
  // Nothing listens there: none of these calls reaches for it.
  ServiceAuthentication library(secrets, clock, "https://127.0.0.1:1", "no authority");
  EXPECT_EQ(errorOf(main.await(library.createEmailCodeSignIn("me@example.org"))), AuthenticationError{});
  EXPECT_EQ(errorOf(main.await(library.sessionToken(std::nullopt, 10s, false))), AuthenticationError{});
  EXPECT_FALSE(library.currentSession());

  library.configure("pk_test_local", options());
  EXPECT_EQ(errorOf(main.await(library.hostedSignIn(true))), AuthenticationError{});
  EXPECT_EQ(errorOf(main.await(library.oauthSignIn("google", true, true))), AuthenticationError{});
  EXPECT_EQ(errorOf(main.await(library.createSignUp("me@example.org"))), AuthenticationError{});
  const auto environment = main.await(library.refreshEnvironment());
  ASSERT_TRUE(environment);
  EXPECT_TRUE(environment->socialConnections.empty());
  const auto signedOut = main.await(library.sessionToken(std::nullopt, 10s, false));
  ASSERT_TRUE(signedOut);
  EXPECT_FALSE(*signedOut);
  EXPECT_TRUE(main.await(library.signOut(std::nullopt)));
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
