#pragma once

namespace VelunorPlatform::Views {

// How a box takes part in the stack around it: along a row, down a column,
// or layered over its siblings. The measuring and the page renderer read a
// node's stack the same way.
enum class Axis { row, column, layered };

}  // namespace VelunorPlatform::Views
