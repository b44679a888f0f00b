#pragma once

#include <cstdint>

namespace VelunorPlatform::Linux::urlError {

// The URL loading error numbers a request to the sign-in service answers
// when it did not get through (AuthenticationError::urlLoading).
inline constexpr std::int64_t cancelled = -999;
inline constexpr std::int64_t badURL = -1000;
inline constexpr std::int64_t timedOut = -1001;
inline constexpr std::int64_t cannotFindHost = -1003;
inline constexpr std::int64_t cannotConnectToHost = -1004;
inline constexpr std::int64_t networkConnectionLost = -1005;
inline constexpr std::int64_t badServerResponse = -1011;
inline constexpr std::int64_t secureConnectionFailed = -1200;
inline constexpr std::int64_t serverCertificateUntrusted = -1202;

}  // namespace VelunorPlatform::Linux::urlError
