#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace VelunorCore::testing {

// A value and its copy hash equally; each changed value (named by what
// changed) differs from it and hashes differently.
template <typename T>
void expectHashFollowsFields(const T& value, const std::vector<std::pair<std::string, T>>& changed) {
  const T copy = value;
  const std::hash<T> hash;
  EXPECT_EQ(hash(copy), hash(value));
  for (const auto& [what, other] : changed) {
    ASSERT_FALSE(other == value) << what;
    EXPECT_NE(hash(other), hash(value)) << what;
  }
}

}  // namespace VelunorCore::testing
