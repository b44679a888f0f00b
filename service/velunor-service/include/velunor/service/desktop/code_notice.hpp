#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The sign-in code shown to the person at their desktop: a notification
// through the freedesktop notification server on their session bus. The
// service has no mail to send, and its log is not where a person looks.
namespace velunor::service::desktop {

// The session bus of the user the service runs as: the address the session
// gives its programs, else the user's bus socket in the runtime folder.
// None without either; a bus is never launched for the purpose.
std::optional<std::string> session_bus_address(
    const std::function<std::optional<std::string>(const char*)>& environment);

// What the notification says.
struct CodeNotice {
  std::string summary;
  std::string body;
};
CodeNotice code_notice(std::string_view email, std::string_view code, std::int64_t lifetime_ms);

// Shows the code for the address on the bus's notification server, to go
// away when the code does; the server's id for it, or why it was not shown.
// Waits at most a few seconds for the bus.
std::expected<std::uint32_t, std::string> show_code(const std::string& bus_address, std::string_view email,
                                                    std::string_view code, std::int64_t lifetime_ms);

}  // namespace velunor::service::desktop
