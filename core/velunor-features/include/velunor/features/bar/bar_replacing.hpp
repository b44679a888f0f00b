#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velunor::features::bar {

// The selection an attempt replaces, as far as the bar can describe it.
struct BarReplacing {
  std::optional<std::string> application;
  // Words selected.
  std::optional<std::uint32_t> words;

  // "3 words in Notes", "1 word", "the selection in Notes", "the selection".
  std::string selection() const;
  // "Replacing " and the selection.
  std::string opening() const;
  // "— replacing " and the selection, to follow other words.
  std::string fragment() const;

  friend bool operator==(const BarReplacing&, const BarReplacing&) = default;
};

}  // namespace velunor::features::bar
