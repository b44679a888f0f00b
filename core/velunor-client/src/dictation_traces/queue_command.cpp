#include "velunor/client/dictation_traces/queue_command.hpp"

namespace velunor::client::dictation_traces::queue {

std::ostream& operator<<(std::ostream& out, const DictationTraceCommand& command) {
  using C = DictationTraceCommand;
  std::visit(
      [&out](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, C::Enqueue>) {
          out << "Enqueue { trace: " << c.trace << ", stamp: " << c.stamp << " }";
        } else if constexpr (std::is_same_v<T, C::Clear>) {
          out << "Clear { generation: " << c.generation << ", why: " << c.why << " }";
        } else if constexpr (std::is_same_v<T, C::SwitchedOn>) {
          out << "SwitchedOn";
        } else {
          out << "Busy(" << (c.busy ? "true" : "false") << ")";
        }
      },
      command.value);
  return out;
}

}  // namespace velunor::client::dictation_traces::queue
