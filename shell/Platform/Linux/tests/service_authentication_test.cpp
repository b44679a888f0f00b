// Sign-in against the embedded service's own program: the e-mail code, the
// session kept in the keychain across clients, its token refreshed and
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
#include "VelunorPlatform/Security/security_status.hpp"
#include "VelunorPlatform/Simulated/memory_keychain.hpp"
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

// The sign-in's secrets in the simulated keychain, which shows each call
// made and each item kept, and refuses a call when told: a call that may
// ask the person names the keychain's allowance, as an app over the
// keychain would.
class KeychainSecrets final : public VelunorShellSupport::SecretStore {
 public:
  using Error = VelunorShellSupport::SecretStoreError;

  explicit KeychainSecrets(Keychain& keychain) : keychain_(keychain) {}

  bool reachable() override { return true; }
  std::expected<std::vector<VelunorShellSupport::FoundSecret>, Error> find(
      const VelunorShellSupport::SecretQuery& query, std::size_t most, bool read,
      VelunorShellSupport::MayAsk ask) override {
    auto asked = dictionaryOf(query.address, ask);
    asked.emplace(std::string(KeychainKey::kSecReturnData), PropertyList::boolean(read));
    asked.emplace(std::string(KeychainKey::kSecMatchLimit), PropertyList::integer(static_cast<std::int64_t>(most)));
    std::optional<PropertyList> result;
    if (const auto status = keychain_.itemCopyMatching(asked, result); status != SecurityStatus::success) {
      return std::unexpected(errorOf(status));
    }
    std::vector<PropertyList> items;
    if (const auto* many = result->as<PropertyListArray>())
      items = *many;
    else
      items.push_back(*result);
    std::vector<VelunorShellSupport::FoundSecret> found;
    for (const auto& item : items) {
      const auto* data = entry(*item.as<PropertyListDictionary>(), KeychainKey::kSecValueData);
      found.push_back({"", data == nullptr
                               ? std::nullopt
                               : std::optional(VelunorShellSupport::SecretBytes(*data->as<PropertyList::Data>()))});
    }
    return found;
  }
  std::expected<void, Error> store(const VelunorShellSupport::SecretAddress& address, std::string_view label,
                                   std::span<const std::uint8_t> secret, VelunorShellSupport::MayAsk ask) override {
    auto attributes = dictionaryOf(address, ask);
    attributes.emplace(std::string(KeychainKey::kSecAttrLabel), PropertyList::text(std::string(label)));
    attributes.emplace(std::string(KeychainKey::kSecValueData), PropertyList::data({secret.begin(), secret.end()}));
    return done(keychain_.itemAdd(attributes));
  }
  std::expected<void, Error> replace(const VelunorShellSupport::SecretQuery&,
                                     std::optional<std::span<const std::uint8_t>>, std::optional<std::string_view>,
                                     VelunorShellSupport::MayAsk) override {
    ADD_FAILURE() << "the sign-in writes its item afresh";
    return std::unexpected(Error{});
  }
  std::expected<void, Error> erase(const VelunorShellSupport::SecretQuery& query,
                                   VelunorShellSupport::MayAsk ask) override {
    return done(keychain_.itemDelete(dictionaryOf(query.address, ask)));
  }

 private:
  static PropertyListDictionary dictionaryOf(const VelunorShellSupport::SecretAddress& address,
                                             VelunorShellSupport::MayAsk ask) {
    PropertyListDictionary dictionary{{std::string(KeychainKey::kSecClass),
                                       PropertyList::text(std::string(KeychainClass::kSecClassGenericPassword))}};
    if (address.service)
      dictionary.emplace(std::string(KeychainKey::kSecAttrService), PropertyList::text(*address.service));
    if (address.account)
      dictionary.emplace(std::string(KeychainKey::kSecAttrAccount), PropertyList::text(*address.account));
    if (ask == VelunorShellSupport::MayAsk::yes) {
      dictionary.emplace(std::string(KeychainKey::kSecUseAuthenticationUI),
                         PropertyList::text(std::string(KeychainAuthenticationUI::kSecUseAuthenticationUIAllow)));
    }
    return dictionary;
  }
  static Error errorOf(OSStatus status) {
    using Kind = Error::Kind;
    switch (status) {
      case SecurityStatus::itemNotFound:
        return {Kind::notFound, ""};
      case SecurityStatus::duplicateItem:
        return {Kind::duplicate, ""};
      case SecurityStatus::interactionNotAllowed:
        return {Kind::locked, ""};
      case SecurityStatus::userCanceled:
        return {Kind::refused, ""};
      case SecurityStatus::notAvailable:
        return {Kind::unavailable, ""};
      default:
        return {Kind::failed, ""};
    }
  }
  static std::expected<void, Error> done(OSStatus status) {
    if (status == SecurityStatus::success) return {};
    return std::unexpected(errorOf(status));
  }

  Keychain& keychain_;
};

AuthenticationOptions options() {
  AuthenticationOptions given;
  given.keychainService = std::string(keychainService);
  return given;
}

class ServiceSignIn : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service.started()); }

  // The sign-in's secrets in that keychain, for as long as the test runs.
  KeychainSecrets& secretsIn(Keychain& keychain) {
    return *secrets.emplace_back(std::make_unique<KeychainSecrets>(keychain));
  }
  std::unique_ptr<ServiceAuthentication> client(Keychain& over, std::optional<std::string> authority) {
    auto made = std::make_unique<ServiceAuthentication>(secretsIn(over), clock, service.origin(), std::move(authority));
    made->configure("pk_test_local", options());
    return made;
  }
  std::unique_ptr<ServiceAuthentication> client() { return client(keychain, service.authority()); }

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
  Simulated::MemoryKeychain keychain;
  std::vector<std::unique_ptr<KeychainSecrets>> secrets;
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

  // One item in the keychain, where the simulated library keeps its own.
  const auto items = keychain.items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(*entry(items[0], KeychainKey::kSecAttrService)->as<std::string>(), keychainService);
  EXPECT_EQ(*entry(items[0], KeychainKey::kSecAttrAccount)->as<std::string>(), ServiceAuthentication::sessionAccount);
  // Named for a person reading their keyring, not by the service's id.
  const auto* label = entry(items[0], KeychainKey::kSecAttrLabel);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(*label->as<std::string>(), "Velunor sign-in");

  // A restart: the next client over the same keychain has the session and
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

  // The keychain item as it was before the sign-out, for a client that
  // still holds it afterwards.
  Simulated::MemoryKeychain kept;
  kept.plant(keychain.items()[0]);

  EXPECT_TRUE(main.await(library->signOut(std::nullopt)));
  EXPECT_FALSE(library->currentSession());
  EXPECT_FALSE(library->currentUser());
  EXPECT_TRUE(keychain.items().empty());
  EXPECT_EQ(token(*library), std::nullopt);
  EXPECT_FALSE(client()->currentSession());

  // The service ended the sign-in's tokens: the stale copy's refresh is
  // refused and its session forgotten.
  auto stale = client(kept, service.authority());
  ASSERT_TRUE(stale->currentSession());
  EXPECT_EQ(token(*stale, true), std::nullopt);
  EXPECT_FALSE(stale->currentSession());
  EXPECT_TRUE(kept.items().empty());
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
  EXPECT_TRUE(keychain.items().empty());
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

TEST_F(ServiceSignIn, AnAddressWithQuotesBackslashesAndAccentsSurvivesTheRequestAndTheKeychain) {
  const std::string address = "me\"and\\you\xc3\xa9@example.org";
  auto library = client();
  signIn(*library, address);
  library = client();
  ASSERT_TRUE(library->currentUser());
  EXPECT_EQ(library->currentUser()->primaryEmailAddress, address);
}

TEST_F(ServiceSignIn, AClearedKeychainForgetsTheSession) {
  auto library = client();
  signIn(*library, "me@example.org");
  ASSERT_TRUE(library->currentSession());
  EXPECT_TRUE(main.await(library->clearAllKeychainItems()));
  EXPECT_FALSE(library->currentSession());
  EXPECT_TRUE(keychain.items().empty());
  library->configure("pk_test_local", options());
  EXPECT_FALSE(library->currentSession());
}

// Only the write of the session that the user's sign-in made may wait for
// the user (a locked keyring's unlock dialog); the reads and a refresh's
// write, which a dictation waits for, never do.
TEST_F(ServiceSignIn, OnlyTheSignInsOwnWriteMayWaitForTheUser) {
  auto library = client();
  signIn(*library, "me@example.org");
  const auto signedIn = keychain.calls().size();
  EXPECT_TRUE(token(*library, true));
  auto restarted = client();
  EXPECT_TRUE(restarted->currentSession());
  std::vector<std::string> allowing;
  const auto calls = keychain.calls();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const auto* asked =
        entry(calls[i].kind == "add" ? calls[i].attributes : calls[i].query, KeychainKey::kSecUseAuthenticationUI);
    if (asked == nullptr) continue;
    EXPECT_EQ(*asked, PropertyList::text(std::string(KeychainAuthenticationUI::kSecUseAuthenticationUIAllow)));
    EXPECT_LT(i, signedIn) << calls[i].kind << " after the sign-in";
    allowing.push_back(calls[i].kind);
  }
  EXPECT_EQ(allowing, (std::vector<std::string>{"delete", "add"}));
  EXPECT_GT(calls.size(), signedIn + 2);
}

// A keychain that is locked when the app starts hides the session only
// until it is unlocked: the next call asks again.
TEST_F(ServiceSignIn, ALockedKeychainAtStartIsAskedAgainNotTakenForSignedOut) {
  auto library = client();
  signIn(*library, "me@example.org");
  for (const auto refused : {SecurityStatus::interactionNotAllowed, SecurityStatus::notAvailable}) {
    auto restarted = client();
    keychain.failNext("copyMatching", refused);
    EXPECT_FALSE(restarted->currentSession()) << refused;
    ASSERT_TRUE(restarted->currentSession()) << refused;
    EXPECT_EQ(restarted->currentUser()->primaryEmailAddress, "me@example.org");
  }
  // No item at all is an answer: it is not asked for again.
  EXPECT_TRUE(main.await(library->clearAllKeychainItems()));
  auto fresh = client();
  EXPECT_FALSE(fresh->currentSession());
  const auto asked = keychain.calls().size();
  EXPECT_FALSE(fresh->currentSession());
  EXPECT_EQ(keychain.calls().size(), asked);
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
  auto untrusting = client(keychain, otherAuthority);
  EXPECT_EQ(errorOf(main.await(untrusting->createEmailCodeSignIn("me@example.org"))),
            AuthenticationError::urlLoading(urlError::serverCertificateUntrusted));

  // An origin that is not one.
  ServiceAuthentication nowhere(secretsIn(keychain), clock, "http://127.0.0.1:1", service.authority());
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
  ServiceAuthentication library(secretsIn(keychain), clock, silent.origin(), service.authority(), 5s);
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
  Simulated::MemoryKeychain keychain;
  KeychainSecrets secrets(keychain);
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
