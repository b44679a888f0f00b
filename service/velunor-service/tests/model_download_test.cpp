// The speech model's download: the hub's environment, the cache's folders,
// and fetches from the model hub the tests reach (as CI does), resumed
// from a file cut short and refused when the bytes are not the hub's.

#include "velunor/service/recognition/model_download.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "recognition/safetensors.hpp"

namespace velunor::service::recognition {
namespace {

std::function<std::optional<std::string>(const char*)> environment_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    auto found = values.find(name);
    return found == values.end() ? std::nullopt : std::optional(found->second);
  };
}

TEST(ModelDownload, TheHubIsReachedAsItsOwnClientsReachIt) {
  const auto plain = ModelHub::from_environment(environment_of({}));
  EXPECT_EQ(plain.endpoint, "https://huggingface.co");
  EXPECT_FALSE(plain.offline);
  EXPECT_EQ(plain.description_time, std::chrono::seconds(10));
  const auto set = ModelHub::from_environment(environment_of({{"HF_ENDPOINT", "https://mirror.example/"},
                                                              {"HF_HUB_OFFLINE", "1"},
                                                              {"HF_HUB_ETAG_TIMEOUT", "30"},
                                                              {"HF_HUB_DOWNLOAD_TIMEOUT", "60"}}));
  EXPECT_EQ(set.endpoint, "https://mirror.example");
  EXPECT_TRUE(set.offline);
  EXPECT_EQ(set.description_time, std::chrono::seconds(30));
  EXPECT_EQ(set.stall_time, std::chrono::seconds(60));
  for (const auto* word : {"true", "YES", "on"})
    EXPECT_TRUE(ModelHub::from_environment(environment_of({{"HF_HUB_OFFLINE", word}})).offline);
  for (const auto* word : {"0", "false", ""})
    EXPECT_FALSE(ModelHub::from_environment(environment_of({{"HF_HUB_OFFLINE", word}})).offline);
  // A time-out that is not a number of seconds keeps the default.
  EXPECT_EQ(ModelHub::from_environment(environment_of({{"HF_HUB_ETAG_TIMEOUT", "soon"}})).description_time,
            std::chrono::seconds(10));
}

TEST(ModelDownload, ModelsLiveInTheUsersCacheUnderTheirNames) {
  EXPECT_EQ(model_cache(environment_of({{"HOME", "/home/me"}})), "/home/me/.cache/velunor-service/models");
  EXPECT_EQ(model_cache(environment_of({{"HOME", "/home/me"}, {"XDG_CACHE_HOME", "/cache"}})),
            "/cache/velunor-service/models");
  EXPECT_EQ(model_cache(environment_of({{"HOME", "/home/me"}, {"XDG_CACHE_HOME", "cache"}})),
            "/home/me/.cache/velunor-service/models");
  EXPECT_FALSE(model_cache(environment_of({})));
  EXPECT_EQ(model_folder("/c", "openai/whisper-base.en"), "/c/openai--whisper-base.en");
  // Only an owner and a repository: nothing that leaves the cache.
  for (const auto* refused : {"whisper", "../x", "openai/..", "a/b/c", "/etc", "openai/", "openai/wh isper", "a/b\n"})
    EXPECT_FALSE(model_folder("/c", refused)) << refused;
}

class ModelFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/velunor-models-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    cache_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(cache_); }

  // The hub the tests reach: HF_ENDPOINT and the time-outs from the
  // environment, as the service takes them.
  static ModelHub hub() {
    return ModelHub::from_environment([](const char* name) -> std::optional<std::string> {
      const char* value = std::getenv(name);
      return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    });
  }

  std::filesystem::path cache_;
};

TEST_F(ModelFetch, AModelIsFetchedOnceResumedWhereItStoppedAndCheckedAgainstTheHub) {
  const std::string name = "openai/whisper-tiny";
  const auto folder = *model_folder(cache_, name);
  {
    auto first = hub();
    std::vector<std::uint64_t> seen;
    auto fetched = fetch_model(name, cache_, first, [&](std::string_view file, std::uint64_t done, std::uint64_t) {
      if (file == "model.safetensors") seen.push_back(done);
    });
    ASSERT_TRUE(fetched) << fetched.error();
    ASSERT_FALSE(seen.empty());
  }
  ASSERT_TRUE(model_complete(folder));
  const auto weights = folder / "model.safetensors";
  const auto size = std::filesystem::file_size(weights);
  // A download that stopped after a megabyte: the rest is fetched.
  std::vector<char> head(1 << 20);
  std::ifstream(weights, std::ios::binary).read(head.data(), static_cast<std::streamsize>(head.size()));
  std::filesystem::remove(weights);
  std::ofstream(folder / "model.safetensors.part", std::ios::binary)
      .write(head.data(), static_cast<std::streamsize>(head.size()));
  std::uint64_t first_done = 0;
  auto resumed = fetch_model(name, cache_, hub(), [&](std::string_view, std::uint64_t done, std::uint64_t) {
    if (first_done == 0) first_done = done;
  });
  ASSERT_TRUE(resumed) << resumed.error();
  EXPECT_GT(first_done, head.size());
  EXPECT_EQ(std::filesystem::file_size(weights), size);
  EXPECT_TRUE(SafeTensors::open(weights));
  // A complete model is not fetched again.
  bool fetched_again = false;
  EXPECT_TRUE(
      fetch_model(name, cache_, hub(), [&](std::string_view, std::uint64_t, std::uint64_t) { fetched_again = true; }));
  EXPECT_FALSE(fetched_again);
  // A start that is not the hub's file fails its checksum and is deleted.
  std::filesystem::remove(weights);
  std::ofstream(folder / "model.safetensors.part", std::ios::binary) << std::string(1 << 20, 'x');
  auto refused = fetch_model(name, cache_, hub(), {});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("SHA-256"), std::string::npos) << refused.error();
  EXPECT_FALSE(std::filesystem::exists(folder / "model.safetensors.part"));
  EXPECT_FALSE(std::filesystem::exists(weights));
}

TEST_F(ModelFetch, WithoutTheNetworkTheReasonIsOneLine) {
  auto offline = hub();
  offline.offline = true;
  auto refused = fetch_model("openai/whisper-tiny", cache_, offline, {});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("HF_HUB_OFFLINE"), std::string::npos);
  auto nowhere = hub();
  nowhere.endpoint = "http://127.0.0.1:9";
  auto unreachable = fetch_model("openai/whisper-tiny", cache_, nowhere, {});
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error().find('\n'), std::string::npos);
  EXPECT_NE(unreachable.error().find("cannot be reached"), std::string::npos) << unreachable.error();
  EXPECT_FALSE(fetch_model("not a name", cache_, hub(), {}));
}

}  // namespace
}  // namespace velunor::service::recognition
