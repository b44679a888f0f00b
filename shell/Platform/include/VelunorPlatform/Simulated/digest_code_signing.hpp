#pragma once

#include <string>

#include "VelunorPlatform/CodeSigning/code_signing.hpp"
#include "VelunorPlatform/Simulated/real_files.hpp"

namespace VelunorPlatform::Simulated {

// Signatures of real bundle folders: a signed bundle carries, in
// "Contents/CodeSignature", its designated requirement's text and a SHA-256
// digest over the names and bytes of every other file in it. The validity
// check recomputes the digest, so a changed, added or removed file breaks
// the signature; a requirement is met only by a signature that carries the
// same requirement text. Paths are the files facility's.
class DigestCodeSigning final : public CodeSigning {
 public:
  explicit DigestCodeSigning(RealFiles& files) noexcept : files_(&files) {}

  std::expected<std::shared_ptr<const StaticCode>, SignatureFailure> createStaticCode(const std::string& path) override;
  std::expected<std::shared_ptr<const CodeRequirement>, SignatureFailure> copyDesignatedRequirement(
      const StaticCode& code) override;
  std::expected<void, SignatureFailure> checkStaticValidity(const StaticCode& code, std::uint32_t flags,
                                                            const CodeRequirement* requirement) override;
  std::expected<std::string, SignatureFailure> requirementText(const CodeRequirement& requirement) override;

  // Signs the bundle at the path with the designated requirement; answers
  // whether the signature was written.
  bool sign(const std::string& bundle, const std::string& requirement);

 private:
  RealFiles* files_;
};

}  // namespace VelunorPlatform::Simulated
