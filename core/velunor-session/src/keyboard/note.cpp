#include "velunor/session/keyboard/note.hpp"

namespace velunor::session::keyboard {

std::string_view name_of(KeyboardFallback reason) {
  switch (reason) {
    case KeyboardFallback::fullAccessOff:
      return "fullAccessOff";
    case KeyboardFallback::signedOut:
      return "signedOut";
    case KeyboardFallback::noKey:
      return "noKey";
    case KeyboardFallback::webViewFailed:
      return "webViewFailed";
    case KeyboardFallback::captureFailedTwice:
      return "captureFailedTwice";
    case KeyboardFallback::lowMemory:
      return "lowMemory";
    case KeyboardFallback::remoteOff:
      return "remoteOff";
  }
  return {};
}

}  // namespace velunor::session::keyboard
