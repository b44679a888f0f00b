#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velunor::service::recognition {

// The model hub as its own clients reach it, from their environment:
// HF_ENDPOINT (the hub's address), HF_HUB_OFFLINE (no network at all),
// HF_HUB_ETAG_TIMEOUT (seconds to wait for a file's description) and
// HF_HUB_DOWNLOAD_TIMEOUT (seconds a download may stall). The system's
// proxy (https_proxy, no_proxy) is honoured by the transfer itself.
struct ModelHub {
  std::string endpoint = "https://huggingface.co";
  bool offline = false;
  std::chrono::seconds description_time{10};
  std::chrono::seconds stall_time{10};

  static ModelHub from_environment(const std::function<std::optional<std::string>(const char*)>& environment);
};

// The files of a speech model the recogniser reads.
inline constexpr std::string_view kModelFiles[] = {"config.json", "generation_config.json", "vocab.json",
                                                   "merges.txt",  "added_tokens.json",      "model.safetensors"};

// Where downloaded models live: $XDG_CACHE_HOME/velunor-service/models (or
// ~/.cache/velunor-service/models); none without either.
std::optional<std::filesystem::path> model_cache(
    const std::function<std::optional<std::string>(const char*)>& environment);

// The folder a model of that name ("openai/whisper-base.en") has in the
// cache; none for a name that is not an owner and a repository.
std::optional<std::filesystem::path> model_folder(const std::filesystem::path& cache, std::string_view name);

// Whether the folder holds every file the recogniser reads.
bool model_complete(const std::filesystem::path& folder);

// A download's progress: the file, its bytes so far and in all (0 when the
// hub did not say).
using DownloadProgress = std::function<void(std::string_view file, std::uint64_t done, std::uint64_t total)>;

// Fetches the model's files from the hub's main branch into its folder in
// the cache, each file once: a file cut short is resumed where it stopped,
// and the weights are checked against the SHA-256 the hub publishes for
// them (their ETag) before they take their name. The folder, or one line
// that says why not.
std::expected<std::filesystem::path, std::string> fetch_model(std::string_view name, const std::filesystem::path& cache,
                                                              const ModelHub& hub, const DownloadProgress& progress);

}  // namespace velunor::service::recognition
