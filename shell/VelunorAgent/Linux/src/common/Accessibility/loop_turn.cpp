#include "common/Accessibility/loop_turn.hpp"

#include <glib.h>

#include <limits>

namespace VelunorAgent::Linux {

namespace {

// A source that is never ready: its preparation, which the loop asks for at
// the start of every turn, counts the turns.
struct TurnCounter {
  GSource source;
  std::uint64_t turns;
};

gboolean counted(GSource* source, gint* timeout) {
  ++reinterpret_cast<TurnCounter*>(source)->turns;
  *timeout = -1;
  return FALSE;
}

gboolean never(GSource*, GSourceFunc, gpointer) { return G_SOURCE_CONTINUE; }

GSourceFuncs counting{counted, nullptr, never, nullptr, nullptr, nullptr};

}  // namespace

std::optional<std::uint64_t> loopTurn() {
  GMainContext* context = g_main_context_default();
  if (!g_main_context_is_owner(context)) return std::nullopt;
  // Made once, on the main thread, and kept for the process's life. First
  // among the sources, so that a turn whose other sources are ready at once
  // still prepares it.
  static TurnCounter* const counter = [context] {
    auto* made = reinterpret_cast<TurnCounter*>(g_source_new(&counting, sizeof(TurnCounter)));
    made->turns = 0;
    g_source_set_priority(&made->source, std::numeric_limits<gint>::min());
    g_source_set_name(&made->source, "velunor loop turns");
    g_source_attach(&made->source, context);
    return made;
  }();
  return counter->turns;
}

}  // namespace VelunorAgent::Linux
