#include "velunor/client/upload_queue/effects.hpp"

namespace velunor::client::upload_queue {

std::ostream& operator<<(std::ostream& out, const Effects& effects) {
  out << "Effects { wake: ";
  if (effects.wake) {
    out << "Some(" << effects.wake->generation << ", at " << effects.wake->at << ", in " << effects.wake->delay << ")";
  } else {
    out << "None";
  }
  return out << ", deliver: " << (effects.deliver ? "true" : "false") << " }";
}

}  // namespace velunor::client::upload_queue
