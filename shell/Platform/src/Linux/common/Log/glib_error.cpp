#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"

#include <errno.h>
#include <gio/gio.h>

#include <string>

#include "VelunorPlatform/Log/repeating_causes.hpp"
#include "VelunorPlatform/Log/standard_error_log.hpp"

namespace VelunorPlatform::Linux {

namespace {

// The program as it was started: its lines read "velunor: …", whatever
// application id it gives the toolkit.
std::string programName() { return program_invocation_short_name; }

}  // namespace

Journal& desktopJournal() {
  static StandardErrorLog journal(programName());
  return journal;
}

void sayInDesktopJournal(LogLevel level, std::string text) {
  desktopJournal().write(LogLine{"org.velunor.Velunor", "desktop", level, std::move(text)});
}

void reportGlibError(std::string_view what, const GError* error, LogLevel level) {
  // A call this program cancelled has nothing to say.
  if (error == nullptr || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  static RepeatingCauses causes;
  const char* domain = g_quark_to_string(error->domain);
  const std::string domainName = domain != nullptr ? domain : "unknown";
  std::string cause(what);
  cause += '\n';
  cause += domainName;
  cause += '\n';
  cause += std::to_string(error->code);
  const auto heldBack = causes.admit(cause, RepeatingCauses::Clock::now());
  if (!heldBack) return;
  std::string text(what);
  text += ": ";
  text += domainName;
  text += ' ';
  text += std::to_string(error->code);
  text += ": ";
  text += error->message != nullptr ? error->message : "";
  if (*heldBack > 0) text += " (" + std::to_string(*heldBack) + " more since it was last said)";
  sayInDesktopJournal(level, std::move(text));
}

GlibError::~GlibError() {
  if (error_ != nullptr) g_error_free(error_);
}

GError** GlibError::out() noexcept {
  g_clear_error(&error_);
  return &error_;
}

bool GlibError::is(std::uint32_t domain, int code) const noexcept {
  return error_ != nullptr && error_->domain == domain && error_->code == code;
}

std::string GlibError::message() const {
  return error_ != nullptr && error_->message != nullptr ? error_->message : std::string();
}

bool GlibError::report(std::string_view what, LogLevel level) const {
  reportGlibError(what, error_, level);
  return error_ != nullptr;
}

}  // namespace VelunorPlatform::Linux
