// The application's own login item over its autostart entry.

#include <gtest/gtest.h>

#include <cerrno>

#include "VelunorAgent/System/login_item.hpp"
#include "VelunorPlatform/Simulated/scripted_autostart.hpp"

namespace VelunorAgent::testing::login_item_test {

using VelunorPlatform::Simulated::ScriptedAutostart;

TEST(AutostartLoginItem, ReadsTheEntryAfreshEveryTime) {
  ScriptedAutostart autostart;
  AutostartLoginItem item(autostart);
  // One item across the reads: nothing it read before may linger.
  for (const bool present : {false, true, true, false, true}) {
    autostart.setStartsAtLogin(present);
    EXPECT_EQ(item.status(), present ? LoginItemStatus::on : LoginItemStatus::off) << present;
  }
}

TEST(AutostartLoginItem, ChangesTheEntryOrCarriesThePlatformsCode) {
  ScriptedAutostart autostart;
  AutostartLoginItem item(autostart);

  ASSERT_TRUE(item.enable());
  EXPECT_EQ(item.status(), LoginItemStatus::on);
  // Enabling what is enabled already answers as the platform does.
  ASSERT_TRUE(item.enable());
  autostart.failAdding(EACCES);
  EXPECT_EQ(item.enable(), std::unexpected(LoginItemFailure{EACCES}));
  EXPECT_EQ(item.status(), LoginItemStatus::on);

  // The person removes the entry themselves: off.
  autostart.setStartsAtLogin(false);
  EXPECT_EQ(item.status(), LoginItemStatus::off);
  ASSERT_TRUE(item.disable());
  EXPECT_EQ(item.status(), LoginItemStatus::off);
  autostart.failRemoving(EROFS);
  EXPECT_EQ(item.disable(), std::unexpected(LoginItemFailure{EROFS}));

  EXPECT_EQ(autostart.entriesShown(), 0U);
  item.openLoginItems();
  EXPECT_EQ(autostart.entriesShown(), 1U);
}

}  // namespace VelunorAgent::testing::login_item_test
