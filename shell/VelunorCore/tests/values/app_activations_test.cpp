// The activation object the core hands the shell's trust prompt: the shell
// keeps the wrapper while it observes, each `activated` reaches the core's
// listener at once, and releasing the last wrapper releases the listener.

#include <gtest/gtest.h>

#include <memory>

#include "VelunorCore/generated/setup_ports_objects.hpp"
#include "VelunorCore/load_check.hpp"
#include "values/activation_entries.h"

namespace VelunorCore {
namespace {

struct ObservingTrust : TrustPrompt {
  std::shared_ptr<AppActivations> observed;
  bool request() override { return false; }
  void observeActivations(const std::shared_ptr<AppActivations>& listener) override { observed = listener; }
  void stopActivations() override { observed.reset(); }
};

TEST(AppActivationsShell, ActivationsReachTheCoreWhileTheShellKeepsTheObject) {
  // The core calls the prompt through the table the shell registers.
  ensureBoundaryInitialized();
  auto trust = std::make_shared<ObservingTrust>();
  const auto heardBefore = velunor_test_activations_heard();
  const auto aliveBefore = velunor_test_activation_listeners_alive();

  // The core asks the shell's prompt to observe, through the prompt's table.
  CoreCallStatus status{};
  velunor_ffi_fn_method_trustprompt_observe_activations(BoundaryConverter<std::shared_ptr<TrustPrompt>>::lower(trust),
                                                        velunor_test_app_activations(), &status);
  ASSERT_EQ(status.code, 0);
  ASSERT_NE(trust->observed, nullptr);
  EXPECT_EQ(velunor_test_activation_listeners_alive(), aliveBefore + 1);

  trust->observed->activated();
  trust->observed->activated();
  EXPECT_EQ(velunor_test_activations_heard(), heardBefore + 2);

  // A second wrapper of the same object keeps it alive after the first goes.
  const auto copy = AppActivations::unsafeFromHandle(trust->observed->boundaryCloneHandle());
  trust->stopActivations();
  EXPECT_EQ(velunor_test_activation_listeners_alive(), aliveBefore + 1);
  copy->activated();
  EXPECT_EQ(velunor_test_activations_heard(), heardBefore + 3);
}

TEST(AppActivationsShell, TheLastWrapperReleasesTheCoresListener) {
  const auto aliveBefore = velunor_test_activation_listeners_alive();
  {
    const auto wrapper = BoundaryConverter<std::shared_ptr<AppActivations>>::lift(velunor_test_app_activations());
    EXPECT_EQ(velunor_test_activation_listeners_alive(), aliveBefore + 1);
  }
  EXPECT_EQ(velunor_test_activation_listeners_alive(), aliveBefore);
}

}  // namespace
}  // namespace VelunorCore
