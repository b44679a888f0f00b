#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Base/platform_error.hpp"

namespace VelunorPlatform {

// A font file registered for this process, with the PostScript names of the
// faces it provides.
struct RegisteredFontFile {
  std::filesystem::path file;
  std::vector<std::string> faces;
  friend bool operator==(const RegisteredFontFile&, const RegisteredFontFile&) = default;
};

// The codes of ErrorDomain::fontManager.
namespace FontManagerCode {
inline constexpr std::int64_t unreadableFile = 101;
inline constexpr std::int64_t notAFont = 104;
inline constexpr std::int64_t alreadyRegistered = 105;
}  // namespace FontManagerCode

// The fonts this process can draw with beyond the system's: files register
// for the life of the process and are visible only to it. Main thread.
class FontManager {
 public:
  virtual ~FontManager() = default;
  // Registers the faces of a font file. A file registered before answers
  // `alreadyRegistered`; one that cannot be read, or is no TrueType or
  // OpenType font, is refused.
  virtual std::expected<void, PlatformError> registerFontsForFile(const std::filesystem::path& file) = 0;
  // Whether a registered file provides a face of that PostScript name.
  virtual bool hasFace(std::string_view postScriptName) const = 0;
  virtual std::vector<RegisteredFontFile> registeredFiles() const = 0;
};

// Reads the first bytes of a file: a TrueType or OpenType signature makes it
// a font, and the PostScript names of its name table are its faces. Fails
// when the file cannot be read or carries no signature.
std::expected<std::vector<std::string>, PlatformError> readFontFaces(const std::filesystem::path& file);

// The stand-in of the process's font registry: it reads the files itself and
// keeps what it registered for the page renderer's font list.
class ProcessFontManager final : public FontManager {
 public:
  std::expected<void, PlatformError> registerFontsForFile(const std::filesystem::path& file) override;
  bool hasFace(std::string_view postScriptName) const override;
  std::vector<RegisteredFontFile> registeredFiles() const override { return files_; }

 private:
  std::vector<RegisteredFontFile> files_;
};

}  // namespace VelunorPlatform
