#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "velunor/service/identity/sign_in.hpp"
#include "velunor/service/log/log.hpp"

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
// Takes the notification with the server's id off the desktop. Waits at
// most a few seconds for the bus.
std::expected<void, std::string> close_notice(const std::string& bus_address, std::uint32_t id);

// The codes on the desktop of the bus, each taken off it when its code can
// no longer sign in: a desktop that keeps a notification past its expiry
// (many do) never shows a used or expired code. Without a bus, or when the
// server does not answer, the log says the code could not be shown, never
// the code.
class CodeNotices final : public identity::CodeDisplay {
 public:
  CodeNotices(std::optional<std::string> bus_address, log::Log log)
      : bus_(std::move(bus_address)), log_(std::move(log)) {}

  void show(std::string_view attempt, std::string_view email, std::string_view code, std::int64_t lifetime_ms) override;
  void withdraw(std::string_view attempt) override;

 private:
  std::optional<std::string> bus_;
  log::Log log_;
  std::mutex mutex_;
  // The server's id of each attempt's notification.
  std::map<std::string, std::uint32_t, std::less<>> shown_;
};

}  // namespace velunor::service::desktop
