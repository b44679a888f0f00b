#include "velunor/features/bar/bar_notices.hpp"

namespace velunor::features::bar {

BarSentence BarUnsupported::sentence() const {
  BarSentence said;
  if (paste_target) {
    said.headline = "Velunor couldn\u2019t paste into this field";
  } else if (application && !application->empty()) {
    said.headline = *application + " won't take text directly";
  } else {
    said.headline = "Velunor couldn't type here";
  }
  said.detail = "Nothing was inserted";
  if (clipboard_helps) said.action = BarIntent{BarIntent::useClipboard{}};
  return said;
}

std::string BarReplacementRefused::headline() const {
  switch (refusal) {
    case session::ReplacementRefusal::NoSelection:
      return "Select the words to replace first";
    case session::ReplacementRefusal::Unsupported:
    case session::ReplacementRefusal::Unreadable:
      return (application && !application->empty() ? *application : std::string("This app")) +
             " can't replace selected text";
    case session::ReplacementRefusal::TooLarge:
      return "That selection is too long to replace";
    case session::ReplacementRefusal::Changed:
      return "Your cursor moved, so nothing changed";
  }
  return "Select the words to replace first";
}

}  // namespace velunor::features::bar
