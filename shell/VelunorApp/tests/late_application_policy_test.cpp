// The policy slot the dictation ports ask: closed to every application until
// the core's policy is put in, then the core's answer for the operations
// asked, from any thread.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "VelunorApp/late_application_policy.hpp"

namespace VelunorApp::late_application_policy_test {
namespace {

using VelunorCore::ApplicationPolicyOperation;
using Operations = std::set<ApplicationPolicyOperation>;

// A policy allowing one application, recording what it was asked.
class OneApplicationPolicy final : public VelunorCore::CoreApplicationPolicyProtocol {
 public:
  explicit OneApplicationPolicy(std::string allowed) : allowed_(std::move(allowed)) {}

  bool allows(const std::string& bundleId, const std::vector<ApplicationPolicyOperation>& operations) const override {
    const std::scoped_lock guard(mutex_);
    asked_.emplace_back(bundleId, operations);
    return bundleId == allowed_;
  }
  std::vector<std::pair<std::string, std::vector<ApplicationPolicyOperation>>> asked() const {
    const std::scoped_lock guard(mutex_);
    return asked_;
  }

 private:
  std::string allowed_;
  mutable std::mutex mutex_;
  mutable std::vector<std::pair<std::string, std::vector<ApplicationPolicyOperation>>> asked_;
};

TEST(LateApplicationPolicy, BeforeThePolicyIsHeldEveryApplicationIsRefused) {
  const auto slot = std::make_shared<LateApplicationPolicy>();
  const auto check = slot->checker();
  for (const auto* application : {"com.example.notes", "com.example.terminal", ""}) {
    SCOPED_TRACE(application);
    EXPECT_FALSE(check(application, {ApplicationPolicyOperation::directInsert}));
    EXPECT_FALSE(check(application, {}));
    EXPECT_FALSE(slot->check(application, {ApplicationPolicyOperation::clipboardPaste}));
  }
}

TEST(LateApplicationPolicy, OnceHeldTheCoreAnswersForTheOperationsInSetOrder) {
  const auto slot = std::make_shared<LateApplicationPolicy>();
  const auto check = slot->checker();
  const auto policy = std::make_shared<OneApplicationPolicy>("com.example.notes");
  // Put in from the main thread while a core thread checks.
  std::thread([&] { slot->hold(policy); }).join();

  const Operations all{ApplicationPolicyOperation::clipboardPaste, ApplicationPolicyOperation::directInsert,
                       ApplicationPolicyOperation::replaceSelection};
  bool allowed = false;
  bool refused = true;
  std::thread([&] {
    allowed = check("com.example.notes", all);
    refused = check("com.example.terminal", {ApplicationPolicyOperation::clipboardPaste});
  }).join();
  EXPECT_TRUE(allowed);
  EXPECT_FALSE(refused);
  const std::vector<std::pair<std::string, std::vector<ApplicationPolicyOperation>>> expected{
      {"com.example.notes",
       {ApplicationPolicyOperation::directInsert, ApplicationPolicyOperation::replaceSelection,
        ApplicationPolicyOperation::clipboardPaste}},
      {"com.example.terminal", {ApplicationPolicyOperation::clipboardPaste}},
  };
  EXPECT_EQ(policy->asked(), expected);
}

TEST(LateApplicationPolicy, TheCheckKeepsTheSlotItWasTakenFrom) {
  auto slot = std::make_shared<LateApplicationPolicy>();
  slot->hold(std::make_shared<OneApplicationPolicy>("com.example.notes"));
  const auto check = slot->checker();
  slot.reset();
  EXPECT_TRUE(check("com.example.notes", {ApplicationPolicyOperation::directInsert}));
}

}  // namespace
}  // namespace VelunorApp::late_application_policy_test
