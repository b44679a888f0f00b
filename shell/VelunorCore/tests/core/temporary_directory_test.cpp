#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/core_fixture.hpp"

namespace VelunorCore::testing {
namespace {

// A death test's child runs its fixture again and dies without running its
// destructors: the directory it made lies in the parent's folder, which the
// parent removes as it exits, not loose in the system's temporary folder.
TEST(TemporaryDirectoryDeathTest, WhatADyingChildMadeLiesInItsParentsFolder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::filesystem::path& root = temporaryRoot();
  ASSERT_TRUE(std::filesystem::is_directory(root));
  EXPECT_DEATH(
      {
        const TemporaryDirectory made;
        std::fprintf(stderr, "made in %s\n", made.path().parent_path().c_str());
        std::abort();
      },
      "made in " + root.string() + "\n");
  const TemporaryDirectory here;
  EXPECT_EQ(here.path().parent_path(), root);
}

}  // namespace
}  // namespace VelunorCore::testing
