#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "VelunorCore/generated/values.hpp"

namespace VelunorAgent {

// Why the clipboard fallback was not allowed for an action.
enum class ClipboardIneligibility : std::uint8_t {
  notRefusedUnchanged,
  notInsertText,
  consentOff,
  notAccepted,
  pending,
  accessDenied,
  content,
};
inline constexpr std::array allClipboardIneligibilities{
    ClipboardIneligibility::notRefusedUnchanged,
    ClipboardIneligibility::notInsertText,
    ClipboardIneligibility::consentOff,
    ClipboardIneligibility::notAccepted,
    ClipboardIneligibility::pending,
    ClipboardIneligibility::accessDenied,
    ClipboardIneligibility::content,
};

// Why no pasteboard snapshot was taken.
enum class SnapshotGap : std::uint8_t { overBudget, unreadable, changed };
inline constexpr std::array allSnapshotGaps{SnapshotGap::overBudget, SnapshotGap::unreadable, SnapshotGap::changed};

// What became of the user's previous pasteboard contents.
enum class RestoreOutcome : std::uint8_t { notNeeded, restored, skippedNewerCopy, failed, raced };
inline constexpr std::array allRestoreOutcomes{RestoreOutcome::notNeeded, RestoreOutcome::restored,
                                               RestoreOutcome::skippedNewerCopy, RestoreOutcome::failed,
                                               RestoreOutcome::raced};

enum class ClipboardNotice : std::uint8_t { restoreFailed };
inline constexpr std::array allClipboardNotices{ClipboardNotice::restoreFailed};

// How the clipboard fallback went.
struct FallbackPath {
  struct ineligible {
    ClipboardIneligibility why;
    friend bool operator==(const ineligible&, const ineligible&) = default;
  };
  struct noSnapshot {
    SnapshotGap gap;
    friend bool operator==(const noSnapshot&, const noSnapshot&) = default;
  };
  struct noRoute {
    friend bool operator==(const noRoute&, const noRoute&) = default;
  };
  struct invalidated {
    friend bool operator==(const invalidated&, const invalidated&) = default;
  };
  struct refused {
    friend bool operator==(const refused&, const refused&) = default;
  };
  struct newerCopy {
    friend bool operator==(const newerCopy&, const newerCopy&) = default;
  };
  struct writeFailed {
    friend bool operator==(const writeFailed&, const writeFailed&) = default;
  };
  struct pasted {
    friend bool operator==(const pasted&, const pasted&) = default;
  };
  std::variant<ineligible, noSnapshot, noRoute, invalidated, refused, newerCopy, writeFailed, pasted> value;
  friend bool operator==(const FallbackPath&, const FallbackPath&) = default;
};

// What one clipboard fallback stands for.
struct ClipboardOutcome {
  VelunorCore::ActionReport result;
  FallbackPath path;
  RestoreOutcome restore = RestoreOutcome::notNeeded;
  std::optional<ClipboardNotice> notice;
  // The text was pasted and the paste press accepted.
  bool pasteAccepted = false;
  friend bool operator==(const ClipboardOutcome&, const ClipboardOutcome&) = default;
};

// What the dictation bar is told after a fallback.
struct ClipboardReport {
  bool usedClipboard = false;
  std::optional<ClipboardNotice> notice;
  // Turning the clipboard consent on would have let the text through.
  bool consentWouldHelp = false;
  bool pasteAccepted = false;
  friend bool operator==(const ClipboardReport&, const ClipboardReport&) = default;

  static ClipboardReport from(const ClipboardOutcome& outcome);
};

}  // namespace VelunorAgent
