#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "VelunorPlatform/Base/os_status.hpp"

namespace VelunorPlatform {

// The flags of a static validity check.
namespace CodeSigningFlag {
inline constexpr std::uint32_t checkAllArchitectures = 1;
inline constexpr std::uint32_t checkNestedCode = 8;
inline constexpr std::uint32_t strictValidate = 16;
}  // namespace CodeSigningFlag

// The statuses of the code-signing calls.
namespace CodeSigningStatus {
inline constexpr OSStatus success = 0;
inline constexpr OSStatus requirementFailed = -67050;
inline constexpr OSStatus signatureFailed = -67061;
inline constexpr OSStatus unsigned_ = -67062;
inline constexpr OSStatus staticCodeNotFound = -67068;
}  // namespace CodeSigningStatus

// A bundle on disk as the code-signing calls see it.
class StaticCode {
 public:
  virtual ~StaticCode() = default;
};

// A code requirement: a condition a signature must meet.
class CodeRequirement {
 public:
  virtual ~CodeRequirement() = default;
};

// The code-signing calls over bundles on disk.
class CodeSigning {
 public:
  virtual ~CodeSigning() = default;

  virtual std::expected<std::shared_ptr<const StaticCode>, OSStatus> createStaticCode(const std::string& path) = 0;
  virtual std::expected<std::shared_ptr<const CodeRequirement>, OSStatus> copyDesignatedRequirement(
      const StaticCode& code) = 0;
  // Whether the code is intact and, when a requirement is given, meets it.
  virtual OSStatus checkStaticValidity(const StaticCode& code, std::uint32_t flags,
                                       const CodeRequirement* requirement) = 0;
  virtual std::expected<std::string, OSStatus> requirementText(const CodeRequirement& requirement) = 0;
};

}  // namespace VelunorPlatform
