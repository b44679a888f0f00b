#include "VelunorPlatform/Events/keyboard_events.hpp"

namespace VelunorPlatform {

std::int64_t KeyEvent::integerField(EventField field) const noexcept {
  switch (field) {
    case EventField::autorepeat:
      return autorepeat ? 1 : 0;
    case EventField::keyCode:
      return keyCode;
    case EventField::sourceProcessId:
      return sourceProcessId;
  }
  return 0;
}

}  // namespace VelunorPlatform
