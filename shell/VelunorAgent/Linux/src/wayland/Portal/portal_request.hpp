#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace VelunorAgent::Linux::PortalRequest {

// The desktop portal on the session bus.
inline constexpr const char* portalName = "org.freedesktop.portal.Desktop";
inline constexpr const char* portalPath = "/org/freedesktop/portal/desktop";

// A request's or a session's token, new in this process, whose connection
// they share: the portal names their objects by the two.
std::string newToken();

// The options of a request: its handle token, and the extra options given.
GVariant* options(const std::string& token, std::optional<std::pair<const char*, GVariant*>> extra = std::nullopt,
                  std::optional<std::pair<const char*, GVariant*>> more = std::nullopt);

// What became of a request: the portal's response (0 granted, 1 refused by
// the person, 2 ended otherwise) with its results, or none with no results
// when the portal refused the call itself.
using Answered = std::function<void(std::optional<std::uint32_t> response, GVariant* results)>;

// Listens for the Response signal of the request named by `token` on the
// thread's default context as it is now, where `answered` is then called
// with the portal's response and results. The watch's id is returned: the
// caller unsubscribes it once answered, or when it no longer waits.
guint listen(GDBusConnection* bus, const std::string& token, Answered answered);

// Calls `method` of the portal's `interface`, whose answer comes as the
// Response signal of the request named by `token` (the handle token of its
// options): listened for before the call, so that it cannot pass by. Both
// are made on the thread's default context as it is now, where `answered`
// is then called, at most once for the response and once if the call
// itself fails (said in the journal as `purpose` failing). The watch's id
// is returned: the caller unsubscribes it once answered, or when it no
// longer waits.
guint send(GDBusConnection* bus, const char* interface, const char* method, GVariant* parameters,
           const std::string& token, int callLimitMilliseconds, std::string purpose, Answered answered);

// Runs `context`, a context of the caller's own, until `answered` or until
// `limit` has passed, so that nothing else of the application runs while
// it waits for the portal's answers; whether they came.
bool waitOn(GMainContext* context, std::chrono::milliseconds limit, const std::function<bool()>& answered);

}  // namespace VelunorAgent::Linux::PortalRequest
