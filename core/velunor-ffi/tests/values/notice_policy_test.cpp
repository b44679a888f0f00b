// A notifier the core implements, with the test as the shell: its methods are
// reached through their exported entries, and a policy made over it calls it
// directly.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sample_buffers.hpp"
#include "velunor/ffi/generated/notices_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/notifier/notice_policy.hpp"
#include "velunor/ffi/notifier/notice_replies.hpp"

namespace velunor::ffi::notifier::notice_policy_test {

using features::notices::NoticePermission;
using features::notices::SystemNoticeContent;
using testing::shell_buffer;

// Answers every permission question authorized, inside the call, and keeps
// what it was asked.
struct CoreNotifier final : generated::Notifier {
  void authorization(const std::shared_ptr<generated::NoticePermissionReply>& reply) override {
    calls.emplace_back("authorization");
    reply->finish(NoticePermission::authorized);
  }
  void request_authorization(const std::shared_ptr<generated::NoticeGrantReply>&) override {
    calls.emplace_back("request_authorization");
  }
  void post(const SystemNoticeContent& content, const std::shared_ptr<generated::NoticePostReply>& reply) override {
    calls.push_back("post " + content.title);
    posts.push_back(reply);
  }
  void withdraw(const SystemNotice& notice) override {
    calls.push_back(notice == SystemNotice::updateReady ? "withdraw update" : "withdraw accessibility");
  }
  void open_accessibility_settings() override { calls.emplace_back("open_accessibility_settings"); }

  std::vector<std::string> calls;
  std::vector<std::shared_ptr<generated::NoticePostReply>> posts;
};

TEST(NoticePolicyCoreNotifier, IsCalledFromTheShellAndByThePolicyWithoutAProxy) {
  const auto notifier = std::make_shared<CoreNotifier>();
  const auto handle = [&] { return Converter<std::shared_ptr<generated::Notifier>>::lower(notifier); };
  CoreCallStatus status{0, {0, 0, nullptr}};

  velunor_ffi_fn_method_notifier_withdraw(handle(), shell_buffer({0, 0, 0, 2}), &status);
  velunor_ffi_fn_method_notifier_open_accessibility_settings(handle(), &status);
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(notifier->calls, (std::vector<std::string>{"withdraw update", "open_accessibility_settings"}));

  const std::uint64_t policy = velunor_ffi_fn_constructor_noticepolicy_new(handle(), &status);
  ASSERT_EQ(status.code, 0);
  velunor_ffi_fn_method_noticepolicy_registration_changed(velunor_ffi_fn_clone_noticepolicy(policy, &status), 1, 1,
                                                          &status);
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(notifier->calls, (std::vector<std::string>{"withdraw update", "open_accessibility_settings",
                                                       "authorization", "post Velunor lost accessibility access"}));
  ASSERT_EQ(notifier->posts.size(), 1u);
  EXPECT_NE(dynamic_cast<NoticePostReply*>(notifier->posts[0].get()), nullptr)
      << "the policy's own reply, not a lifted handle";
  EXPECT_FALSE(velunor_ffi_fn_method_noticepolicy_settled(velunor_ffi_fn_clone_noticepolicy(policy, &status), &status));

  // The shell lets go of the policy: the reply no longer matters.
  velunor_ffi_fn_free_noticepolicy(policy, &status);
  EXPECT_FALSE(notifier->posts[0]->is_due());
  notifier->posts[0]->finish();
  EXPECT_EQ(notifier->calls.size(), 4u);
  EXPECT_EQ(status.code, 0);
}

}  // namespace velunor::ffi::notifier::notice_policy_test
