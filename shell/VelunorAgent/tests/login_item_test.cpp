// The application's own login item over the platform's registration.

#include <gtest/gtest.h>

#include "VelunorAgent/System/login_item.hpp"
#include "VelunorPlatform/Simulated/scripted_service_management.hpp"

namespace VelunorAgent::testing::login_item_test {

namespace Status = VelunorPlatform::AppServiceStatus;
using VelunorPlatform::Simulated::ScriptedServiceManagement;

TEST(MainAppLoginItem, ReadsEveryPlatformStatusAfresh) {
  const struct {
    std::int64_t platform;
    LoginItemStatus status;
  } cases[] = {
      {Status::notRegistered, LoginItemStatus::off},
      {Status::enabled, LoginItemStatus::on},
      {Status::requiresApproval, LoginItemStatus::needsApproval},
      {Status::notFound, LoginItemStatus::off},
      {4, LoginItemStatus::unavailable},
      {-1, LoginItemStatus::unavailable},
  };
  ScriptedServiceManagement services;
  MainAppLoginItem item(services);
  // One item across the rows: nothing it read before may linger.
  for (const auto& row : cases) {
    services.setStatus(row.platform);
    EXPECT_EQ(item.status(), row.status) << row.platform;
  }
}

TEST(MainAppLoginItem, ChangesTheRegistrationOrCarriesThePlatformsCode) {
  ScriptedServiceManagement services;
  MainAppLoginItem item(services);

  services.registrationLeaves(Status::requiresApproval);
  ASSERT_TRUE(item.enable());
  EXPECT_EQ(item.status(), LoginItemStatus::needsApproval);
  services.setStatus(Status::enabled);  // the user approves it
  EXPECT_EQ(item.status(), LoginItemStatus::on);

  services.failRegistration(-1);
  EXPECT_EQ(item.enable(), std::unexpected(LoginItemFailure{-1}));
  EXPECT_EQ(item.status(), LoginItemStatus::on);

  ASSERT_TRUE(item.disable());
  EXPECT_EQ(item.status(), LoginItemStatus::off);
  services.failUnregistration(3);  // nothing is registered to remove
  EXPECT_EQ(item.disable(), std::unexpected(LoginItemFailure{3}));

  EXPECT_EQ(services.settingsOpened(), 0U);
  item.openLoginItems();
  EXPECT_EQ(services.settingsOpened(), 1U);
}

}  // namespace VelunorAgent::testing::login_item_test
