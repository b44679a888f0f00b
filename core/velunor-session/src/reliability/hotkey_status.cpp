#include "velunor/session/reliability/hotkey_status.hpp"

namespace velunor::session::reliability {

namespace {

template <class T>
void write_optional(std::ostream& out, const char* name, const std::optional<T>& value) {
  out << ", " << name << ": ";
  if (value) {
    out << *value;
  } else {
    out << "none";
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const HotkeyStatusRecord& record) {
  out << "HotkeyStatusRecord { status: " << record.status;
  write_optional(out, "key", record.key);
  write_optional(out, "conflict", record.conflict);
  write_optional(out, "failure", record.failure);
  write_optional(out, "disruption", record.disruption);
  write_optional(out, "recovered", record.recovered);
  return out << " }";
}

}  // namespace velunor::session::reliability
