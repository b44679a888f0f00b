#pragma once

namespace velunor::protocol {

// One visitor of the handlers given, for std::visit: with one handler per
// case and no catch-all, a case without one does not compile.
template <typename... Handlers>
struct Cases : Handlers... {
  using Handlers::operator()...;
};
template <typename... Handlers>
Cases(Handlers...) -> Cases<Handlers...>;

}  // namespace velunor::protocol
