#pragma once

namespace velunor::features::lists {

// One visitor of the handlers given, for std::visit.
template <typename... Handlers>
struct Cases : Handlers... {
  using Handlers::operator()...;
};
template <typename... Handlers>
Cases(Handlers...) -> Cases<Handlers...>;

}  // namespace velunor::features::lists
