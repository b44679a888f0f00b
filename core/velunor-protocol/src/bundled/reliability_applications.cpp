#include "velunor/protocol/bundled/reliability_applications.hpp"

#include <array>
#include <string>

#include "velunor/protocol/runtime/unicode.hpp"

namespace velunor::protocol::bundled {
namespace {

using generated::ReliabilityAppClass;
using generated::ReliabilitySupportedApp;

struct Row {
  std::string_view bundle_id;
  ReliabilitySupportedApp::Case supported_app;
  ReliabilityAppClass::Case app_class;
};

// The class is the row's own, not derived from the application: Cursor,
// TextEdit and Word are "other".
constexpr std::array<Row, 10> kRows{{
    {"com.apple.notes", ReliabilitySupportedApp::notes, ReliabilityAppClass::document},
    {"com.apple.mail", ReliabilitySupportedApp::mail, ReliabilityAppClass::email},
    {"com.apple.safari", ReliabilitySupportedApp::safari, ReliabilityAppClass::browser},
    {"com.google.chrome", ReliabilitySupportedApp::chrome, ReliabilityAppClass::browser},
    {"com.tinyspeck.slackmacgap", ReliabilitySupportedApp::slack, ReliabilityAppClass::messaging},
    {"com.microsoft.vscode", ReliabilitySupportedApp::vscode, ReliabilityAppClass::code},
    {"com.todesktop.230313mzl4w4u92", ReliabilitySupportedApp::cursor, ReliabilityAppClass::other},
    {"com.apple.textedit", ReliabilitySupportedApp::textedit, ReliabilityAppClass::other},
    {"com.microsoft.word", ReliabilitySupportedApp::word, ReliabilityAppClass::other},
    {"com.apple.terminal", ReliabilitySupportedApp::terminal, ReliabilityAppClass::terminal},
}};

}  // namespace

ReliabilityApplications::Classification ReliabilityApplications::classify(std::string_view bundle_id) {
  const std::string lowered = runtime::unicode::lower_case(bundle_id);
  for (const auto& row : kRows) {
    if (row.bundle_id == lowered) return {row.supported_app, row.app_class};
  }
  return {ReliabilitySupportedApp::other, ReliabilityAppClass::other};
}

}  // namespace velunor::protocol::bundled
