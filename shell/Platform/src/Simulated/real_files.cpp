#include "VelunorPlatform/Simulated/real_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "VelunorPlatform/Files/file_tree.hpp"

namespace VelunorPlatform::Simulated {

std::optional<std::string> RealFiles::realPath(const std::string& path, int options) {
  namespace fs = std::filesystem;
  struct stat facts {};
  const bool noFollow = (options & ExtendedAttributeOption::noFollow) != 0;
  if ((noFollow ? ::lstat(path.c_str(), &facts) : ::stat(path.c_str(), &facts)) != 0) return std::nullopt;
  std::error_code error;
  if (!noFollow) {
    auto resolved = fs::canonical(path, error);
    if (error) {
      errno = error.value();
      return std::nullopt;
    }
    return resolved.string();
  }
  // The link itself: its folder resolved, its own name kept.
  const fs::path given = fs::absolute(path, error).lexically_normal();
  if (error) {
    errno = error.value();
    return std::nullopt;
  }
  fs::path name = given.filename();
  fs::path folder = given.parent_path();
  if (name.empty()) {
    name = folder.filename();
    folder = folder.parent_path();
  }
  const auto resolvedFolder = fs::canonical(folder, error);
  if (error) {
    errno = error.value();
    return std::nullopt;
  }
  return (resolvedFolder / name).string();
}

int RealFiles::setExtendedAttribute(const std::string& path, std::string_view name, std::span<const std::uint8_t> value,
                                    std::uint32_t position, int options) {
  // Only resource forks take a position.
  if (name.empty() || position != 0) {
    errno = EINVAL;
    return -1;
  }
  const auto real = realPath(local(path), options);
  if (!real) return -1;
  std::lock_guard lock(mutex_);
  attributes_.insert_or_assign(std::pair{*real, std::string(name)},
                               std::vector<std::uint8_t>(value.begin(), value.end()));
  return 0;
}

std::optional<std::vector<std::uint8_t>> RealFiles::extendedAttribute(const std::string& path, std::string_view name,
                                                                      int options) {
  const auto real = realPath(local(path), options);
  if (!real) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto found = attributes_.find(std::pair{*real, std::string(name)});
  if (found == attributes_.end()) return std::nullopt;
  return found->second;
}

int RealFiles::removeExtendedAttribute(const std::string& path, std::string_view name, int options) {
  const auto real = realPath(local(path), options);
  if (!real) return -1;
  std::lock_guard lock(mutex_);
  if (attributes_.erase(std::pair{*real, std::string(name)}) == 0) {
    errno = ENODATA;
    return -1;
  }
  return 0;
}

std::string RealFiles::local(const std::string& path) const {
  if (root_.empty()) return path;
  return root_ + (path.starts_with('/') ? "" : "/") + path;
}

namespace {

namespace fs = std::filesystem;
using FileTree::code;
using FileTree::present;
using FileTree::trimmed;

// The text between the tags, with the markup's entities replaced.
std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    bool replaced = false;
    for (const auto& [entity, character] : entities) {
      if (text.substr(i).starts_with(entity)) {
        out += character;
        i += entity.size() - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += '&';
  }
  return out;
}

// A reader of the information markup's flat tables: text, integer and
// Boolean values under their keys.
class InformationMarkupReader {
 public:
  explicit InformationMarkupReader(std::string_view text) : text_(text) {}

  std::optional<PreferenceTable> dictionary() {
    const auto open = text_.find("<dict>");
    if (open == std::string_view::npos) return std::nullopt;
    at_ = open + 6;
    PreferenceTable entries;
    while (true) {
      const auto tag = nextTag();
      if (!tag) return std::nullopt;
      if (*tag == "/dict") return entries;
      if (*tag != "key") return std::nullopt;
      auto key = contentUntil("</key>");
      if (!key) return std::nullopt;
      const auto kind = nextTag();
      if (!kind) return std::nullopt;
      if (*kind == "true/" || *kind == "false/") {
        entries.insert_or_assign(std::move(*key), PreferenceValue::boolean(*kind == "true/"));
        continue;
      }
      if (*kind != "string" && *kind != "integer") return std::nullopt;
      auto value = contentUntil("</" + std::string(*kind) + ">");
      if (!value) return std::nullopt;
      if (*kind == "string") {
        entries.insert_or_assign(std::move(*key), PreferenceValue::text(std::move(*value)));
        continue;
      }
      std::int64_t number = 0;
      std::istringstream digits(*value);
      if (!(digits >> number) || !digits.eof()) return std::nullopt;
      entries.insert_or_assign(std::move(*key), PreferenceValue::integer(number));
    }
  }

 private:
  std::optional<std::string_view> nextTag() {
    const auto open = text_.find('<', at_);
    if (open == std::string_view::npos) return std::nullopt;
    if (text_.substr(at_, open - at_).find_first_not_of(" \t\r\n") != std::string_view::npos) return std::nullopt;
    const auto close = text_.find('>', open);
    if (close == std::string_view::npos) return std::nullopt;
    at_ = close + 1;
    return text_.substr(open + 1, close - open - 1);
  }
  std::optional<std::string> contentUntil(const std::string& end) {
    const auto found = text_.find(end, at_);
    if (found == std::string_view::npos) return std::nullopt;
    auto content = unescaped(text_.substr(at_, found - at_));
    at_ = found + end.size();
    return content;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

bool RealFiles::fileExists(const std::string& path) { return present(local(path)); }

std::expected<void, int> RealFiles::copyItem(const std::string& from, const std::string& to) {
  const fs::path source = local(from);
  const fs::path target = local(to);
  std::optional<std::size_t> budget;
  {
    std::lock_guard lock(mutex_);
    budget = std::exchange(copyBudget_, std::nullopt);
  }
  if (!present(source)) return std::unexpected(ENOENT);
  if (present(target)) return std::unexpected(EEXIST);
  std::size_t copied = 0;
  return FileTree::copy(source, target,
                        {[&](const fs::path&) -> std::optional<int> {
                           if (budget && copied == *budget) return EIO;
                           return std::nullopt;
                         },
                         [&](const fs::path& entry, const fs::path& copy) {
                           carryAttributes(entry, copy, false);
                           ++copied;
                         }});
}

void RealFiles::carryAttributes(const std::filesystem::path& from, const std::filesystem::path& to, bool below) {
  std::error_code error;
  const auto source = fs::weakly_canonical(from, error).string();
  if (error) return;
  const auto target = fs::weakly_canonical(to, error).string();
  if (error) return;
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::pair<std::string, std::string>, std::vector<std::uint8_t>>> carried;
  for (auto entry = attributes_.begin(); entry != attributes_.end();) {
    const auto& path = entry->first.first;
    const bool same = path == source;
    if (!same && !(below && path.starts_with(source + "/"))) {
      ++entry;
      continue;
    }
    carried.push_back({{target + path.substr(source.size()), entry->first.second}, entry->second});
    // A move takes the marks along; a copy leaves the source's.
    entry = below ? attributes_.erase(entry) : std::next(entry);
  }
  for (auto& [key, value] : carried) attributes_.insert_or_assign(std::move(key), std::move(value));
}

std::expected<void, int> RealFiles::moveItem(const std::string& from, const std::string& to) {
  {
    std::lock_guard lock(mutex_);
    if (failingMove_ && trimmed(*failingMove_) == trimmed(to)) {
      failingMove_.reset();
      return std::unexpected(EIO);
    }
  }
  if (!present(local(from))) return std::unexpected(ENOENT);
  if (present(local(to))) return std::unexpected(EEXIST);
  std::error_code error;
  const fs::path source = local(from);
  fs::rename(source, local(to), error);
  if (error) return std::unexpected(code(error));
  // The marks follow the files; the source path no longer resolves, so its
  // folder resolves in its place.
  carryAttributes(source, local(to), true);
  return {};
}

std::expected<std::string, int> RealFiles::trashItem(const std::string& path) {
  if (!present(local(path))) return std::unexpected(ENOENT);
  std::error_code error;
  fs::create_directories(local("/.Trash"), error);
  if (error) return std::unexpected(code(error));
  const std::string name = fs::path(trimmed(path)).filename().string();
  // A name the Trash holds already gets a number.
  std::string trashed = "/.Trash/" + name;
  for (int copy = 2; present(local(trashed)); ++copy) trashed = "/.Trash/" + name + " " + std::to_string(copy);
  if (auto moved = moveItem(path, trashed); !moved) return std::unexpected(moved.error());
  return trashed;
}

std::expected<void, int> RealFiles::removeItem(const std::string& path) {
  if (!present(local(path))) return std::unexpected(ENOENT);
  return FileTree::remove(local(path));
}

std::expected<std::vector<std::string>, int> RealFiles::enumerate(const std::string& folder) {
  return FileTree::enumerate(local(folder), folder);
}

std::expected<VolumeFacts, int> RealFiles::volumeFacts(const std::string& path) {
  if (!present(local(path))) return std::unexpected(ENOENT);
  std::lock_guard lock(mutex_);
  if (failVolumes_) return std::unexpected(EIO);
  const auto given = fs::path(path).lexically_normal().string();
  const std::map<std::string, bool, std::less<>>::value_type* best = nullptr;
  for (const auto& volume : volumes_) {
    const auto& folder = volume.first;
    if (given != folder && !given.starts_with(folder + "/")) continue;
    if (!best || folder.size() > best->first.size()) best = &volume;
  }
  if (!best) return VolumeFacts{false, "/"};
  return VolumeFacts{best->second, best->first};
}

std::optional<PreferenceTable> RealFiles::informationTable(const std::string& path) {
  std::ifstream file(local(path), std::ios::binary);
  if (!file) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return InformationMarkupReader(text).dictionary();
}

void RealFiles::mountVolume(std::string folder, bool readOnly) {
  std::lock_guard lock(mutex_);
  volumes_.insert_or_assign(trimmed(std::move(folder)), readOnly);
}

void RealFiles::failVolumeFacts(bool fail) {
  std::lock_guard lock(mutex_);
  failVolumes_ = fail;
}

void RealFiles::failCopyAfter(std::size_t entries) {
  std::lock_guard lock(mutex_);
  copyBudget_ = entries;
}

void RealFiles::failNextMoveTo(std::string path) {
  std::lock_guard lock(mutex_);
  failingMove_ = std::move(path);
}

}  // namespace VelunorPlatform::Simulated
