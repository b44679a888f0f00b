#pragma once

// The example screen documents kept as data beside the testing library.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velunor::features::testing::catalogue_documents {

inline std::string read(std::string_view name) {
  const std::string path = std::string(VELUNOR_FEATURES_DOCUMENTS) + "/" + std::string(name);
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.good()) << path;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// What `make` gives on each of `count` threads run at once.
template <class Make>
auto on_threads(std::size_t count, const Make& make) -> std::vector<decltype(make())> {
  std::vector<decltype(make())> results(count);
  {
    std::vector<std::jthread> threads;
    for (auto& result : results) threads.emplace_back([&result, &make] { result = make(); });
  }
  return results;
}

}  // namespace velunor::features::testing::catalogue_documents
