#pragma once

#include <cstdint>

#include "VelunorPlatform/Base/os_status.hpp"

namespace VelunorPlatform {

// The statuses of the keychain's item calls (and the numeric codes of
// errors in the operating system's status domain).
namespace SecurityStatus {
inline constexpr OSStatus success = 0;
inline constexpr OSStatus userCanceled = -128;
inline constexpr OSStatus parameter = -50;
inline constexpr OSStatus notAvailable = -25291;
inline constexpr OSStatus authFailed = -25293;
inline constexpr OSStatus duplicateItem = -25299;
inline constexpr OSStatus itemNotFound = -25300;
inline constexpr OSStatus interactionNotAllowed = -25308;
}  // namespace SecurityStatus

// The codes of errors in the token and secure-element domain.
namespace TokenErrorCode {
inline constexpr std::int64_t corruptedData = -3;
inline constexpr std::int64_t canceledByUser = -4;
inline constexpr std::int64_t authenticationFailed = -5;
inline constexpr std::int64_t objectNotFound = -6;
inline constexpr std::int64_t authenticationNeeded = -9;
}  // namespace TokenErrorCode

}  // namespace VelunorPlatform
