#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "VelunorShellSupport/update_version.hpp"

namespace VelunorShellSupport {

// Why an update step failed. `other` keeps the code of an error no case
// names, and nothing else of it.
struct UpdateFailure {
  struct other {
    std::int64_t code = 0;
    friend bool operator==(const other&, const other&) = default;
  };
  struct offline {
    friend bool operator==(const offline&, const offline&) = default;
  };
  struct feedRejected {
    friend bool operator==(const feedRejected&, const feedRejected&) = default;
  };
  struct archiveRejected {
    friend bool operator==(const archiveRejected&, const archiveRejected&) = default;
  };
  struct downgradeRefused {
    friend bool operator==(const downgradeRefused&, const downgradeRefused&) = default;
  };
  struct notAuthorized {
    friend bool operator==(const notAuthorized&, const notAuthorized&) = default;
  };
  struct runningFromDiskImage {
    friend bool operator==(const runningFromDiskImage&, const runningFromDiskImage&) = default;
  };

  std::variant<other, offline, feedRejected, archiveRejected, downgradeRefused, notAuthorized, runningFromDiskImage>
      value;

  friend bool operator==(const UpdateFailure&, const UpdateFailure&) = default;
};

// What the shell knows of software updates. Dates are wall-clock
// milliseconds.
struct UpdateState {
  // No update in hand; when the last check happened, if known.
  struct idle {
    std::optional<std::int64_t> lastChecked;
    friend bool operator==(const idle&, const idle&) = default;
  };
  struct checking {
    friend bool operator==(const checking&, const checking&) = default;
  };
  // Found, waiting for installNow.
  struct available {
    UpdateVersion version;
    friend bool operator==(const available&, const available&) = default;
  };
  struct downloading {
    UpdateVersion version;
    friend bool operator==(const downloading&, const downloading&) = default;
  };
  // Downloaded, waiting to be installed.
  struct ready {
    UpdateVersion version;
    std::string summary;
    friend bool operator==(const ready&, const ready&) = default;
  };
  struct installing {
    UpdateVersion version;
    friend bool operator==(const installing&, const installing&) = default;
  };
  struct failed {
    UpdateFailure failure;
    friend bool operator==(const failed&, const failed&) = default;
  };
  struct off {
    UpdateOff reason = UpdateOff::notConfigured;
    friend bool operator==(const off&, const off&) = default;
  };

  std::variant<idle, checking, available, downloading, ready, installing, failed, off> value;

  // The version of available, downloading, ready and installing.
  std::optional<UpdateVersion> version() const;

  friend bool operator==(const UpdateState&, const UpdateState&) = default;
};

}  // namespace VelunorShellSupport
