#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temporary_directory.hpp"
#include "velunor/client/reliability/store_layout.hpp"

namespace velunor::client::reliability::store {
namespace {

TEST(StoreLayout, NamesAreCheckedAndNothingIsCreated) {
  struct Case {
    std::string name;
    bool accepted;
  };
  const Case cases[] = {
      {"com.example.velunor", true},
      {"Velunor-2", true},
      {std::string(255, 'a'), true},
      {std::string(256, 'a'), false},
      {"", false},
      {".hidden", false},
      {"a/b", false},
      {"..", false},
      {"a b", false},
      {"caf\xc3\xa9", false},
      {"a_b", false},
  };
  for (const Case& c : cases) {
    const auto path = laid_out("/var/velunor", c.name, StoreLayout::reliability_queue);
    EXPECT_EQ(path.has_value(), c.accepted) << c.name;
    if (path) {
      EXPECT_EQ(*path, std::filesystem::path("/var/velunor") / c.name / "ReliabilityQueue");
    } else {
      EXPECT_EQ(path.error(), error::ClientError::local(error::LocalFailure::configuration));
    }
  }
}

TEST(StoreLayout, RootsMustBeAbsoluteUtf8Paths) {
  EXPECT_FALSE(laid_out("relative/root", "com.example.velunor", StoreLayout::reliability_queue));
  EXPECT_FALSE(laid_out("", "com.example.velunor", StoreLayout::reliability_queue));
  EXPECT_FALSE(laid_out("/root\xff", "com.example.velunor", StoreLayout::reliability_queue));
  EXPECT_EQ(*laid_out("/r", "n", StoreLayout::dictation_traces), std::filesystem::path("/r/n/DictationTraceQueue"));
}

TEST(StoreLayout, LayingOutCreatesNothing) {
  const client::testing::TemporaryDirectory root;
  ASSERT_TRUE(laid_out(root.path().string(), "com.example.velunor", StoreLayout::reliability_queue));
  EXPECT_TRUE(std::filesystem::is_empty(root.path()));
}

TEST(StoreLayout, FileNames) {
  EXPECT_EQ(temporary_name(StoreLayout::reliability_queue.queue_file), ".reliability-queue.v1.json.tmp");
  EXPECT_EQ(StoreLayout::reliability_queue.marker_file, "in-flight.v1");
  EXPECT_FALSE(StoreLayout::dictation_traces.marker_file);
}

}  // namespace
}  // namespace velunor::client::reliability::store
