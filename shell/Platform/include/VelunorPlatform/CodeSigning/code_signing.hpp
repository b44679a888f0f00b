#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace VelunorPlatform {

// The flags of a static validity check.
namespace CodeSigningFlag {
inline constexpr std::uint32_t checkAllArchitectures = 1;
inline constexpr std::uint32_t checkNestedCode = 8;
inline constexpr std::uint32_t strictValidate = 16;
}  // namespace CodeSigningFlag

// Why a bundle's signature does not hold: no bundle there, none signed, a
// signature the bundle no longer matches, or one for another requirement.
enum class SignatureFailure : std::uint8_t { notFound, unsigned_, damaged, requirementNotMet };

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

  virtual std::expected<std::shared_ptr<const StaticCode>, SignatureFailure> createStaticCode(
      const std::string& path) = 0;
  virtual std::expected<std::shared_ptr<const CodeRequirement>, SignatureFailure> copyDesignatedRequirement(
      const StaticCode& code) = 0;
  // Whether the code is intact and, when a requirement is given, meets it.
  virtual std::expected<void, SignatureFailure> checkStaticValidity(const StaticCode& code, std::uint32_t flags,
                                                                    const CodeRequirement* requirement) = 0;
  virtual std::expected<std::string, SignatureFailure> requirementText(const CodeRequirement& requirement) = 0;
};

}  // namespace VelunorPlatform
