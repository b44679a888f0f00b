#include "velunor/features/bar/bar_replacing.hpp"

namespace velunor::features::bar {

std::string BarReplacing::selection() const {
  const bool named = application && !application->empty();
  std::string text;
  if (words && *words > 0) {
    text = std::to_string(*words);
    text += *words == 1 ? " word" : " words";
    if (named) text += " in";
  } else {
    text = named ? "the selection in" : "the selection";
  }
  if (named) {
    text += ' ';
    text += *application;
  }
  return text;
}

std::string BarReplacing::opening() const { return "Replacing " + selection(); }

std::string BarReplacing::fragment() const { return "\u2014 replacing " + selection(); }

}  // namespace velunor::features::bar
