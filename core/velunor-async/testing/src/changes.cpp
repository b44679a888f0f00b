#include "velunor/async/changes.hpp"

namespace velunor::async {

Changes& test_changes() {
  static Changes changes;
  return changes;
}

}  // namespace velunor::async
