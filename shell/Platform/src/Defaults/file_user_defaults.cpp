#include "VelunorPlatform/Defaults/file_user_defaults.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace VelunorPlatform {

namespace {

constexpr std::string_view kHeader = "velunor-defaults 1";

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

void appendEncoded(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (const char raw : text) {
    const auto c = static_cast<unsigned char>(raw);
    if (isUnreserved(c)) {
      out.push_back(raw);
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0xF]);
    }
  }
}

std::optional<int> hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// Whether the bytes are well-formed UTF-8 (no surrogates, no overlong forms).
bool isUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t point = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2;
      point = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      point = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      point = c & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// The text of a field as the writer encodes it: unreserved bytes and %XX
// in upper case, nothing else, and UTF-8 once decoded.
std::optional<std::string> decoded(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c == '%') {
      if (i + 2 >= field.size()) return std::nullopt;
      const auto high = hexDigit(field[i + 1]);
      const auto low = hexDigit(field[i + 2]);
      if (!high || !low) return std::nullopt;
      const auto byte = static_cast<unsigned char>((*high << 4) | *low);
      // A byte the writer would have left as it is.
      if (isUnreserved(byte)) return std::nullopt;
      out.push_back(static_cast<char>(byte));
      i += 2;
    } else if (isUnreserved(static_cast<unsigned char>(c))) {
      out.push_back(c);
    } else {
      return std::nullopt;
    }
  }
  if (!isUtf8(out)) return std::nullopt;
  return out;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::optional<std::int64_t> decimal(std::string_view text) {
  if (text.empty() || text == "-0" || (text.size() > 1 && text[0] == '0') ||
      (text.size() > 2 && text[0] == '-' && text[1] == '0')) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The entries of a whole file as far as this writer would have written it:
// those before the first line it would not have, and that line.
FileUserDefaults::Reading parsed(std::string_view content) {
  FileUserDefaults::Reading reading;
  auto lines = split(content, '\n');
  if (lines.front() != kHeader) {
    reading.problem = FileUserDefaults::Reading::Problem{1, std::nullopt};
    return reading;
  }
  // Every line ends with a line break, so the last part is empty; a last
  // line without one is the line that is wrong.
  const bool ended = lines.size() >= 2 && lines.back().empty();
  if (ended) lines.pop_back();
  std::optional<std::string> previous;
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const auto wrong = [&](std::optional<std::string> key) {
      reading.problem = FileUserDefaults::Reading::Problem{n + 1, std::move(key)};
      return reading;
    };
    const auto fields = split(lines[n], '\t');
    if (fields.size() < 3 || fields[0].size() != 1) return wrong(std::nullopt);
    auto key = decoded(fields[1]);
    if (!key) return wrong(std::nullopt);
    if (previous && !(*previous < *key)) return wrong(key);
    if (!ended && n + 1 == lines.size()) return wrong(key);
    const char type = fields[0][0];
    std::optional<PreferenceValue> value;
    if (type == 'b' && fields.size() == 3 && (fields[2] == "0" || fields[2] == "1")) {
      value = PreferenceValue::boolean(fields[2] == "1");
    } else if (type == 'i' && fields.size() == 3) {
      if (const auto number = decimal(fields[2])) value = PreferenceValue::integer(*number);
    } else if (type == 's' && fields.size() == 3) {
      if (auto text = decoded(fields[2])) value = PreferenceValue::text(std::move(*text));
    } else if (type == 'l') {
      const auto count = decimal(fields[2]);
      if (count && *count >= 0 && static_cast<std::size_t>(*count) == fields.size() - 3) {
        PreferenceList items;
        bool whole = true;
        for (std::size_t k = 3; k < fields.size() && whole; ++k) {
          auto item = decoded(fields[k]);
          if (item) items.push_back(PreferenceValue::text(std::move(*item)));
          whole = item.has_value();
        }
        if (whole) value = PreferenceValue::array(std::move(items));
      }
    }
    if (!value) return wrong(key);
    previous = *key;
    reading.entries.emplace(std::move(*key), std::move(*value));
  }
  if (!ended) reading.problem = FileUserDefaults::Reading::Problem{lines.size(), std::nullopt};
  return reading;
}

std::string serialised(const PreferenceTable& values) {
  std::string out(kHeader);
  out.push_back('\n');
  for (const auto& [key, value] : values) {
    const auto field = [&](char type) {
      out.push_back(type);
      out.push_back('\t');
      appendEncoded(out, key);
      out.push_back('\t');
    };
    if (const auto* flag = value.as<bool>()) {
      field('b');
      out.push_back(*flag ? '1' : '0');
    } else if (const auto* number = value.as<std::int64_t>()) {
      field('i');
      out += std::to_string(*number);
    } else if (const auto* text = value.as<std::string>()) {
      field('s');
      appendEncoded(out, *text);
    } else if (const auto* items = value.as<PreferenceList>()) {
      field('l');
      out += std::to_string(items->size());
      for (const auto& item : *items) {
        out.push_back('\t');
        appendEncoded(out, *item.as<std::string>());
      }
    }
    out.push_back('\n');
  }
  return out;
}

bool isStorable(const PreferenceValue& value) {
  if (value.as<bool>() || value.as<std::int64_t>()) return true;
  if (const auto* text = value.as<std::string>()) return isUtf8(*text);
  if (const auto* items = value.as<PreferenceList>()) {
    for (const auto& item : *items) {
      const auto* text = item.as<std::string>();
      if (text == nullptr || !isUtf8(*text)) return false;
    }
    return true;
  }
  return false;
}

std::optional<std::string> contentOf(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return content;
}

}  // namespace

std::optional<FileUserDefaults::Reading> FileUserDefaults::readingOf(const std::filesystem::path& file) {
  const auto content = contentOf(file);
  if (!content) return std::nullopt;
  return parsed(*content);
}

std::optional<PreferenceTable> FileUserDefaults::entriesIn(const std::filesystem::path& file) {
  auto reading = readingOf(file);
  if (!reading || reading->problem) return std::nullopt;
  return std::move(reading->entries);
}

FileUserDefaults::FileUserDefaults(std::filesystem::path file, StepHook beforeStep)
    : file_(std::move(file)), beforeStep_(std::move(beforeStep)) {
  const auto content = contentOf(file_);
  if (!content) return;
  if (auto reading = parsed(*content); !reading.problem) {
    values_ = std::move(reading.entries);
    return;
  }
  // Kept for a person to look at; the next write starts a new file.
  std::filesystem::path aside = file_;
  aside += ".damaged";
  ::rename(file_.c_str(), aside.c_str());
}

std::optional<PreferenceValue> FileUserDefaults::object(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (const auto* value = entry(values_, key)) return *value;
  if (const auto* value = entry(registered_, key)) return *value;
  return std::nullopt;
}

void FileUserDefaults::setBool(std::string_view key, bool value) { store(key, PreferenceValue::boolean(value)); }

void FileUserDefaults::setInteger(std::string_view key, std::int64_t value) {
  store(key, PreferenceValue::integer(value));
}

void FileUserDefaults::setObject(std::string_view key, PreferenceValue value) {
  if (!isStorable(value)) throw std::invalid_argument("user defaults hold no value of this kind");
  store(key, std::move(value));
}

void FileUserDefaults::store(std::string_view key, PreferenceValue value) {
  if (!isUtf8(key)) throw std::invalid_argument("a user defaults key is UTF-8 text");
  std::lock_guard lock(mutex_);
  values_.insert_or_assign(std::string(key), std::move(value));
  (void)write();
}

void FileUserDefaults::removeObject(std::string_view key) {
  std::lock_guard lock(mutex_);
  const auto found = values_.find(key);
  if (found == values_.end()) return;
  values_.erase(found);
  (void)write();
}

void FileUserDefaults::registerDefaults(PreferenceTable defaults) {
  std::lock_guard lock(mutex_);
  for (auto& [key, value] : defaults) registered_.insert_or_assign(key, std::move(value));
}

bool FileUserDefaults::write() const {
  const std::string content = serialised(values_);
  std::filesystem::path temporary = file_;
  temporary += ".tmp";
  std::size_t step = 0;
  const auto next = [&] {
    if (beforeStep_) beforeStep_(++step);
  };
  next();
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t written = 0;
  bool whole = true;
  while (written < content.size()) {
    next();
    const ssize_t wrote = ::write(fd, content.data() + written, content.size() - written);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      whole = false;
      break;
    }
    written += static_cast<std::size_t>(wrote);
  }
  if (whole) next();
  whole = whole && ::fsync(fd) == 0;
  next();
  whole = ::close(fd) == 0 && whole;
  if (!whole) {
    ::unlink(temporary.c_str());
    return false;
  }
  next();
  if (::rename(temporary.c_str(), file_.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  next();
  const auto folder = file_.has_parent_path() ? file_.parent_path() : std::filesystem::path(".");
  const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return false;
  next();
  const bool synced = ::fsync(directory) == 0;
  next();
  ::close(directory);
  return synced;
}

}  // namespace VelunorPlatform
