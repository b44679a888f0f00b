#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "VelunorPlatform/Defaults/user_defaults.hpp"

namespace VelunorPlatform {

// User defaults kept in one file of typed entries: Booleans, integers,
// texts and lists of texts. The file is read once, when the object is
// made; every change writes it whole to a temporary file beside it, which
// is synced and renamed over the old one before the folder is synced, so a
// crash leaves the old file or the new one. A damaged or unknown file is
// moved aside as "<name>.damaged" and the defaults start empty; it is never
// overwritten in place. A write that fails keeps the change in memory
// and leaves the file as it was.
//
// The file: the line "velunor-defaults 1", then one line per key in byte
// order of the keys: the type letter (b, i, s or l), a tab, the
// percent-encoded key, a tab and the value: 0 or 1; a decimal integer; the
// percent-encoded text; the count of a list and then its percent-encoded
// items, each after a tab.
class FileUserDefaults final : public UserDefaults {
 public:
  // Runs before each step of a write (counted from 1), so that a crash test
  // can stop the process there.
  using StepHook = std::function<void(std::size_t step)>;

  // A file's entries as far as they read: those before the first line that
  // this class would not have written, and that line's number (from 1) with
  // its key when the key itself reads.
  struct Reading {
    struct Problem {
      std::size_t line = 0;
      std::optional<std::string> key;
      friend bool operator==(const Problem&, const Problem&) = default;
    };
    PreferenceTable entries;
    std::optional<Problem> problem;
  };

  explicit FileUserDefaults(std::filesystem::path file, StepHook beforeStep = {});

  // Nothing when the file cannot be read.
  static std::optional<Reading> readingOf(const std::filesystem::path& file);

  // The entries of a file in this format, read and left as it is; nothing
  // when it cannot be read or is not one this class would have written.
  static std::optional<PreferenceTable> entriesIn(const std::filesystem::path& file);

  std::optional<PreferenceValue> object(std::string_view key) override;
  void setBool(std::string_view key, bool value) override;
  void setInteger(std::string_view key, std::int64_t value) override;
  // Throws std::invalid_argument for anything but a Boolean, an integer, a
  // text or an array of texts: the file holds nothing else.
  void setObject(std::string_view key, PreferenceValue value) override;
  void removeObject(std::string_view key) override;
  void registerDefaults(PreferenceTable defaults) override;

  const std::filesystem::path& file() const noexcept { return file_; }

 private:
  void store(std::string_view key, PreferenceValue value);
  // Writes the whole file; false when a step failed.
  bool write() const;

  const std::filesystem::path file_;
  const StepHook beforeStep_;
  std::mutex mutex_;
  PreferenceTable values_;
  PreferenceTable registered_;
};

}  // namespace VelunorPlatform
