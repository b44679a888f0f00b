// The identity provider's bridge with the test as the shell: a real C table
// registered through the real registration export, the shell's objects under
// the test's own odd handles, and every answer given through the reply
// exports of the C header.

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <barrier>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sample_buffers.hpp"
#include "values/value_tables.hpp"
#include "velunor/ffi/generated/client_ports_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/ports/exclusion_bridge.hpp"
#include "velunor/ffi/ports/identity_bridge.hpp"
#include "velunor/ffi/ports/signer_bridge.hpp"
#include "velunor/ffi/ports/store_bridge.hpp"

namespace velunor::ffi::ports {
namespace {

using testing::outcome;
using testing::tag;
using testing::text_of;

namespace asio = boost::asio;
namespace gen = generated;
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

}  // namespace
}  // namespace velunor::ffi::ports
