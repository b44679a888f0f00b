#pragma once

// The example screen documents kept as data beside the testing library.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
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

// The document with the first `from` replaced by `to`.
inline std::string replaced(std::string_view document, std::string_view from, std::string_view to) {
  std::string text(document);
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Each entry carries its case's id, and each entry that `shows` names has
// that line among its snapshot lines: the case reached the form it was
// written for.
template <class Entries, class Cases>
void expect_forms(const Entries& entries, const Cases& cases, const std::map<std::string, std::string>& shows) {
  ASSERT_EQ(entries.size(), cases.size());
  for (std::size_t at = 0; at < entries.size(); ++at) {
    SCOPED_TRACE(entries[at].first);
    EXPECT_EQ(entries[at].first, cases[at].id);
    const auto lines = visible_lines(entries[at].second);
    if (const auto line = shows.find(entries[at].first); line != shows.end()) {
      EXPECT_NE(std::ranges::find(lines, line->second), lines.end());
    }
  }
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
