#include "VelunorAgent/Accessibility/input_activity_revision.hpp"

namespace VelunorAgent {

InputActivityRevision InputActivityRevision::current(VelunorPlatform::KeyboardEvents& events) {
  using VelunorPlatform::EventType;
  return {events.eventCounter(EventType::keyDown), events.eventCounter(EventType::leftMouseDown),
          events.eventCounter(EventType::rightMouseDown), events.eventCounter(EventType::otherMouseDown)};
}

}  // namespace VelunorAgent
