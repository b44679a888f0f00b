#pragma once

#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "VelunorPlatform/Views/Measure/ideal_size.hpp"
#include "VelunorPlatform/Views/Measure/layout.hpp"
#include "stack_axis.hpp"

namespace VelunorPlatform::Views {

// What a text inherits from the views around it.
struct TextStyle {
  double fontSize = 13;
  std::optional<int> lineLimit;
  double lineSpacing = 0;
  TextAlignment alignment = TextAlignment::leading;
  bool heavy = false;  // a semibold or bold face
};

// One layout pass: proposals go down, sizes come up, and placing puts each
// element at the size it answered. Sizes are kept per element and proposal
// for the pass, so a stack asking its children several times costs one
// measurement each. An element must stay alive and unchanged for the pass.
class LayoutEngine {
 public:
  explicit LayoutEngine(const TextMetrics& metrics) : metrics_(metrics) {}

  Size size(const Element& element, ProposedSize proposal, const TextStyle& style, Axis parent);
  LayoutNode place(const Element& element, ProposedSize proposal, Point origin, const TextStyle& style, Axis parent);

 private:
  struct Box;
  struct Arrangement;
  struct Token;
  struct LineFill;
  struct Placing;
  struct Stacking;
  struct Key {
    const Element* element;
    double width, height;  // -1 for an axis left to the view
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept;
  };

  Box box(const Element& element, ProposedSize proposal, TextStyle style, Axis parent);
  Size body(const Element& element, ProposedSize p, const TextStyle& style, Axis parent);
  // Layered children: as wide and as high as the largest of them.
  Size layered(const std::vector<Element>& kids, ProposedSize p, const TextStyle& style);
  // Children in rows that wrap at the offered width, each at its ideal size.
  Size flowed(const std::vector<Element>& kids, ProposedSize p, const TextStyle& style, double spacing);
  // A button's label with the button's room around it; nothing without a
  // label.
  Size button(const Element& element, ProposedSize p, const TextStyle& style);
  // A picker's options inside their border: side by side when segmented,
  // as wide as the widest in a pop-up.
  Size pickerOptions(const Element& element, const TextStyle& style);
  // A sidebar's sections and rows, or the room it is offered.
  Size sidebar(const Node& node, ProposedSize p, const TextStyle& style) const;
  void placeBody(LayoutNode& node, const Box& box, Axis parent);
  Arrangement arrange(const std::vector<Element>& kids, ProposedSize p, const TextStyle& style, Axis axis,
                      double spacing);
  Size beside(Size control, const Element* label, ProposedSize p, const TextStyle& style);
  std::vector<TextLine> lines(const Node& node, ProposedSize p, const TextStyle& style);
  // A text's runs as paragraphs of tokens, split at its line breaks: each
  // word measured in its run's weight, each picture or symbol at its size.
  std::vector<std::vector<Token>> paragraphs(const Node& node, const TextStyle& style);
  // A word wider than the line in pieces that fit, at least one character
  // in each; a character that adds no width stays with the one before it.
  std::vector<std::string> chunks(const std::string& word, const TextStyle& style, double limit) const;
  // One paragraph's tokens filled into lines no wider than the limit.
  void wrap(const std::vector<Token>& paragraph, const TextStyle& style, double limit, LineFill& fill);
  // The lines beyond the style's line limit dropped; the last one shown ends
  // in an ellipsis, its text cut until it fits.
  void keepLineLimit(std::vector<TextLine>& lines, const TextStyle& style, double limit) const;
  Size text(const Node& node, ProposedSize p, const TextStyle& style);
  const Element& detached(const Node& node);
  const Element* chosen(const Element& element, ProposedSize p, const TextStyle& style, Axis parent);
  double lineHeight(const TextStyle& style) const;
  double width(std::string_view text, const TextStyle& style) const;

  const TextMetrics& metrics_;
  std::unordered_map<Key, Size, KeyHash> sizes_;
  // Inline pictures of texts, kept for the pass so that their sizes stay theirs.
  std::unordered_map<const Node*, const Element*> detachedOf_;
  std::deque<Element> detached_;
};

}  // namespace VelunorPlatform::Views
