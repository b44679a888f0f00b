#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace velunor::service::log {

enum class Level : std::uint8_t { info, notice, warning, error };

// "info", "notice", "warning", "error".
std::string_view name(Level level) noexcept;

// Where the service's lines go. Lines never carry personal data or secrets,
// sign-in codes included: a journal is kept, and read by more than the
// person who asked for the code.
using Sink = std::function<void(Level, std::string_view)>;

// One line per call, whole lines only, from any thread.
class Log {
 public:
  // Lines to standard error as "velunor-service: <level>: <text>".
  Log();
  explicit Log(Sink sink);

  void write(Level level, std::string_view text) const;
  void info(std::string_view text) const { write(Level::info, text); }
  void notice(std::string_view text) const { write(Level::notice, text); }
  void warning(std::string_view text) const { write(Level::warning, text); }
  void error(std::string_view text) const { write(Level::error, text); }

 private:
  Sink sink_;
  std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
};

}  // namespace velunor::service::log
