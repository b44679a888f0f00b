#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "VelunorPlatform/Log/journal.hpp"

// GLib's own type, declared as its header does, so that this header needs
// no GLib.
struct _GError;
typedef struct _GError GError;

namespace VelunorPlatform::Linux {

// The journal every desktop backend writes to: standard error under the
// program's name, as the journal keeps a program the session started. Any
// thread; it lives as long as the process.
Journal& desktopJournal();

// Writes one line of the desktop backends to that journal, at `level`.
void sayInDesktopJournal(LogLevel level, std::string text);

// Says in the journal what a GLib call reported through its error: `what`
// (the call's purpose, as a reader of the log needs it), the error's
// domain, code and message. The same `what` with the same domain and code
// is written at most once a minute; the next line says how many were held
// back. Nothing when `error` is null. Any thread.
void reportGlibError(std::string_view what, const GError* error, LogLevel level = LogLevel::error);

// The error a GLib call gives back through its `GError**`, owned: pass
// `out()` to the call, then ask whether it failed and say why. Freed when
// it goes or is passed to another call.
class GlibError {
 public:
  GlibError() = default;
  GlibError(const GlibError&) = delete;
  GlibError& operator=(const GlibError&) = delete;
  ~GlibError();

  // Where the call writes its error; an earlier error is freed first.
  GError** out() noexcept;
  explicit operator bool() const noexcept { return error_ != nullptr; }
  const GError* get() const noexcept { return error_; }
  // Whether the error is this one of its domain (a GQuark).
  bool is(std::uint32_t domain, int code) const noexcept;
  // The error's message, empty when there is none.
  std::string message() const;
  // Reports the error, if any, through reportGlibError; whether there was one.
  bool report(std::string_view what, LogLevel level = LogLevel::error) const;

 private:
  GError* error_ = nullptr;
};

}  // namespace VelunorPlatform::Linux
