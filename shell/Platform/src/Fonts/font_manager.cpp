#include "VelunorPlatform/Fonts/font_manager.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <system_error>

namespace VelunorPlatform {

namespace {

PlatformError fontError(std::int64_t code) { return PlatformError(std::string(ErrorDomain::fontManager), code); }

class Reader {
 public:
  explicit Reader(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}
  bool has(std::size_t offset, std::size_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  std::uint32_t u16(std::size_t at) const { return has(at, 2) ? (bytes_[at] << 8U) | bytes_[at + 1] : 0; }
  std::uint32_t u32(std::size_t at) const { return has(at, 4) ? (u16(at) << 16U) | u16(at + 2) : 0; }

 private:
  const std::vector<unsigned char>& bytes_;
};

// Name records: platform 1 holds single-byte text, platform 0 and 3 UTF-16
// big-endian; a PostScript name is ASCII, so nothing else is kept.
std::vector<std::string> postScriptNames(const std::vector<unsigned char>& bytes) {
  const Reader in(bytes);
  std::vector<std::string> names;
  const std::uint32_t tables = in.u16(4);
  for (std::uint32_t i = 0; i < tables; ++i) {
    const std::size_t record = 12 + 16 * static_cast<std::size_t>(i);
    if (!in.has(record, 16) || in.u32(record) != 0x6E616D65U) continue;  // 'name'
    const std::size_t table = in.u32(record + 8);
    const std::uint32_t count = in.u16(table + 2);
    const std::size_t storage = table + in.u16(table + 4);
    for (std::uint32_t n = 0; n < count; ++n) {
      const std::size_t entry = table + 6 + 12 * static_cast<std::size_t>(n);
      if (!in.has(entry, 12) || in.u16(entry + 6) != 6) continue;
      const std::uint32_t platform = in.u16(entry);
      const std::size_t length = in.u16(entry + 8);
      const std::size_t start = storage + in.u16(entry + 10);
      if (!in.has(start, length)) continue;
      std::string name;
      const std::size_t step = platform == 1 ? 1 : 2;
      for (std::size_t at = start; at + step <= start + length; at += step) {
        const std::uint32_t c = step == 1 ? bytes[at] : in.u16(at);
        if (c > 0 && c < 0x80) name += static_cast<char>(c);
      }
      if (!name.empty() && std::ranges::find(names, name) == names.end()) names.push_back(name);
    }
  }
  return names;
}

}  // namespace

std::expected<std::vector<std::string>, PlatformError> readFontFaces(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return std::unexpected(fontError(FontManagerCode::unreadableFile));
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  const Reader in(bytes);
  const std::uint32_t signature = in.u32(0);
  constexpr std::array<std::uint32_t, 3> fonts = {0x00010000U, 0x74727565U /* true */, 0x4F54544FU /* OTTO */};
  if (!in.has(0, 12) || std::ranges::find(fonts, signature) == fonts.end()) {
    return std::unexpected(fontError(FontManagerCode::notAFont));
  }
  return postScriptNames(bytes);
}

std::expected<void, PlatformError> ProcessFontManager::registerFontsForFile(const std::filesystem::path& file) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(file, error);
  const std::filesystem::path& key = error ? file : canonical;
  if (std::ranges::any_of(files_, [&](const RegisteredFontFile& known) { return known.file == key; })) {
    return std::unexpected(fontError(FontManagerCode::alreadyRegistered));
  }
  auto faces = readFontFaces(key);
  if (!faces) return std::unexpected(faces.error());
  files_.push_back(RegisteredFontFile{key, std::move(*faces)});
  return {};
}

bool ProcessFontManager::hasFace(std::string_view postScriptName) const {
  return std::ranges::any_of(files_, [&](const RegisteredFontFile& file) {
    return std::ranges::find(file.faces, postScriptName) != file.faces.end();
  });
}

}  // namespace VelunorPlatform
