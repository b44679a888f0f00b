// The identity, key, secure store and backup exclusion bridges with the test
// as the shell: real C tables registered through the real registration
// exports, the shell's objects under the test's own odd handles, and every
// answer given through the reply exports of the C header.

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <barrier>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "velunor/async/spawned.hpp"
#include "sample_buffers.hpp"
#include "values/value_tables.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/client/cache/file_store.hpp"
#include "velunor/client/identity/device_key_record.hpp"
#include "velunor/client/identity/p256.hpp"
#include "velunor/client/identity/sealed_device_key_store.hpp"
#include "velunor/client/testing/in_memory_ports.hpp"
#include "velunor/ffi/generated/client_ports_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/ports/exclusion_bridge.hpp"
#include "velunor/ffi/ports/identity_bridge.hpp"
#include "velunor/ffi/ports/signer_bridge.hpp"
#include "velunor/ffi/ports/store_bridge.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/proof/message.hpp"
#include "velunor/protocol/proof/signature.hpp"

namespace velunor::ffi::ports {
namespace {

using testing::outcome;
using testing::tag;
using testing::text_of;

namespace asio = boost::asio;
namespace gen = generated;
using client::identity::KeyFailure;
using client::identity::SecureStoreFailure;
using testing::Bytes;
using testing::received;
using testing::shell_buffer;
using testing::text_bytes;

constexpr std::uint64_t provider_handle = 1;

// What the shell's identity provider was asked, and how it answers.
struct IdentityShell {
  std::mutex mutex;
  // "access_token 2": the method and the reply's handle, in call order.
  std::vector<std::string> calls;
  std::vector<std::uint64_t> replies;
  std::vector<std::string> texts;               // address, code
  std::vector<std::uint64_t> challenges;        // challenge handles handed back
  std::vector<std::uint64_t> challenges_freed;  // slot 0 of IdentityChallenge
  // Runs inside the port call, before it returns.
  std::function<void(const std::string& method, std::uint64_t reply)> inside;
};
IdentityShell* shell = nullptr;

void note(const char* method, std::uint64_t reply) {
  {
    std::lock_guard lock(shell->mutex);
    shell->calls.push_back(method);
    shell->replies.push_back(reply);
  }
  if (shell->inside) shell->inside(method, reply);
}

#define VELUNOR_REPLY_SLOT(method) \
  [](std::uint64_t, std::uint64_t reply, std::int8_t*, CoreCallStatus*) { note(#method, reply); }

const IdentityProviderCallbackTable identity_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    VELUNOR_REPLY_SLOT(access_token),
    VELUNOR_REPLY_SLOT(refreshed_access_token),
    VELUNOR_REPLY_SLOT(state),
    VELUNOR_REPLY_SLOT(sign_out),
    VELUNOR_REPLY_SLOT(account_email),
    [](std::uint64_t, CoreBuffer route, std::uint64_t reply, std::int8_t*, CoreCallStatus*) {
      const auto bytes = received(route);
      shell->texts.push_back(std::to_string(bytes.size()) + " route bytes");
      note("sign_in", reply);
    },
    [](std::uint64_t, CoreBuffer address, std::uint64_t reply, std::int8_t*, CoreCallStatus*) {
      shell->texts.push_back(text_of(address));
      note("start_email_code", reply);
    },
    [](std::uint64_t, CoreBuffer code, std::uint64_t challenge, std::uint64_t reply, std::int8_t*, CoreCallStatus*) {
      shell->texts.push_back(text_of(code));
      shell->challenges.push_back(challenge);
      note("verify_email_code", reply);
    },
    [](std::uint64_t, std::uint64_t challenge, std::uint64_t reply, std::int8_t*, CoreCallStatus*) {
      shell->challenges.push_back(challenge);
      note("resend_email_code", reply);
    },
    VELUNOR_REPLY_SLOT(social_providers),
};

#undef VELUNOR_REPLY_SLOT

// The shell's challenge objects: a clone is the same object under the same
// odd handle plus 100.
const IdentityChallengeCallbackTable challenge_table{
    [](std::uint64_t handle) { shell->challenges_freed.push_back(handle); },
    [](std::uint64_t handle) { return handle + 100; },
};

// A failure as the shell writes it: its case number, from 1.
Bytes failure(IdentityFailure value) { return tag(static_cast<std::int32_t>(value) + 1); }

// The status an export gave: "0", or the code and the error text.

// The reply exports as the shell calls them: each call consumes a fresh clone
// of the handle, as the shell's wrappers do.
std::string finish_token(std::uint64_t reply, const std::string& token) {
  CoreCallStatus status{};
  velunor_ffi_fn_method_tokenreply_finish(velunor_ffi_fn_clone_tokenreply(reply, &status),
                                          shell_buffer(text_bytes(token)), &status);
  return outcome(status);
}
std::string fail_token(std::uint64_t reply, const Bytes& failure_bytes) {
  CoreCallStatus status{};
  velunor_ffi_fn_method_tokenreply_fail(velunor_ffi_fn_clone_tokenreply(reply, &status), shell_buffer(failure_bytes),
                                        &status);
  return outcome(status);
}
bool token_cancelled(std::uint64_t reply) {
  CoreCallStatus status{};
  return velunor_ffi_fn_method_tokenreply_is_cancelled(velunor_ffi_fn_clone_tokenreply(reply, &status), &status) != 0;
}

// What an identity operation ended with, as the tests compare it.
std::string shown(const std::expected<protocol::Secret, IdentityFailure>& token) {
  return token ? "token " + std::string(token->view()) : "failure " + std::string(name(token.error()));
}
std::string shown(const std::expected<void, IdentityFailure>& done) {
  return done ? "done" : "failure " + std::string(name(done.error()));
}
std::string shown(IdentityState state) { return "state " + std::string(name(state)); }
std::string shown(const std::optional<std::string>& email) { return email ? "email " + *email : "no email"; }
std::string shown(const SocialSignIn& offered) {
  std::ostringstream out;
  out << offered;
  return out.str();
}
std::string shown(const std::expected<EmailChallenge, IdentityFailure>& challenge) {
  return challenge ? "challenge" : "failure " + std::string(name(challenge.error()));
}

// One operation running on the test's own context: its outcome, shown, once
// it ended, or "aborted".
class Running {
 public:
  template <typename T>
  Running(asio::io_context& context, asio::awaitable<T> operation)
      : abort_(std::make_shared<asio::cancellation_signal>()), outcome_(std::make_shared<std::string>()) {
    asio::co_spawn(context, std::move(operation),
                   asio::bind_cancellation_slot(abort_->slot(), [out = outcome_](std::exception_ptr error, T value) {
                     *out = error ? "aborted" : shown(value);
                   }));
    settle(context);
  }
  void abort(asio::io_context& context) {
    abort_->emit(asio::cancellation_type::terminal);
    settle(context);
  }
  static void settle(asio::io_context& context) {
    context.restart();
    context.poll();
  }
  const std::string& outcome() const { return *outcome_; }

 private:
  std::shared_ptr<asio::cancellation_signal> abort_;
  std::shared_ptr<std::string> outcome_;
};

class IdentityBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell = &state_;
    velunor_ffi_fn_init_callback_vtable_identityprovider(&identity_table);
    velunor_ffi_fn_init_callback_vtable_identitychallenge(&challenge_table);
    bridge_ =
        std::make_unique<IdentityBridge>(Converter<std::shared_ptr<gen::IdentityProvider>>::lift(provider_handle));
  }
  void TearDown() override {
    bridge_.reset();
    shell = nullptr;
  }
  std::uint64_t last_reply() const { return state_.replies.back(); }

  IdentityShell state_;
  asio::io_context context_;
  std::unique_ptr<IdentityBridge> bridge_;
};

TEST_F(IdentityBridgeTest, TheFirstReadableAnswerOfATokenReplyCountsAndTheRestAreDropped) {
  struct Row {
    const char* what;
    std::function<void(std::uint64_t reply)> shell_answers;
    std::string outcome;
  };
  const std::vector<Row> rows{
      {"finish twice",
       [](std::uint64_t reply) {
         EXPECT_EQ(finish_token(reply, "first"), "0");
         EXPECT_EQ(finish_token(reply, "second"), "0") << "the shell gets no error";
       },
       "token first"},
      {"fail (rateLimited) then finish",
       [](std::uint64_t reply) {
         EXPECT_EQ(fail_token(reply, failure(IdentityFailure::rateLimited)), "0");
         EXPECT_EQ(finish_token(reply, "late"), "0");
       },
       "failure rateLimited"},
      {"a failure tag no case has, then finish",
       [](std::uint64_t reply) {
         const auto refused = fail_token(reply, tag(15));
         EXPECT_TRUE(refused.starts_with("2 Failed to convert arg 'failure':")) << refused;
         EXPECT_FALSE(token_cancelled(reply)) << "the reply still waits";
         EXPECT_EQ(finish_token(reply, "valid"), "0");
       },
       "token valid"},
      {"released unanswered",
       [](std::uint64_t reply) {
         CoreCallStatus status{};
         velunor_ffi_fn_free_tokenreply(reply, &status);
       },
       "failure cancelled"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Running token(context_, bridge_->access_token());
    ASSERT_EQ(state_.calls.back(), "access_token") << "asked on the first run";
    const auto reply = last_reply();
    EXPECT_FALSE(token_cancelled(reply)) << "the core still waits";
    row.shell_answers(reply);
    Running::settle(context_);
    EXPECT_EQ(token.outcome(), row.outcome);
    if (row.outcome != "failure cancelled") {
      EXPECT_TRUE(token_cancelled(reply)) << "answered";
      CoreCallStatus status{};
      velunor_ffi_fn_free_tokenreply(reply, &status);
    }
  }
}

TEST_F(IdentityBridgeTest, EveryReplyReleasedUnansweredGivesItsFallback) {
  using Free = void (*)(std::uint64_t, CoreCallStatus*);
  struct Row {
    const char* method;
    std::function<Running(asio::io_context&, IdentityBridge&)> start;
    Free release;
    std::string outcome;
  };
  const std::vector<Row> rows{
      {"access_token", [](auto& c, auto& b) { return Running(c, b.access_token()); }, velunor_ffi_fn_free_tokenreply,
       "failure cancelled"},
      {"refreshed_access_token", [](auto& c, auto& b) { return Running(c, b.refreshed_access_token()); },
       velunor_ffi_fn_free_tokenreply, "failure cancelled"},
      {"state", [](auto& c, auto& b) { return Running(c, b.state()); }, velunor_ffi_fn_free_identitystatereply,
       "state signedOut"},
      {"sign_out", [](auto& c, auto& b) { return Running(c, b.sign_out()); }, velunor_ffi_fn_free_donereply,
       "failure cancelled"},
      {"sign_in",
       [](auto& c, auto& b) {
         using features::generated::BrowserRoute;
         return Running(c, b.sign_in(BrowserRoute{BrowserRoute::hosted{}}));
       },
       velunor_ffi_fn_free_donereply, "failure cancelled"},
      {"social_providers", [](auto& c, auto& b) { return Running(c, b.social()); }, velunor_ffi_fn_free_socialreply,
       "SocialSignIn { google: false, apple: false }"},
      {"account_email", [](auto& c, auto& b) { return Running(c, b.account_email()); }, velunor_ffi_fn_free_emailreply,
       "no email"},
      {"start_email_code", [](auto& c, auto& b) { return Running(c, b.start_email_code("a@example.com")); },
       velunor_ffi_fn_free_challengereply, "failure cancelled"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.method);
    auto running = row.start(context_, *bridge_);
    ASSERT_EQ(state_.calls.back(), row.method);
    EXPECT_EQ(running.outcome(), "");
    CoreCallStatus status{};
    row.release(last_reply(), &status);
    Running::settle(context_);
    EXPECT_EQ(running.outcome(), row.outcome);
  }
}

TEST_F(IdentityBridgeTest, RepliesThatDoNotLiftNameTheArgumentAndKeepWaiting) {
  struct Row {
    const char* what;
    std::function<Running(asio::io_context&, IdentityBridge&)> start;
    std::function<CoreCallStatus(std::uint64_t)> unreadable;
    const char* argument;
    std::function<void(std::uint64_t)> valid;
    std::string outcome;
    void (*release)(std::uint64_t, CoreCallStatus*);
  };
  // The shell hands each call a clone of its handle, as its wrappers do.
  auto call = [](auto clone, auto export_, auto... arguments) {
    return [=](std::uint64_t reply) {
      CoreCallStatus status{};
      export_(clone(reply, &status), arguments..., &status);
      return status;
    };
  };
  auto buffer_call = [](auto clone, auto export_, Bytes bytes) {
    return [=](std::uint64_t reply) {
      CoreCallStatus status{};
      export_(clone(reply, &status), shell_buffer(bytes), &status);
      return status;
    };
  };
  const std::vector<Row> rows{
      {"done failure 15", [](auto& c, auto& b) { return Running(c, b.sign_out()); },
       buffer_call(velunor_ffi_fn_clone_donereply, velunor_ffi_fn_method_donereply_fail, tag(15)), "failure",
       [](std::uint64_t reply) {
         CoreCallStatus status{};
         velunor_ffi_fn_method_donereply_finish(velunor_ffi_fn_clone_donereply(reply, &status), &status);
       },
       "done", velunor_ffi_fn_free_donereply},
      {"state 3", [](auto& c, auto& b) { return Running(c, b.state()); },
       buffer_call(velunor_ffi_fn_clone_identitystatereply, velunor_ffi_fn_method_identitystatereply_finish, tag(3)),
       "state",
       [](std::uint64_t reply) {
         CoreCallStatus status{};
         velunor_ffi_fn_method_identitystatereply_finish(velunor_ffi_fn_clone_identitystatereply(reply, &status),
                                                         shell_buffer(tag(1)), &status);
       },
       "state signedIn", velunor_ffi_fn_free_identitystatereply},
      {"email option tag 2", [](auto& c, auto& b) { return Running(c, b.account_email()); },
       buffer_call(velunor_ffi_fn_clone_emailreply, velunor_ffi_fn_method_emailreply_finish, Bytes{2}), "email",
       [](std::uint64_t reply) {
         CoreCallStatus status{};
         Bytes email{1};
         const auto address = testing::text("me@example.com");
         email.insert(email.end(), address.begin(), address.end());
         velunor_ffi_fn_method_emailreply_finish(velunor_ffi_fn_clone_emailreply(reply, &status), shell_buffer(email),
                                                 &status);
       },
       "email me@example.com", velunor_ffi_fn_free_emailreply},
      {"google byte 2", [](auto& c, auto& b) { return Running(c, b.social()); },
       call(velunor_ffi_fn_clone_socialreply, velunor_ffi_fn_method_socialreply_finish, std::int8_t{2}, std::int8_t{0}),
       "google",
       [](std::uint64_t reply) {
         CoreCallStatus status{};
         velunor_ffi_fn_method_socialreply_finish(velunor_ffi_fn_clone_socialreply(reply, &status), 1, 0, &status);
       },
       "SocialSignIn { google: true, apple: false }", velunor_ffi_fn_free_socialreply},
      {"apple byte 7", [](auto& c, auto& b) { return Running(c, b.social()); },
       call(velunor_ffi_fn_clone_socialreply, velunor_ffi_fn_method_socialreply_finish, std::int8_t{0}, std::int8_t{7}),
       "apple",
       [](std::uint64_t reply) {
         CoreCallStatus status{};
         velunor_ffi_fn_method_socialreply_finish(velunor_ffi_fn_clone_socialreply(reply, &status), 0, 1, &status);
       },
       "SocialSignIn { google: false, apple: true }", velunor_ffi_fn_free_socialreply},
      {"challenge failure 0", [](auto& c, auto& b) { return Running(c, b.start_email_code("x@example.com")); },
       buffer_call(velunor_ffi_fn_clone_challengereply, velunor_ffi_fn_method_challengereply_fail, tag(0)), "failure",
       [](std::uint64_t reply) {
         CoreCallStatus status{};
         velunor_ffi_fn_method_challengereply_fail(velunor_ffi_fn_clone_challengereply(reply, &status),
                                                   shell_buffer(failure(IdentityFailure::offline)), &status);
       },
       "failure offline", velunor_ffi_fn_free_challengereply},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto running = row.start(context_, *bridge_);
    const auto reply = last_reply();
    const auto status = row.unreadable(reply);
    ASSERT_EQ(status.code, 2);
    EXPECT_TRUE(text_of(status.error_buf).starts_with(std::string("Failed to convert arg '") + row.argument + "':"));
    Running::settle(context_);
    EXPECT_EQ(running.outcome(), "") << "nothing was sent";
    row.valid(reply);
    Running::settle(context_);
    EXPECT_EQ(running.outcome(), row.outcome);
    CoreCallStatus freed{};
    row.release(reply, &freed);
  }
}

TEST_F(IdentityBridgeTest, IsCancelledOnceAnsweredOrOnceTheCoreStoppedWaiting) {
  Running answered(context_, bridge_->access_token());
  const auto first = last_reply();
  EXPECT_FALSE(token_cancelled(first));
  EXPECT_EQ(finish_token(first, "t"), "0");
  EXPECT_TRUE(token_cancelled(first)) << "right after finish, before the core took the value";

  Running aborted(context_, bridge_->refreshed_access_token());
  const auto second = last_reply();
  EXPECT_FALSE(token_cancelled(second));
  aborted.abort(context_);
  EXPECT_EQ(aborted.outcome(), "aborted");
  EXPECT_TRUE(token_cancelled(second));
  EXPECT_EQ(finish_token(second, "too late"), "0") << "dropped without an error";

  Running::settle(context_);
  EXPECT_EQ(answered.outcome(), "token t");
  CoreCallStatus status{};
  velunor_ffi_fn_free_tokenreply(first, &status);
  velunor_ffi_fn_free_tokenreply(second, &status);
}

TEST_F(IdentityBridgeTest, AnAnswerGivenInsideThePortCallIsDelivered) {
  state_.inside = [](const std::string& method, std::uint64_t reply) {
    CoreCallStatus status{};
    if (method == "state") {
      velunor_ffi_fn_method_identitystatereply_finish(velunor_ffi_fn_clone_identitystatereply(reply, &status),
                                                      shell_buffer(tag(1)), &status);
      velunor_ffi_fn_free_identitystatereply(reply, &status);
    } else if (method == "access_token") {
      velunor_ffi_fn_method_tokenreply_finish(velunor_ffi_fn_clone_tokenreply(reply, &status),
                                              shell_buffer(text_bytes("at once")), &status);
      velunor_ffi_fn_free_tokenreply(reply, &status);
    }
  };
  Running state(context_, bridge_->state());
  Running token(context_, bridge_->access_token());
  EXPECT_EQ(state.outcome(), "state signedIn");
  EXPECT_EQ(token.outcome(), "token at once");
}

TEST_F(IdentityBridgeTest, ManyThreadsAnsweringOneReplyDeliverExactlyOneOfTheirValues) {
  constexpr int threads = 8;
  for (int round = 0; round < 20; ++round) {
    Running token(context_, bridge_->access_token());
    const auto reply = last_reply();
    std::barrier start(threads);
    std::vector<std::thread> answering;
    for (int i = 0; i < threads; ++i) {
      answering.emplace_back([&, i] {
        start.arrive_and_wait();
        if (i % 2 == 0) {
          finish_token(reply, "token-" + std::to_string(i));
        } else {
          fail_token(reply, failure(IdentityFailure::offline));
        }
        token_cancelled(reply);
      });
    }
    for (auto& thread : answering) thread.join();
    Running::settle(context_);
    const auto& got = token.outcome();
    EXPECT_TRUE(got == "failure offline" || (got.starts_with("token token-") && got.size() == 13)) << got;
    CoreCallStatus status{};
    velunor_ffi_fn_free_tokenreply(reply, &status);
  }
}

TEST_F(IdentityBridgeTest, EmailCodeChallengesGoBackToTheShellOnlyFromTheBridgeThatMadeThem) {
  // The shell answers start_email_code with its challenge 11.
  Running started(context_, bridge_->start_email_code("me@example.com"));
  std::optional<std::expected<EmailChallenge, IdentityFailure>> challenge;
  {
    auto task = bridge_->start_email_code("me@example.com");
    asio::co_spawn(context_, std::move(task),
                   [&](std::exception_ptr, std::expected<EmailChallenge, IdentityFailure> value) {
                     challenge.emplace(std::move(value));
                   });
    Running::settle(context_);
    CoreCallStatus status{};
    velunor_ffi_fn_method_challengereply_finish(velunor_ffi_fn_clone_challengereply(last_reply(), &status), 11,
                                                &status);
    ASSERT_EQ(status.code, 0);
    velunor_ffi_fn_free_challengereply(last_reply(), &status);
    Running::settle(context_);
  }
  ASSERT_TRUE(challenge && *challenge);
  EXPECT_EQ(state_.texts.back(), "me@example.com");

  // Challenges this bridge did not make: codeExpired, and the shell is not asked.
  IdentityBridge other(Converter<std::shared_ptr<gen::IdentityProvider>>::lift(provider_handle));
  const auto calls = state_.calls.size();
  Running foreign(context_, other.verify_email_code(**challenge, "123456"));
  Running none(context_, bridge_->resend_email_code(EmailChallenge{}));
  EXPECT_EQ(foreign.outcome(), "failure codeExpired");
  EXPECT_EQ(none.outcome(), "failure codeExpired");
  EXPECT_EQ(state_.calls.size(), calls);

  // Ours: the shell gets its own challenge back (a clone of handle 11).
  Running verify(context_, bridge_->verify_email_code(**challenge, "123456"));
  EXPECT_EQ(state_.calls.back(), "verify_email_code");
  EXPECT_EQ(state_.texts.back(), "123456");
  CoreCallStatus status{};
  velunor_ffi_fn_method_donereply_fail(velunor_ffi_fn_clone_donereply(last_reply(), &status),
                                       shell_buffer(failure(IdentityFailure::codeIncorrect)), &status);
  velunor_ffi_fn_free_donereply(last_reply(), &status);
  Running resend(context_, bridge_->resend_email_code(**challenge));
  EXPECT_EQ(state_.calls.back(), "resend_email_code");
  velunor_ffi_fn_method_donereply_finish(velunor_ffi_fn_clone_donereply(last_reply(), &status), &status);
  velunor_ffi_fn_free_donereply(last_reply(), &status);
  Running::settle(context_);
  EXPECT_EQ(verify.outcome(), "failure codeIncorrect");
  EXPECT_EQ(resend.outcome(), "done");
  EXPECT_EQ(state_.challenges, (std::vector<std::uint64_t>{111, 111}));

  // The shell's challenge lives until the setup flow lets its value go.
  EXPECT_TRUE(state_.challenges_freed.empty());
  challenge.reset();
  EXPECT_EQ(state_.challenges_freed, (std::vector<std::uint64_t>{11}));

  CoreCallStatus freed{};
  velunor_ffi_fn_free_challengereply(state_.replies.front(), &freed);
  Running::settle(context_);
  EXPECT_EQ(started.outcome(), "failure cancelled");
}

TEST(IdentityDebugForms, ShowNoTokenNoBlobAndNoItem) {
  auto [sender, receiver] = async::oneshot::channel<TokenReply::Value>();
  TokenReply reply(std::move(sender));
  std::ostringstream before;
  before << reply;
  reply.finish("secret-token-text");
  std::ostringstream after;
  after << reply;
  EXPECT_EQ(before.str(), "TokenReply { answered: false }");
  EXPECT_EQ(after.str(), "TokenReply { answered: true }");

  std::ostringstream bridges;
  bridges << IdentityBridge(nullptr) << ' ' << SignerBridge(nullptr) << ' ' << StoreBridge(nullptr) << ' '
          << ExclusionBridge(nullptr) << ' ' << EmailChallenge{};
  EXPECT_EQ(bridges.str(), "IdentityBridge SignerBridge StoreBridge ExclusionBridge EmailChallenge");
}

// --- The key signer and secure store tables, over the in-memory ports.

client::testing::InMemoryKeySigner* signer = nullptr;
client::testing::InMemorySecureStore* store = nullptr;
// Status 2 for the next call of either table.
bool raise_next = false;
// Bytes added to the next load's item beyond what the store holds.
std::size_t load_surplus = 0;

Bytes field(std::span<const std::uint8_t> bytes) {
  auto out = tag(static_cast<std::int32_t>(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}
// A serialised byte string as the core sends it: its length, then the bytes.
Bytes unfield(CoreBuffer buffer) {
  auto bytes = received(buffer);
  return Bytes(bytes.begin() + 4, bytes.end());
}

template <typename Failure, typename T>
void answer(const std::expected<T, Failure>& outcome, CoreCallStatus* status, auto write) {
  if (raise_next) {
    raise_next = false;
    status->code = 2;
    status->error_buf = shell_buffer(text_bytes("the shell's own failure"));
    return;
  }
  if (!outcome) {
    status->code = 1;
    status->error_buf = shell_buffer(tag(static_cast<std::int32_t>(outcome.error()) + 1));
    return;
  }
  if constexpr (std::is_void_v<T>) {
    write(0);
  } else {
    write(*outcome);
  }
}

const KeySignerCallbackTable signer_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, std::int8_t* result, CoreCallStatus*) { *result = signer->is_available() ? 1 : 0; },
    [](std::uint64_t, CoreBuffer* result, CoreCallStatus* status) {
      answer(signer->create(), status, [&](const client::identity::SealedKey& key) {
        auto bytes = field(key.sealed.bytes());
        const auto public_key = field(key.public_key_x963);
        bytes.insert(bytes.end(), public_key.begin(), public_key.end());
        *result = shell_buffer(bytes);
      });
    },
    [](std::uint64_t, CoreBuffer sealed, CoreBuffer* result, CoreCallStatus* status) {
      answer(signer->restore(unfield(sealed)), status, [&](const auto& key) { *result = shell_buffer(field(key)); });
    },
    [](std::uint64_t, CoreBuffer sealed, CoreBuffer message, CoreBuffer* result, CoreCallStatus* status) {
      const auto blob = unfield(sealed);
      answer(signer->sign(blob, unfield(message)), status,
             [&](const auto& signature) { *result = shell_buffer(field(signature)); });
    },
    [](std::uint64_t, CoreBuffer sealed, std::int8_t*, CoreCallStatus* status) {
      answer(signer->discard(unfield(sealed)), status, [](auto) {});
    },
    [](std::uint64_t, std::int8_t* result, CoreCallStatus*) { *result = signer->discard_needs_blob() ? 1 : 0; },
};

const SecureStoreCallbackTable store_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, std::uint32_t maximum, CoreBuffer* result, CoreCallStatus* status) {
      answer(store->load(maximum), status, [&](const std::optional<std::vector<std::uint8_t>>& item) {
        if (!item) {
          *result = shell_buffer({0});
          return;
        }
        auto bytes = *item;
        bytes.resize(bytes.size() + load_surplus, 0xEE);
        Bytes out{1};
        const auto written = field(bytes);
        out.insert(out.end(), written.begin(), written.end());
        *result = shell_buffer(out);
      });
    },
    [](std::uint64_t, CoreBuffer bytes, std::int8_t*, CoreCallStatus* status) {
      answer(store->add(unfield(bytes)), status, [](auto) {});
    },
    [](std::uint64_t, CoreBuffer bytes, std::int8_t*, CoreCallStatus* status) {
      answer(store->replace(unfield(bytes)), status, [](auto) {});
    },
    [](std::uint64_t, std::int8_t*, CoreCallStatus* status) { answer(store->remove(), status, [](auto) {}); },
};

class KeyAndStoreBridges : public ::testing::Test {
 protected:
  void SetUp() override {
    signer = &signer_port_;
    store = &store_port_;
    raise_next = false;
    load_surplus = 0;
    velunor_ffi_fn_init_callback_vtable_keysigner(&signer_table);
    velunor_ffi_fn_init_callback_vtable_securestore(&store_table);
  }
  void TearDown() override {
    signer = nullptr;
    store = nullptr;
  }

  client::testing::CallLog log_ = std::make_shared<std::vector<std::string>>();
  client::testing::InMemoryKeySigner signer_port_{log_};
  client::testing::InMemorySecureStore store_port_{log_};
  SignerBridge signer_bridge_{Converter<std::shared_ptr<gen::KeySigner>>::lift(3)};
  StoreBridge store_bridge_{Converter<std::shared_ptr<gen::SecureStore>>::lift(5)};
};

TEST_F(KeyAndStoreBridges, KeySignerAnswersAndFailuresPassThrough) {
  const auto made = signer_bridge_.create();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->public_key_x963.size(), 65u);
  EXPECT_EQ(signer_bridge_.restore(made->sealed.bytes()), made->public_key_x963);
  const Bytes message{1, 2, 3};
  const auto signature = signer_bridge_.sign(made->sealed.bytes(), message);
  ASSERT_TRUE(signature);
  EXPECT_EQ(signature->size(), 64u);
  EXPECT_TRUE(signer_bridge_.is_available());

  for (const auto failure :
       {KeyFailure::Unavailable, KeyFailure::Locked, KeyFailure::Unrecoverable, KeyFailure::Failed}) {
    SCOPED_TRACE(name(failure));
    for (const char* operation : {"create", "restore", "sign", "discard"}) signer_port_.fail_next(operation, failure);
    EXPECT_EQ(signer_bridge_.create().error(), failure);
    EXPECT_EQ(signer_bridge_.restore(made->sealed.bytes()).error(), failure);
    EXPECT_EQ(signer_bridge_.sign(made->sealed.bytes(), message).error(), failure);
    EXPECT_EQ(signer_bridge_.discard(made->sealed.bytes()).error(), failure);
  }
  raise_next = true;
  EXPECT_EQ(signer_bridge_.sign(made->sealed.bytes(), message).error(), KeyFailure::Failed)
      << "a failure the shell raised outside the declared ones";
  EXPECT_TRUE(signer_bridge_.discard(made->sealed.bytes()));
}

TEST_F(KeyAndStoreBridges, SecureStoreAnswersAndFailuresPassThroughAndAnItemOverTheMaximumIsRefused) {
  using Loaded = std::expected<std::optional<std::vector<std::uint8_t>>, SecureStoreFailure>;
  EXPECT_EQ(store_bridge_.load(16), Loaded{std::nullopt});
  ASSERT_TRUE(store_bridge_.add(text_bytes("sealed")));
  EXPECT_EQ(store_bridge_.load(16), Loaded{text_bytes("sealed")});
  ASSERT_TRUE(store_bridge_.replace(text_bytes("0123456789abcdef")));

  struct Row {
    const char* what;
    std::size_t surplus;
    std::uint32_t maximum;
    Loaded expected;
  };
  const std::vector<Row> rows{
      {"exactly the maximum", 0, 16, Loaded{text_bytes("0123456789abcdef")}},
      {"one byte over, from the shell", 1, 16, Loaded{std::unexpected(SecureStoreFailure::TooLarge)}},
      {"one byte over the maximum asked", 0, 15, Loaded{std::unexpected(SecureStoreFailure::TooLarge)}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    load_surplus = row.surplus;
    EXPECT_EQ(store_bridge_.load(row.maximum), row.expected);
  }
  load_surplus = 0;

  for (const auto failure : {SecureStoreFailure::Locked, SecureStoreFailure::Ambiguous, SecureStoreFailure::Duplicate,
                             SecureStoreFailure::Missing, SecureStoreFailure::TooLarge, SecureStoreFailure::Storage}) {
    SCOPED_TRACE(name(failure));
    for (const char* operation : {"load", "add", "replace", "remove"}) store_port_.fail_next(operation, failure);
    EXPECT_EQ(store_bridge_.load(64).error(), failure);
    EXPECT_EQ(store_bridge_.add(Bytes{1}).error(), failure);
    EXPECT_EQ(store_bridge_.replace(Bytes{1}).error(), failure);
    EXPECT_EQ(store_bridge_.remove().error(), failure);
  }
  raise_next = true;
  EXPECT_EQ(store_bridge_.remove().error(), SecureStoreFailure::Storage);
  EXPECT_TRUE(store_bridge_.remove());
  EXPECT_EQ(store_bridge_.load(64), Loaded{std::nullopt});
}

TEST_F(KeyAndStoreBridges, TheDeviceKeyStoreWorksThroughTheBridgesAndItsSignaturesVerify) {
  using Calls = std::vector<std::string>;
  auto runtime = *async::CoreRuntime::with_workers(1, "bridge-tests");
  auto run = [&]<typename T>(asio::awaitable<T> task) {
    return async::awaited_on(runtime->handle().executor(), std::move(task));
  };
  auto key_store = [&] {
    return std::make_shared<client::identity::SealedDeviceKeyStore>(
        std::make_shared<StoreBridge>(Converter<std::shared_ptr<gen::SecureStore>>::lift(5)),
        std::make_shared<SignerBridge>(Converter<std::shared_ptr<gen::KeySigner>>::lift(3)), runtime->handle());
  };
  const auto keys = key_store();
  const auto first = run(keys->identity());
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*log_, (Calls{"SecureStore::load", "KeySigner::is_available", "KeySigner::create", "KeySigner::sign",
                          "SecureStore::add"}));
  log_->clear();
  ASSERT_TRUE(run(keys->identity()).has_value());
  EXPECT_EQ(*log_, Calls{});
  ASSERT_TRUE(run(key_store()->identity()).has_value());
  EXPECT_EQ(*log_, (Calls{"SecureStore::load", "KeySigner::restore", "KeySigner::sign"}));

  const auto nonce = *protocol::generated::DeviceProofNonce::make(protocol::runtime::NativeText::from_text(
      protocol::json::canonical::base64url_encode(std::vector<std::uint8_t>(16, 0x5a))));
  const protocol::proof::DeviceProofRequest request{
      first->fingerprint,        "POST", "/v1/devices", "", protocol::Secret("{}"),
      protocol::Secret("token"), nonce,  1'700'000'000};
  const auto signature = run(keys->sign(request));
  ASSERT_TRUE(signature.has_value()) << signature.error();
  const auto message = *request.canonical_message();
  const auto point = *client::identity::DeviceKeyRecord::decode(store_port_.text())->public_key_bytes();
  EXPECT_TRUE(client::identity::p256::verifies(
      point, std::span(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()),
      *protocol::proof::signature::p1363_bytes(*signature)));
  runtime->shutdown_and_join();
}

// --- The backup exclusion table over a temporary directory.

struct ExclusionShell {
  bool refuse = false;
  std::vector<std::string> directories;
};
ExclusionShell* exclusion_shell = nullptr;

const BackupExclusionCallbackTable exclusion_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, CoreBuffer directory, std::int8_t* result, CoreCallStatus*) {
      const auto path = text_of(directory);
      exclusion_shell->directories.push_back(path);
      *result = (!exclusion_shell->refuse && std::filesystem::is_directory(path)) ? 1 : 0;
    },
};

TEST(ExclusionBridgeTest, TheSnapshotStoreSeesARefusalAsItsStorageFailure) {
  ExclusionShell state;
  exclusion_shell = &state;
  velunor_ffi_fn_init_callback_vtable_backupexclusion(&exclusion_table);
  const auto root = std::filesystem::temp_directory_path() /
                    ("velunor-exclusion-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                     std::to_string(reinterpret_cast<std::uintptr_t>(&state)));
  std::filesystem::create_directories(root);
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "refused" : "excluded");
    state.refuse = refuse;
    auto made = client::cache::FileSnapshotStore::make(
        root, "com.velunor.tests",
        std::make_shared<ExclusionBridge>(Converter<std::shared_ptr<gen::BackupExclusion>>::lift(7)));
    ASSERT_TRUE(made);
    const auto saved = (*made)->save("{}");
    if (refuse) {
      EXPECT_EQ(saved, std::unexpected(client::cache::SnapshotStoreFailure::Storage));
    } else {
      EXPECT_TRUE(saved);
    }
    ASSERT_FALSE(state.directories.empty());
    EXPECT_EQ(state.directories.back(), (*made)->directory().string());
  }
  std::filesystem::remove_all(root);
  exclusion_shell = nullptr;
}

}  // namespace
}  // namespace velunor::ffi::ports
