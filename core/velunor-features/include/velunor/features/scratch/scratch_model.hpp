#pragma once

#include <optional>
#include <string>
#include <variant>

#include "velunor/features/generated/navigation.hpp"

namespace velunor::features::scratch {

using generated::ScratchIntent;
using generated::ScratchState;

struct ScratchInput {
  struct Dictated {
    std::string text;
  };
  // The account signed out.
  struct Reset {};
  std::variant<ScratchIntent, Dictated, Reset> value;
};

// Hand the text, as it was when asked, to the clipboard or the share sheet.
struct ScratchEffect {
  enum class Kind { copy, share };
  Kind kind;
  std::string text;
  friend bool operator==(const ScratchEffect&, const ScratchEffect&) = default;
};

// Dictated texts collected in place of a text field, joined by one space
// and never trimmed. Nothing is saved.
class ScratchModel {
 public:
  std::optional<ScratchEffect> reduce(ScratchInput input);
  ScratchState state() const;

 private:
  std::optional<std::string> text_;
};

}  // namespace velunor::features::scratch
