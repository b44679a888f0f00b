#include "common/Authentication/flat_json_object.hpp"

#include <string.h>

namespace VelunorPlatform::Linux {

namespace {

void clearText(std::string& text) noexcept {
  if (!text.empty()) ::explicit_bzero(text.data(), text.size());
}

// A strict reader of one object whose members are texts or numbers.
class FlatReader {
 public:
  explicit FlatReader(std::string_view text) : text_(text) {}

  bool object(std::map<std::string, std::string, std::less<>>& members) {
    space();
    if (!take('{')) return false;
    space();
    if (take('}')) return end();
    for (;;) {
      std::string key;
      std::string value;
      space();
      if (!string(key)) return false;
      space();
      if (!take(':')) return false;
      space();
      const bool read = peek() == '"' ? string(value) : number(value);
      if (!read || members.contains(key)) {
        clearText(value);
        return false;
      }
      members.emplace(std::move(key), std::move(value));
      space();
      if (take('}')) return end();
      if (!take(',')) return false;
    }
  }

 private:
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  bool take(char c) {
    if (peek() != c || at_ >= text_.size()) return false;
    ++at_;
    return true;
  }
  void space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  bool end() {
    space();
    return at_ == text_.size();
  }

  bool hex4(std::uint32_t& unit) {
    if (at_ + 4 > text_.size()) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      unit <<= 4;
      if (c >= '0' && c <= '9')
        unit |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        unit |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        unit |= static_cast<std::uint32_t>(c - 'A' + 10);
      else
        return false;
    }
    return true;
  }

  bool escape(std::string& out) {
    const char c = peek();
    ++at_;
    switch (c) {
      case '"':
        out += '"';
        return true;
      case '\\':
        out += '\\';
        return true;
      case '/':
        out += '/';
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    // Characters beyond ASCII come as they are: the service escapes only
    // the few it must.
    std::uint32_t unit = 0;
    if (!hex4(unit) || unit >= 0x80) return false;
    out += static_cast<char>(unit);
    return true;
  }

  bool string(std::string& out) {
    if (!take('"')) return false;
    // The text may be a token: it is never moved to a larger buffer.
    out.reserve(text_.size() - at_);
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '"') {
        ++at_;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c == '\\') {
        ++at_;
        if (!escape(out)) return false;
      } else {
        out += c;
        ++at_;
      }
    }
    return false;
  }

  bool number(std::string& out) {
    const auto start = at_;
    if (peek() == '-') ++at_;
    const auto digits = at_;
    while (at_ < text_.size() && ((text_[at_] >= '0' && text_[at_] <= '9') || text_[at_] == '.' || text_[at_] == 'e' ||
                                  text_[at_] == 'E' || text_[at_] == '+' || text_[at_] == '-')) {
      ++at_;
    }
    if (at_ == digits || text_[digits] < '0' || text_[digits] > '9') return false;
    out.assign(text_.substr(start, at_ - start));
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

void writeString(std::string_view text, std::string& out) {
  constexpr char digits[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += digits[byte >> 4];
      out += digits[byte & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

FlatJsonObject::~FlatJsonObject() {
  for (auto& [key, value] : members_) clearText(value);
}

std::optional<FlatJsonObject> FlatJsonObject::read(std::string_view text) {
  FlatJsonObject object;
  FlatReader reader(text);
  if (!reader.object(object.members_)) return std::nullopt;
  return object;
}

std::optional<FlatJsonObject> FlatJsonObject::read(std::span<const std::uint8_t> bytes) {
  return read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

VelunorShellSupport::SecretBytes FlatJsonObject::write(
    std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
  // Room for every member escaped at its longest, so that no secret text
  // is left behind in a buffer the string outgrew.
  std::size_t room = 2;
  for (const auto& [key, value] : members) room += 6 * (key.size() + value.size()) + 6;
  std::string out;
  out.reserve(room);
  out += '{';
  for (const auto& [key, value] : members) {
    if (out.size() > 1) out += ',';
    writeString(key, out);
    out += ':';
    writeString(value, out);
  }
  out += '}';
  VelunorShellSupport::SecretBytes bytes({out.begin(), out.end()});
  clearText(out);
  return bytes;
}

std::optional<std::string_view> FlatJsonObject::text(std::string_view key) const {
  const auto member = members_.find(key);
  if (member == members_.end()) return std::nullopt;
  return member->second;
}

}  // namespace VelunorPlatform::Linux
