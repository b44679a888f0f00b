#pragma once

namespace VelunorAgent {

// Whether the scalar's general category is control (Cc) or format (Cf), by
// a table of the ranges of both categories (Unicode 15.0), so that the
// agent needs no character database.
bool isControlOrFormat(char32_t scalar) noexcept;

}  // namespace VelunorAgent
