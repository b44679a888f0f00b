#pragma once

// The example screen documents kept as data beside the testing library.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace velunor::features::testing::catalogue_documents {

inline std::string read(std::string_view name) {
  const std::string path = std::string(VELUNOR_FEATURES_DOCUMENTS) + "/" + std::string(name);
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.good()) << path;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace velunor::features::testing::catalogue_documents
