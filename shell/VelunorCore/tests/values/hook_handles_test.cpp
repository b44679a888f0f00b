// The hook's handles against core objects made in this process: a hook the
// core implements lifts as HttpTransportHookImpl and calls the core, and the
// request and reply wrappers read the core's objects.

#include <gtest/gtest.h>

#include <memory>

#include "VelunorCore/generated/http_hook_converters.hpp"
#include "VelunorCore/generated/http_hook_objects.hpp"
#include "values/hook_entries.h"

namespace VelunorCore {
namespace hook_handles_test {

using HookConverter = BoundaryConverter<std::shared_ptr<HttpTransportHook>>;

TEST(HookHandles, AnEvenHookHandleIsTheCoresHookAndCallsIntoTheCore) {
  ensureBoundaryInitialized();
  const auto held = HookConverter::handleMap().size();
  const auto handle = velunor_test_core_hook();
  ASSERT_EQ(handle % 2, 0U);
  const auto hook = HookConverter::lift(handle);
  ASSERT_NE(std::dynamic_pointer_cast<HttpTransportHookImpl>(hook), nullptr);
  EXPECT_EQ(HookConverter::handleMap().size(), held) << "not looked up in the shell's map";

  const auto request = HttpRequest::unsafeFromHandle(velunor_test_hooked_request());
  const auto reply = HttpReply::unsafeFromHandle(velunor_test_hooked_reply());
  EXPECT_EQ(request->method(), "GET");
  EXPECT_EQ(request->path(), "/v1/x");
  EXPECT_EQ(request->target(), "/v1/x?a=1");
  EXPECT_EQ(request->header("Authorization"), std::optional<std::string>("Bearer t"));
  EXPECT_TRUE(request->body().empty());
  // Nothing waits for this reply.
  EXPECT_TRUE(reply->isCancelled());
  reply->finish(HttpAnswer{200, {}});

  const auto sent = velunor_test_core_hook_sends();
  EXPECT_TRUE(hook->send(request, reply));
  EXPECT_EQ(velunor_test_core_hook_sends(), sent + 1);
  // Lowered again, the core's hook crosses back as an even handle of the
  // core's, never through the shell's map.
  const auto again = HookConverter::lower(hook);
  EXPECT_EQ(again % 2, 0U);
  EXPECT_EQ(HookConverter::handleMap().size(), held);
  (void)HttpTransportHookImpl::unsafeFromHandle(again);
}

// A harness's own hook, which is never called here.
class SilentHook final : public HttpTransportHook {
 public:
  std::expected<void, BoundaryError<PortFailure>> send(const std::shared_ptr<HttpRequest>&,
                                                       const std::shared_ptr<HttpReply>&) override {
    return {};
  }
};

TEST(HookHandles, AnOddHookHandleIsTheHarnesssOwnObjectTakenOutOfTheMap) {
  const auto held = HookConverter::handleMap().size();
  const std::shared_ptr<HttpTransportHook> hook = std::make_shared<SilentHook>();
  const auto handle = HookConverter::lower(hook);
  ASSERT_EQ(handle % 2, 1U);
  EXPECT_EQ(HookConverter::handleMap().size(), held + 1);
  EXPECT_EQ(HookConverter::lift(handle), hook);
  EXPECT_EQ(HookConverter::handleMap().size(), held);
}

}  // namespace hook_handles_test
}  // namespace VelunorCore
