#pragma once

#include <type_traits>

namespace velunor::protocol {

// One visitor of the handlers given, for std::visit: with one handler per
// case and no catch-all, a case without one does not compile.
template <typename... Handlers>
struct Cases : Handlers... {
  using Handlers::operator()...;
};
template <typename... Handlers>
Cases(Handlers...) -> Cases<Handlers...>;

// Whether a case's type is one of those named: for the branches of a
// visitor that takes several cases alike.
template <typename Case, typename... Named>
concept one_of = (std::is_same_v<Case, Named> || ...);

}  // namespace velunor::protocol
