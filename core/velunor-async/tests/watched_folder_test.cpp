#include "velunor/async/watched_folder.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "velunor/async/changes.hpp"

namespace velunor::async {
namespace {

namespace fs = std::filesystem;

constexpr auto kSafety = std::chrono::seconds(20);

std::string contents(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct WatchedFolderTest : ::testing::Test {
  WatchedFolderTest() {
    std::string pattern = (fs::temp_directory_path() / "velunor-watched-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
    root = pattern;
  }
  ~WatchedFolderTest() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // Waits for `done`, which is false at its first check: `change` runs on
  // another thread only after that check, so only a told change ends the wait.
  bool told_after(const std::function<void()>& change, const std::function<bool()>& done) {
    std::latch checked(1);
    bool first = true;
    std::thread changer([&] {
      checked.wait();
      change();
    });
    const bool held = test_changes().wait_until_for(
        [&] {
          if (std::exchange(first, false)) {
            const bool already = done();
            checked.count_down();
            return already;
          }
          return done();
        },
        kSafety);
    changer.join();
    return held;
  }

  fs::path root;
};

TEST_F(WatchedFolderTest, TellsWritesRenamesAndErasuresAlsoInFoldersMadeAfterItBegan) {
  const WatchedFolder watched(root);
  const auto deep = root / "made" / "later";
  const auto file = deep / "queue.json";
  // A store's write: a temporary file renamed over the old one, in folders
  // that did not exist when the watch began.
  EXPECT_TRUE(told_after(
      [&] {
        fs::create_directories(deep);
        std::ofstream(deep / "queue.json.tmp") << "first";
        fs::rename(deep / "queue.json.tmp", file);
      },
      [&] { return contents(file) == "first"; }));
  EXPECT_TRUE(told_after([&] { std::ofstream(file) << "second"; }, [&] { return contents(file) == "second"; }));
  EXPECT_TRUE(told_after([&] { fs::remove_all(root / "made"); }, [&] { return !fs::exists(file); }));
}

}  // namespace
}  // namespace velunor::async
