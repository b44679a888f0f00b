#include "velunor/service/recognition/model_download.hpp"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>

namespace velunor::service::recognition {

namespace {

bool name_part(std::string_view part) {
  if (part.empty() || part == "." || part == ".." || part.size() > 96) return false;
  for (const char c : part)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
  return true;
}

std::optional<long> seconds_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  long value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size() || value <= 0) return std::nullopt;
  return value;
}

// What the hub says of one file before it is fetched.
struct Description {
  long status = 0;
  std::uint64_t size = 0;
  std::string sha256;  // empty when the hub names none
};

struct Curl {
  Curl() : handle(curl_easy_init()) {}
  ~Curl() {
    if (handle != nullptr) curl_easy_cleanup(handle);
  }
  Curl(const Curl&) = delete;
  Curl& operator=(const Curl&) = delete;
  CURL* handle;
};

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::size_t header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto& description = *static_cast<Description*>(user);
  std::string line(data, size * count);
  const auto colon = line.find(':');
  if (colon == std::string::npos) return size * count;
  const auto key = lower(line.substr(0, colon));
  auto value = line.substr(colon + 1);
  const auto first = value.find_first_not_of(" \t\"");
  const auto last = value.find_last_not_of(" \t\r\n\"");
  value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
  const auto is_sha256 = value.size() == 64 && value.find_first_not_of("0123456789abcdef") == std::string::npos;
  // A redirected file's own checksum and size are the linked ones.
  if (key == "x-linked-etag" && is_sha256) description.sha256 = value;
  if (key == "etag" && is_sha256 && description.sha256.empty()) description.sha256 = value;
  if (key == "x-linked-size" || (key == "content-length" && description.size == 0)) {
    std::uint64_t size_value = 0;
    std::from_chars(value.data(), value.data() + value.size(), size_value);
    if (size_value > 0) description.size = size_value;
  }
  return size * count;
}

void common_options(CURL* curl, const std::string& url, const ModelHub& hub) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "velunor-service");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(hub.description_time.count()));
}

std::expected<Description, std::string> describe(const std::string& url, const ModelHub& hub) {
  Curl curl;
  if (curl.handle == nullptr) return std::unexpected(std::string("the download cannot start"));
  Description description;
  common_options(curl.handle, url, hub);
  curl_easy_setopt(curl.handle, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl.handle, CURLOPT_TIMEOUT, static_cast<long>(hub.description_time.count()));
  curl_easy_setopt(curl.handle, CURLOPT_HEADERFUNCTION, header_line);
  curl_easy_setopt(curl.handle, CURLOPT_HEADERDATA, &description);
  const auto result = curl_easy_perform(curl.handle);
  if (result != CURLE_OK)
    return std::unexpected(std::string("the model hub cannot be reached: ") + curl_easy_strerror(result));
  curl_easy_getinfo(curl.handle, CURLINFO_RESPONSE_CODE, &description.status);
  return description;
}

struct Transfer {
  std::FILE* file = nullptr;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::string_view name;
  const DownloadProgress* progress = nullptr;
};

std::size_t body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const auto written = std::fwrite(data, size, count, transfer.file);
  transfer.done += written * size;
  if (*transfer.progress) (*transfer.progress)(transfer.name, transfer.done, transfer.total);
  return written * size;
}

std::optional<std::string> sha256_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::vector<char> buffer(1 << 20);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.gcount() > 0) EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest.data(), &length);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    static constexpr char kDigits[] = "0123456789abcdef";
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 15];
  }
  return hex;
}

std::optional<std::string> fetch_file(const std::string& url, const std::filesystem::path& target,
                                      std::string_view name, const ModelHub& hub, const DownloadProgress& progress) {
  auto described = describe(url, hub);
  if (!described) return described.error();
  if (described->status == 401 || described->status == 403 || described->status == 404)
    return "the model hub has no " + std::string(name) + " for this model (HTTP " + std::to_string(described->status) +
           ")";
  if (described->status != 200)
    return "the model hub answered HTTP " + std::to_string(described->status) + " for " + std::string(name);
  const auto partial = std::filesystem::path(target.string() + ".part");
  std::error_code error;
  std::uint64_t have = std::filesystem::exists(partial, error) ? std::filesystem::file_size(partial, error) : 0;
  if (error || (described->size > 0 && have > described->size)) {
    std::filesystem::remove(partial, error);
    have = 0;
  }
  if (described->size == 0 || have < described->size) {
    std::FILE* file = std::fopen(partial.c_str(), have > 0 ? "ab" : "wb");
    if (file == nullptr) return "the model cannot be written to " + partial.parent_path().string();
    Transfer transfer{file, have, described->size, name, &progress};
    Curl curl;
    common_options(curl.handle, url, hub);
    curl_easy_setopt(curl.handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.handle, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(have));
    curl_easy_setopt(curl.handle, CURLOPT_WRITEFUNCTION, body);
    curl_easy_setopt(curl.handle, CURLOPT_WRITEDATA, &transfer);
    // A transfer that stalls for the stall time is given up (and resumed
    // by the next try); a slow but moving one goes on.
    curl_easy_setopt(curl.handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(hub.stall_time.count()));
    const auto result = curl_easy_perform(curl.handle);
    long status = 0;
    curl_easy_getinfo(curl.handle, CURLINFO_RESPONSE_CODE, &status);
    std::fclose(file);
    if (result != CURLE_OK) return "the download of " + std::string(name) + " stopped: " + curl_easy_strerror(result);
    if (have > 0 && status == 200) {
      // The server sent the whole file again rather than the rest of it.
      std::filesystem::remove(partial, error);
      return "the model hub does not resume downloads: " + std::string(name) + " is fetched again on the next try";
    }
  }
  const auto size = std::filesystem::file_size(partial, error);
  if (error || (described->size > 0 && size != described->size)) return std::string(name) + " arrived cut short";
  if (!described->sha256.empty()) {
    const auto sum = sha256_of(partial);
    if (!sum || *sum != described->sha256) {
      std::filesystem::remove(partial, error);
      return std::string(name) + " does not have the SHA-256 the model hub publishes for it, and was deleted";
    }
  }
  std::filesystem::rename(partial, target, error);
  if (error) return std::string(name) + " cannot be put in place: " + error.message();
  return std::nullopt;
}

}  // namespace

ModelHub ModelHub::from_environment(const std::function<std::optional<std::string>(const char*)>& environment) {
  ModelHub hub;
  if (auto endpoint = environment("HF_ENDPOINT"); endpoint && !endpoint->empty()) {
    hub.endpoint = *endpoint;
    while (!hub.endpoint.empty() && hub.endpoint.back() == '/') hub.endpoint.pop_back();
  }
  if (auto offline = environment("HF_HUB_OFFLINE")) {
    const auto value = lower(*offline);
    hub.offline = value == "1" || value == "true" || value == "yes" || value == "on";
  }
  if (auto seconds = seconds_of(environment("HF_HUB_ETAG_TIMEOUT")))
    hub.description_time = std::chrono::seconds(*seconds);
  if (auto seconds = seconds_of(environment("HF_HUB_DOWNLOAD_TIMEOUT")))
    hub.stall_time = std::chrono::seconds(*seconds);
  return hub;
}

std::optional<std::filesystem::path> model_cache(
    const std::function<std::optional<std::string>(const char*)>& environment) {
  if (auto xdg = environment("XDG_CACHE_HOME"); xdg && !xdg->empty() && xdg->front() == '/')
    return std::filesystem::path(*xdg) / "velunor-service" / "models";
  if (auto home = environment("HOME"); home && !home->empty())
    return std::filesystem::path(*home) / ".cache/velunor-service/models";
  return std::nullopt;
}

std::optional<std::filesystem::path> model_folder(const std::filesystem::path& cache, std::string_view name) {
  const auto slash = name.find('/');
  if (slash == std::string_view::npos || !name_part(name.substr(0, slash)) || !name_part(name.substr(slash + 1)))
    return std::nullopt;
  return cache / (std::string(name.substr(0, slash)) + "--" + std::string(name.substr(slash + 1)));
}

bool model_complete(const std::filesystem::path& folder) {
  std::error_code error;
  for (const auto file : kModelFiles)
    if (!std::filesystem::is_regular_file(folder / file, error)) return false;
  return true;
}

std::expected<std::filesystem::path, std::string> fetch_model(std::string_view name, const std::filesystem::path& cache,
                                                              const ModelHub& hub, const DownloadProgress& progress) {
  const auto folder = model_folder(cache, name);
  if (!folder) return std::unexpected("not a model's name (owner/name): " + std::string(name));
  if (model_complete(*folder)) return *folder;
  if (hub.offline)
    return std::unexpected("the speech model " + std::string(name) +
                           " is not downloaded, and HF_HUB_OFFLINE forbids the network");
  std::error_code error;
  std::filesystem::create_directories(*folder, error);
  if (error) return std::unexpected("the model cache cannot be made: " + folder->string() + ": " + error.message());
  global_init();
  for (const auto file : kModelFiles) {
    const auto target = *folder / file;
    if (std::filesystem::is_regular_file(target, error)) continue;
    const auto url = hub.endpoint + "/" + std::string(name) + "/resolve/main/" + std::string(file);
    if (auto failed = fetch_file(url, target, file, hub, progress)) return std::unexpected(*failed);
  }
  return *folder;
}

}  // namespace velunor::service::recognition
