#include "VelunorPlatform/Simulated/digest_code_signing.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace VelunorPlatform::Simulated {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view signatureFile = "Contents/CodeSignature";

struct BundleCode final : StaticCode {
  explicit BundleCode(fs::path folder) : folder(std::move(folder)) {}
  fs::path folder;
};

struct TextRequirement final : CodeRequirement {
  explicit TextRequirement(std::string text) : text(std::move(text)) {}
  std::string text;
};

std::optional<std::string> contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The hexadecimal SHA-256 digest over every file of the bundle but its
// signature, in the order of their names; nothing when a file is unreadable.
std::optional<std::string> digest(const fs::path& folder) {
  std::error_code error;
  std::vector<fs::path> files;
  for (auto walk = fs::recursive_directory_iterator(folder, error);
       !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    const auto relative = walk->path().lexically_relative(folder);
    if (relative == fs::path(signatureFile)) continue;
    if (!walk->is_directory(error)) files.push_back(relative);
  }
  if (error) return std::nullopt;
  std::sort(files.begin(), files.end());
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  for (const auto& file : files) {
    const auto bytes = contents(folder / file);
    if (!bytes) return std::nullopt;
    const auto name = file.generic_string();
    const auto size = std::to_string(bytes->size());
    for (const std::string_view part : {std::string_view(name), std::string_view("\0", 1), std::string_view(size),
                                        std::string_view("\0", 1), std::string_view(*bytes)})
      if (EVP_DigestUpdate(context.get(), part.data(), part.size()) != 1) return std::nullopt;
  }
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), sum, &length) != 1) return std::nullopt;
  std::string hex;
  static constexpr char digits[] = "0123456789abcdef";
  for (unsigned int i = 0; i < length; ++i) {
    hex += digits[sum[i] >> 4];
    hex += digits[sum[i] & 0xF];
  }
  return hex;
}

struct Signature {
  std::string requirement;
  std::string digest;
};

// The signature's two lines: the requirement, then the digest.
std::optional<Signature> readSignature(const fs::path& folder) {
  const auto text = contents(folder / signatureFile);
  if (!text) return std::nullopt;
  const auto newline = text->find('\n');
  if (newline == std::string::npos) return std::nullopt;
  auto rest = text->substr(newline + 1);
  if (rest.ends_with('\n')) rest.pop_back();
  return Signature{text->substr(0, newline), std::move(rest)};
}

}  // namespace

std::expected<std::shared_ptr<const StaticCode>, SignatureFailure> DigestCodeSigning::createStaticCode(
    const std::string& path) {
  std::error_code error;
  const fs::path folder = files_->local(path);
  if (!fs::is_directory(folder, error)) return std::unexpected(SignatureFailure::notFound);
  return std::make_shared<const BundleCode>(folder);
}

std::expected<std::shared_ptr<const CodeRequirement>, SignatureFailure> DigestCodeSigning::copyDesignatedRequirement(
    const StaticCode& code) {
  const auto* bundle = dynamic_cast<const BundleCode*>(&code);
  if (!bundle) return std::unexpected(SignatureFailure::notFound);
  const auto signature = readSignature(bundle->folder);
  if (!signature) return std::unexpected(SignatureFailure::unsigned_);
  return std::make_shared<const TextRequirement>(signature->requirement);
}

std::expected<void, SignatureFailure> DigestCodeSigning::checkStaticValidity(const StaticCode& code, std::uint32_t,
                                                                             const CodeRequirement* requirement) {
  const auto* bundle = dynamic_cast<const BundleCode*>(&code);
  if (!bundle) return std::unexpected(SignatureFailure::notFound);
  const auto signature = readSignature(bundle->folder);
  if (!signature) return std::unexpected(SignatureFailure::unsigned_);
  if (digest(bundle->folder) != signature->digest) return std::unexpected(SignatureFailure::damaged);
  if (requirement) {
    const auto* wanted = dynamic_cast<const TextRequirement*>(requirement);
    if (!wanted || wanted->text != signature->requirement) return std::unexpected(SignatureFailure::requirementNotMet);
  }
  return {};
}

std::expected<std::string, SignatureFailure> DigestCodeSigning::requirementText(const CodeRequirement& requirement) {
  const auto* text = dynamic_cast<const TextRequirement*>(&requirement);
  if (!text) return std::unexpected(SignatureFailure::requirementNotMet);
  return text->text;
}

bool DigestCodeSigning::sign(const std::string& bundle, const std::string& requirement) {
  const fs::path folder = files_->local(bundle);
  std::error_code error;
  fs::remove(folder / signatureFile, error);
  const auto sum = digest(folder);
  if (!sum) return false;
  fs::create_directories((folder / signatureFile).parent_path(), error);
  std::ofstream file(folder / signatureFile, std::ios::binary | std::ios::trunc);
  file << requirement << '\n' << *sum << '\n';
  return static_cast<bool>(file.flush());
}

}  // namespace VelunorPlatform::Simulated
