#include "layout_engine.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>

#include "VelunorPlatform/Views/Layout/flow_layout.hpp"
#include "VelunorPlatform/Views/Runtime/hosted_text_view.hpp"
#include "control_look.hpp"

namespace VelunorPlatform::Views {
namespace {

using namespace ControlLook;

std::optional<double> finite(std::optional<double> value) {
  return value && std::isfinite(*value) ? value : std::nullopt;
}

double along(Size size, Axis axis) { return axis == Axis::row ? size.width : size.height; }
double across(Size size, Axis axis) { return axis == Axis::row ? size.height : size.width; }

// Where an alignment puts a box along one axis of its container: 0 at the
// start, 0.5 in the middle, 1 at the end.
double horizontalFraction(Alignment alignment) {
  switch (alignment) {
    case Alignment::leading:
    case Alignment::topLeading:
    case Alignment::bottomLeading:
      return 0;
    case Alignment::trailing:
    case Alignment::topTrailing:
    case Alignment::bottomTrailing:
      return 1;
    default:
      return 0.5;
  }
}

double verticalFraction(Alignment alignment) {
  switch (alignment) {
    case Alignment::top:
    case Alignment::topLeading:
    case Alignment::topTrailing:
    case Alignment::firstTextBaseline:
      return 0;
    case Alignment::bottom:
    case Alignment::bottomLeading:
    case Alignment::bottomTrailing:
      return 1;
    default:
      return 0.5;
  }
}

Point aligned(Point origin, Size container, Size content, Alignment alignment) {
  return {origin.x + (container.width - content.width) * horizontalFraction(alignment),
          origin.y + (container.height - content.height) * verticalFraction(alignment)};
}

Rect rect(Point origin, Size size) { return Rect{origin.x, origin.y, size.width, size.height}; }

bool isControl(NodeKind kind) {
  switch (kind) {
    case NodeKind::button:
    case NodeKind::toggle:
    case NodeKind::picker:
    case NodeKind::menu:
    case NodeKind::textField:
    case NodeKind::textEditor:
    case NodeKind::hostedText:
      return true;
    default:
      return false;
  }
}

// A button's room around its label: none for the bare styles.
struct ButtonInsets {
  double horizontal = 0, vertical = 0;
};

ButtonInsets buttonInsets(const Element& element) {
  const ButtonStyleKind style = element.node.modifiers.buttonStyle;
  if (style == ButtonStyleKind::plain || style == ButtonStyleKind::custom) return {};
  const bool small = element.environment.controlSize == ControlSize::small;
  const double edge = style == ButtonStyleKind::bordered || style == ButtonStyleKind::automatic ? 1 : 0;
  return {(small ? 7 : 10) + edge, (small ? 2 : 4) + edge};
}

const Element* buttonLabel(const Element& element) {
  const auto& kids = element.children;
  if (kids.empty()) return nullptr;
  const bool custom = element.node.modifiers.buttonStyle == ButtonStyleKind::custom && kids.size() > 1;
  return custom ? &kids.back() : &kids.front();
}

}  // namespace

// What one element is offered and answers: its style, the offers around
// its body and the sizes inside and out.
struct LayoutEngine::Box {
  TextStyle style;
  ProposedSize inner;  // what the body is offered
  Size body;
  Size size;  // padding and frame included
  EdgeInsets padding;
};

struct LayoutEngine::Arrangement {
  std::vector<ProposedSize> offers;
  std::vector<Size> sizes;
  Size total;
};

std::size_t LayoutEngine::KeyHash::operator()(const Key& key) const noexcept {
  const std::size_t a = std::hash<const void*>{}(key.element);
  const std::size_t b = std::hash<double>{}(key.width);
  const std::size_t c = std::hash<double>{}(key.height);
  return a ^ (b * 0x9E3779B97F4A7C15ull) ^ (c * 0xC2B2AE3D27D4EB4Full);
}

double LayoutEngine::lineHeight(const TextStyle& style) const { return metrics_.measure("", style.fontSize).height; }

double LayoutEngine::width(std::string_view text, const TextStyle& style) const {
  return (style.heavy ? metrics_.measureHeavy(text, style.fontSize) : metrics_.measure(text, style.fontSize)).width;
}

namespace {

bool heavy(FontWeight weight) { return weight == FontWeight::semibold || weight == FontWeight::bold; }

}  // namespace

Size LayoutEngine::size(const Element& element, ProposedSize proposal, const TextStyle& style, Axis parent) {
  proposal = {finite(proposal.width), finite(proposal.height)};
  const Key key{&element, proposal.width.value_or(-1), proposal.height.value_or(-1)};
  if (const auto found = sizes_.find(key); found != sizes_.end()) return found->second;
  const Size answer = box(element, proposal, style, parent).size;
  sizes_.emplace(key, answer);
  return answer;
}

LayoutEngine::Box LayoutEngine::box(const Element& element, ProposedSize proposal, TextStyle style, Axis parent) {
  const Modifiers& m = element.node.modifiers;
  if (isControl(element.node.kind) && element.environment.controlSize == ControlSize::small) style.fontSize = 11;
  if (m.font) {
    style.fontSize = m.font->size;
    style.heavy = heavy(m.font->weight);
  }
  if (m.lineLimit) style.lineLimit = m.lineLimit;
  if (m.lineSpacing) style.lineSpacing = *m.lineSpacing;
  if (m.multilineAlignment) style.alignment = *m.multilineAlignment;
  proposal = {finite(proposal.width), finite(proposal.height)};
  if (m.fixedHorizontal) proposal.width.reset();
  if (m.fixedVertical) proposal.height.reset();

  // A fixed length replaces the offer; a minimum or maximum bounds it.
  auto clampOffer = [](std::optional<double>& offer, std::optional<double> low, std::optional<double> high) {
    if (!offer) return;
    if (high) offer = std::min(*offer, *high);
    if (low) offer = std::max(*offer, *low);
  };
  Box out;
  out.style = style;
  out.inner = proposal;
  if (m.frame) {
    if (m.frame->width) out.inner.width = *m.frame->width;
    if (m.frame->height) out.inner.height = *m.frame->height;
    clampOffer(out.inner.width, m.frame->minWidth, m.frame->maxWidth);
    clampOffer(out.inner.height, m.frame->minHeight, m.frame->maxHeight);
    out.inner = {finite(out.inner.width), finite(out.inner.height)};
  }
  out.padding = m.padding.value_or(EdgeInsets{});
  if (out.inner.width) out.inner.width = std::max(0.0, *out.inner.width - out.padding.leading - out.padding.trailing);
  if (out.inner.height) out.inner.height = std::max(0.0, *out.inner.height - out.padding.top - out.padding.bottom);

  out.body = body(element, out.inner, style, parent);
  out.size = {out.body.width + out.padding.leading + out.padding.trailing,
              out.body.height + out.padding.top + out.padding.bottom};
  if (m.frame) {
    // A fixed length is the frame's; otherwise a maximum takes what is
    // offered (within the bounds) and a minimum only raises the content.
    auto framed = [](double content, std::optional<double> offered, std::optional<double> fixed,
                     std::optional<double> low, std::optional<double> high) {
      if (fixed) return *fixed;
      if (!low && !high) return content;
      const double lower = low.value_or(content);
      const double upper = high ? std::max(*high, lower) : std::max(content, lower);
      if (offered && high) return std::clamp(*offered, lower, upper);
      return std::clamp(content, lower, upper);
    };
    out.size.width = framed(out.size.width, proposal.width, m.frame->width, m.frame->minWidth, m.frame->maxWidth);
    out.size.height = framed(out.size.height, proposal.height, m.frame->height, m.frame->minHeight, m.frame->maxHeight);
  }
  return out;
}

const Element& LayoutEngine::detached(const Node& node) {
  if (const auto found = detachedOf_.find(&node); found != detachedOf_.end()) return *found->second;
  const Element& element = detached_.emplace_back(detachedElement(node, {}));
  detachedOf_.emplace(&node, &element);
  return element;
}

const Element* LayoutEngine::chosen(const Element& element, ProposedSize p, const TextStyle& style, Axis parent) {
  const auto& kids = element.children;
  if (kids.empty()) return nullptr;
  for (const Element& child : kids) {
    const Size ideal = size(child, {}, style, parent);
    if ((!p.width || ideal.width <= *p.width) && (!p.height || ideal.height <= *p.height)) return &child;
  }
  return &kids.back();
}

Size LayoutEngine::layered(const std::vector<Element>& kids, ProposedSize p, const TextStyle& style) {
  Size out;
  for (const Element& child : kids) {
    const Size s = size(child, p, style, Axis::layered);
    out = {std::max(out.width, s.width), std::max(out.height, s.height)};
  }
  return out;
}

Size LayoutEngine::flowed(const std::vector<Element>& kids, ProposedSize p, const TextStyle& style, double spacing) {
  std::vector<Size> sizes;
  for (const Element& child : kids) sizes.push_back(size(child, {}, style, Axis::layered));
  const FlowArrangement arranged = arrangeFlow(sizes, p.width.value_or(INFINITY), spacing);
  return {arranged.width, arranged.height};
}

Size LayoutEngine::button(const Element& element, ProposedSize p, const TextStyle& style) {
  const Element* label = buttonLabel(element);
  if (label == nullptr) return {};
  const ButtonInsets insets = buttonInsets(element);
  ProposedSize offer = p;
  if (offer.width) offer.width = std::max(0.0, *offer.width - 2 * insets.horizontal);
  if (offer.height) offer.height = std::max(0.0, *offer.height - 2 * insets.vertical);
  const Size l = size(*label, offer, style, Axis::row);
  return {l.width + 2 * insets.horizontal, l.height + 2 * insets.vertical};
}

Size LayoutEngine::pickerOptions(const Element& element, const TextStyle& style) {
  const auto& kids = element.children;
  Size options;
  for (std::size_t i = 1; i < kids.size(); ++i) {
    const Size option = size(kids[i], {}, style, Axis::row);
    if (element.node.pickerStyle == PickerStyle::segmented) {
      options = {options.width + option.width + 2 * segmentInset, std::max(options.height, option.height + optionRise)};
    } else {
      options = {std::max(options.width, option.width + 2 * popUpInset),
                 std::max(options.height, option.height + optionRise)};
    }
  }
  options.width += 2;  // the border
  options.height += 2;
  return options;
}

Size LayoutEngine::sidebar(const Node& node, ProposedSize p, const TextStyle& style) const {
  const double row = lineHeight(style) + 6;
  Size out;
  for (const SidebarSection& section : node.sections) {
    if (!section.title.empty()) {
      out.width = std::max(out.width, width(section.title, style));
      out.height += lineHeight(style) + 2;
    }
    for (const SidebarItem& item : section.items) {
      double w = 12 + width(item.label, style);
      if (!item.symbol.empty()) w += 14 + controlGap;
      if (item.badge) w += controlGap + width(*item.badge, style);
      out.width = std::max(out.width, w);
      out.height += row + 2;
    }
  }
  return {p.width.value_or(out.width), p.height.value_or(out.height)};
}

Size LayoutEngine::body(const Element& element, ProposedSize p, const TextStyle& style, Axis parent) {
  const Node& node = element.node;
  const auto& kids = element.children;
  switch (node.kind) {
    case NodeKind::vstack:
    case NodeKind::hstack:
      return arrange(kids, p, style, node.kind == NodeKind::hstack ? Axis::row : Axis::column,
                     node.spacing.value_or(defaultSpacing))
          .total;
    case NodeKind::zstack:
      return layered(kids, p, style);
    case NodeKind::spacer:
      if (parent == Axis::row) return {node.minLength, 0};
      if (parent == Axis::column) return {0, node.minLength};
      return {node.minLength, node.minLength};
    case NodeKind::divider:
      if (parent == Axis::row) return {1, p.height.value_or(0)};
      return {p.width.value_or(0), 1};
    case NodeKind::flow:
      return flowed(kids, p, style, node.spacing.value_or(defaultSpacing));
    case NodeKind::scroll: {
      // Flexible both ways: it takes the room it is offered, its content as
      // high as it needs.
      const Size content =
          arrange(kids, {p.width, std::nullopt}, style, Axis::column, node.spacing.value_or(defaultSpacing)).total;
      return {p.width.value_or(content.width), p.height.value_or(content.height)};
    }
    case NodeKind::firstThatFits: {
      const Element* pick = chosen(element, p, style, parent);
      return pick ? size(*pick, p, style, parent) : Size{};
    }
    case NodeKind::text:
      return text(node, p, style);
    case NodeKind::image:
      if (!node.symbol.empty()) return {lineHeight(style), lineHeight(style)};
      if (!kids.empty()) {
        const Size content = size(kids.front(), {}, style, Axis::layered);
        return {content.width * node.scale, content.height * node.scale};
      }
      return {};
    case NodeKind::shape:
    case NodeKind::colorFill:
    case NodeKind::gradient:
      return {p.width.value_or(shapeIdeal), p.height.value_or(shapeIdeal)};
    case NodeKind::spinner:
      return {16, 16};
    case NodeKind::button:
      return button(element, p, style);
    case NodeKind::toggle: {
      const Size mark = node.toggleStyle == ToggleStyle::switchStyle ? Size{switchWidth, switchHeight}
                                                                     : Size{checkboxSide, checkboxSide};
      return beside(mark, kids.empty() ? nullptr : &kids.front(), p, style);
    }
    case NodeKind::picker:
      return beside(pickerOptions(element, style), kids.empty() ? nullptr : &kids.front(), p, style);
    case NodeKind::menu:
      return kids.empty() ? Size{} : size(kids.front(), p, style, Axis::column);
    case NodeKind::textField: {
      const double natural = std::max(width(node.prompt, style), width(node.text.value_or(""), style)) + 8;
      return {p.width.value_or(natural), lineHeight(style) + 6};
    }
    case NodeKind::textEditor:
    case NodeKind::hostedText: {
      const std::string shown =
          node.kind == NodeKind::hostedText ? (node.hosted ? node.hosted->string() : "") : node.text.value_or("");
      const Size content = metrics_.measure(shown, style.fontSize);
      return {p.width.value_or(content.width + 8), p.height.value_or(content.height + 6)};
    }
    case NodeKind::sidebarList:
      return sidebar(node, p, style);
    case NodeKind::sheet:
    case NodeKind::confirmationDialog:
    case NodeKind::timeline:
    case NodeKind::dynamic:
      return kids.empty() ? Size{} : size(kids.front(), p, style, parent);
  }
  return {};
}

// A control's mark or options beside its label; a label that takes no room
// leaves no gap either.
Size LayoutEngine::beside(Size control, const Element* label, ProposedSize p, const TextStyle& style) {
  if (label == nullptr) return control;
  ProposedSize offer = p;
  if (offer.width) offer.width = std::max(0.0, *offer.width - control.width - controlGap);
  const Size l = size(*label, offer, style, Axis::row);
  if (l.width <= 0) return {control.width, std::max(control.height, l.height)};
  return {control.width + controlGap + l.width, std::max(control.height, l.height)};
}

// One stack's children as they are offered room along its axis: what each
// is offered and answers, filled into the arrangement.
struct LayoutEngine::Stacking {
  LayoutEngine& engine;
  const std::vector<Element>& kids;
  const TextStyle& style;
  Axis axis;
  std::optional<double> offeredAcross;
  Arrangement& out;

  // An offer of a length along the axis, with what the stack is offered
  // across it.
  ProposedSize offer(std::optional<double> length) const {
    return axis == Axis::row ? ProposedSize{length, offeredAcross} : ProposedSize{offeredAcross, length};
  }

  // How long a child is along the axis when offered a length.
  double lengthOf(std::size_t i, std::optional<double> length) const {
    return along(engine.size(kids[i], offer(length), style, axis), axis);
  }

  // Every child at its ideal length, where the stack's own length is open.
  void ideal() {
    for (std::size_t i = 0; i < kids.size(); ++i) {
      out.offers[i] = offer(std::nullopt);
      out.sizes[i] = engine.size(kids[i], out.offers[i], style, axis);
    }
  }

  // Higher priority first; within one priority the least flexible child
  // (the smallest range between what it takes offered nothing and offered
  // everything) goes first, so that what it leaves goes to the others.
  void order(std::vector<std::size_t>& others, double offeredAlong) const {
    std::vector<double> flexibility(kids.size());
    for (const std::size_t i : others) flexibility[i] = lengthOf(i, offeredAlong) - lengthOf(i, 0);
    std::ranges::stable_sort(others, [&](std::size_t a, std::size_t b) {
      const double pa = kids[a].node.modifiers.layoutPriority, pb = kids[b].node.modifiers.layoutPriority;
      return pa != pb ? pa > pb : flexibility[a] < flexibility[b];
    });
  }

  // The room shared among the ordered children, each offered its share of
  // what the ones before it left; what they all leave.
  double share(const std::vector<std::size_t>& others, double remaining) {
    // When every child fits at its ideal length, none is offered less than
    // that: an equal share would squeeze a child whose ideal is longer
    // while room goes spare.
    std::vector<double> ideal(kids.size());
    double ideals = 0;
    for (const std::size_t i : others) ideals += ideal[i] = lengthOf(i, std::nullopt);
    const bool fits = ideals <= remaining;
    for (std::size_t k = 0; k < others.size(); ++k) {
      const std::size_t i = others[k];
      // Children of a lower priority get what this priority leaves.
      const double priority = kids[i].node.modifiers.layoutPriority;
      const auto peers =
          std::count_if(others.begin() + static_cast<std::ptrdiff_t>(k), others.end(),
                        [&](std::size_t j) { return kids[j].node.modifiers.layoutPriority == priority; });
      double share = remaining / static_cast<double>(peers);
      ideals -= ideal[i];
      if (fits) share = std::clamp(share, ideal[i], std::max(ideal[i], remaining - ideals));
      out.offers[i] = offer(share);
      out.sizes[i] = engine.size(kids[i], out.offers[i], style, axis);
      remaining = std::max(0.0, remaining - along(out.sizes[i], axis));
    }
    return remaining;
  }

  // What the other children leave shared equally among the free spacers,
  // each beyond its least length.
  void spread(const std::vector<std::size_t>& spacers, double remaining) {
    const double perSpacer = spacers.empty() ? 0 : remaining / static_cast<double>(spacers.size());
    for (const std::size_t i : spacers) {
      out.sizes[i] = engine.size(kids[i], offer(std::nullopt), style, axis);
      if (axis == Axis::row)
        out.sizes[i].width += perSpacer;
      else
        out.sizes[i].height += perSpacer;
      out.offers[i] = offer(along(out.sizes[i], axis));
    }
  }
};

namespace {

// A stack's free spacers, with the least length they take together, and
// its other children.
struct StackParts {
  std::vector<std::size_t> spacers;
  std::vector<std::size_t> others;
  double minimumOfSpacers = 0;
};

StackParts stackParts(const std::vector<Element>& kids) {
  StackParts parts;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    // A spacer in a frame is as long as its frame says.
    if (kids[i].node.kind == NodeKind::spacer && !kids[i].node.modifiers.frame) {
      parts.spacers.push_back(i);
      parts.minimumOfSpacers += kids[i].node.minLength;
    } else {
      parts.others.push_back(i);
    }
  }
  return parts;
}

// The stack's size: its children's lengths and gaps along the axis, its
// thickest child across it.
Size stackTotal(const std::vector<Size>& sizes, double gaps, Axis axis) {
  double total = gaps;
  double thickest = 0;
  for (const Size& s : sizes) {
    total += along(s, axis);
    thickest = std::max(thickest, across(s, axis));
  }
  return axis == Axis::row ? Size{total, thickest} : Size{thickest, total};
}

}  // namespace

LayoutEngine::Arrangement LayoutEngine::arrange(const std::vector<Element>& kids, ProposedSize p,
                                                const TextStyle& style, Axis axis, double spacing) {
  Arrangement out;
  if (kids.empty()) return out;
  const std::optional<double> offeredAlong = axis == Axis::row ? p.width : p.height;
  Stacking stacking{*this, kids, style, axis, axis == Axis::row ? p.height : p.width, out};
  const double gaps = spacing * static_cast<double>(kids.size() - 1);
  out.offers.resize(kids.size());
  out.sizes.resize(kids.size());
  StackParts parts = stackParts(kids);
  if (!offeredAlong) {
    stacking.ideal();
  } else {
    stacking.order(parts.others, *offeredAlong);
    const double left = stacking.share(parts.others, std::max(0.0, *offeredAlong - gaps - parts.minimumOfSpacers));
    stacking.spread(parts.spacers, left);
  }
  out.total = stackTotal(out.sizes, gaps, axis);
  return out;
}

// One unit of a paragraph that wraps as a whole: a word, or an inline image.
struct LayoutEngine::Token {
  double width = 0;
  double height = 0;
  std::size_t spacesBefore = 0;
  std::size_t run = 0;
  std::string word;  // empty for an image
};

// The lines of a text as they fill: the line being filled and whether it
// holds anything yet.
struct LayoutEngine::LineFill {
  LineFill(std::vector<TextLine>& filled, double plainHeight, double space)
      : out(filled), plain(plainHeight), spaceWidth(space) {
    line.height = plain;
  }

  std::vector<TextLine>& out;
  const double plain;
  const double spaceWidth;
  TextLine line;
  bool fresh = true;

  // The line ended and a fresh one begun.
  void breakLine() {
    out.push_back(std::move(line));
    line = TextLine{};
    line.height = plain;
    fresh = true;
  }

  // A word or picture of a run added after its spaces; a word of the run
  // the line's last word is of joins that word's piece.
  void add(std::size_t run, const std::string& word, std::size_t spaces, double w) {
    const double x = line.width + spaceWidth * static_cast<double>(spaces);
    TextPiece* last = line.pieces.empty() ? nullptr : &line.pieces.back();
    if (last != nullptr && last->run == run && !word.empty() && !last->text.empty()) {
      last->text += std::string(spaces, ' ') + word;
      last->width = x + w - last->x;
    } else if (!word.empty() && spaces > 0) {
      line.pieces.push_back(TextPiece{run, std::string(spaces, ' ') + word, line.width, x + w - line.width});
    } else {
      line.pieces.push_back(TextPiece{run, word, x, w});
    }
    line.width = x + w;
    fresh = false;
  }
};

std::vector<std::vector<LayoutEngine::Token>> LayoutEngine::paragraphs(const Node& node, const TextStyle& style) {
  std::vector<std::vector<Token>> paragraphs(1);
  std::size_t space = 0;
  for (std::size_t r = 0; r < node.runs.size(); ++r) {
    const TextRun& run = node.runs[r];
    if (run.picture) {
      const Size picture = size(detached(*run.picture), {}, style, Axis::layered);
      paragraphs.back().push_back({picture.width, picture.height, space, r, {}});
      space = 0;
      continue;
    }
    if (!run.symbol.empty()) {
      paragraphs.back().push_back({lineHeight(style), lineHeight(style), space, r, {}});
      space = 0;
      continue;
    }
    TextStyle runStyle = style;
    if (run.weight) runStyle.heavy = heavy(*run.weight);
    std::string word;
    auto flush = [&] {
      if (word.empty()) return;
      paragraphs.back().push_back({width(word, runStyle), 0, space, r, word});
      word.clear();
      space = 0;
    };
    for (const char c : run.text) {
      if (c == '\n') {
        flush();
        paragraphs.emplace_back();
        space = 0;
      } else if (c == ' ') {
        flush();
        ++space;
      } else {
        word += c;
      }
    }
    flush();
  }
  return paragraphs;
}

std::vector<std::string> LayoutEngine::chunks(const std::string& word, const TextStyle& style, double limit) const {
  std::vector<std::string> chunks(1);
  for (std::size_t i = 0; i < word.size();) {
    const auto lead = static_cast<unsigned char>(word[i]);
    const std::size_t length = std::min(word.size() - i, std::size_t{lead < 0x80   ? 1u
                                                                     : lead < 0xE0 ? 2u
                                                                     : lead < 0xF0 ? 3u
                                                                                   : 4u});
    const std::string next = word.substr(i, length);
    i += length;
    const std::string longer = chunks.back() + next;
    const bool addsWidth = width(longer, style) > width(chunks.back(), style);
    if (!chunks.back().empty() && addsWidth && width(longer, style) > limit) chunks.emplace_back();
    chunks.back() += next;
  }
  return chunks;
}

void LayoutEngine::wrap(const std::vector<Token>& paragraph, const TextStyle& style, double limit, LineFill& fill) {
  bool opening = true;  // spaces before a paragraph's first word stay; those at a wrap go
  for (const Token& token : paragraph) {
    std::size_t spaces = fill.fresh && !opening ? 0 : token.spacesBefore;
    if (!fill.fresh && fill.line.width + fill.spaceWidth * static_cast<double>(spaces) + token.width > limit) {
      fill.breakLine();
      spaces = 0;
    }
    opening = false;
    if (fill.fresh && token.width > limit && !token.word.empty()) {
      for (const std::string& chunk : chunks(token.word, style, limit)) {
        if (!fill.fresh) fill.breakLine();
        fill.add(token.run, chunk, 0, width(chunk, style));
      }
      continue;
    }
    fill.add(token.run, token.word, spaces, token.width);
    fill.line.height = std::max(fill.line.height, token.height);
  }
  fill.breakLine();
}

void LayoutEngine::keepLineLimit(std::vector<TextLine>& lines, const TextStyle& style, double limit) const {
  if (!style.lineLimit || *style.lineLimit <= 0 || lines.size() <= static_cast<std::size_t>(*style.lineLimit)) return;
  lines.resize(static_cast<std::size_t>(*style.lineLimit));
  // The last line shown says that more follows.
  TextLine& last = lines.back();
  if (last.pieces.empty() || last.pieces.back().text.empty()) return;
  TextPiece& piece = last.pieces.back();
  piece.text += "\xE2\x80\xA6";
  while (piece.text.size() > 3 && piece.x + width(piece.text, style) > limit) {
    std::size_t cut = piece.text.size() - 3;
    do --cut;
    while (cut > 0 && (static_cast<unsigned char>(piece.text[cut]) & 0xC0) == 0x80);
    piece.text.erase(cut, piece.text.size() - 3 - cut);
  }
  piece.width = width(piece.text, style);
  last.width = piece.x + piece.width;
}

namespace {

// Each line below the one before, set at the text's alignment in the
// text's box: as wide as its widest line, within the limit.
void positionLines(std::vector<TextLine>& lines, const TextStyle& style, double limit) {
  double y = 0;
  double widest = 0;
  for (TextLine& line : lines) {
    line.y = y;
    y += line.height + style.lineSpacing;
    widest = std::max(widest, line.width);
  }
  const double boxWidth = std::min(widest, limit);
  const double fraction = style.alignment == TextAlignment::center     ? 0.5
                          : style.alignment == TextAlignment::trailing ? 1
                                                                       : 0;
  for (TextLine& line : lines) line.x = std::max(0.0, (boxWidth - line.width) * fraction);
}

}  // namespace

// Paragraphs split at line breaks, lines filled word by word; a word wider
// than the line breaks between its characters (at least one on each line,
// code points that add no width staying with the one before them).
std::vector<TextLine> LayoutEngine::lines(const Node& node, ProposedSize p, const TextStyle& style) {
  const std::vector<std::vector<Token>> split = paragraphs(node, style);
  const bool empty = std::ranges::all_of(split, [](const auto& paragraph) { return paragraph.empty(); });
  if (empty && split.size() == 1) return {};

  const double spaceWidth = width(" ", style);
  const double limit = p.width.value_or(INFINITY);
  std::vector<TextLine> out;
  LineFill fill(out, lineHeight(style), spaceWidth);
  for (const auto& paragraph : split) wrap(paragraph, style, limit, fill);
  keepLineLimit(out, style, limit);
  positionLines(out, style, limit);
  return out;
}

Size LayoutEngine::text(const Node& node, ProposedSize p, const TextStyle& style) {
  const std::vector<TextLine> laid = lines(node, p, style);
  if (laid.empty()) return {};
  double widest = 0;
  for (const TextLine& line : laid) widest = std::max(widest, line.width);
  return {std::min(widest, p.width.value_or(INFINITY)), laid.back().y + laid.back().height};
}

LayoutNode LayoutEngine::place(const Element& element, ProposedSize proposal, Point origin, const TextStyle& style,
                               Axis parent) {
  const Box b = box(element, proposal, style, parent);
  const Modifiers& m = element.node.modifiers;
  LayoutNode node;
  node.element = &element;
  node.fontSize = b.style.fontSize;
  node.frame = rect(origin, b.size);
  const Size padded{b.body.width + b.padding.leading + b.padding.trailing,
                    b.body.height + b.padding.top + b.padding.bottom};
  const Point at = m.frame ? aligned(origin, b.size, padded, m.frame->alignment) : origin;
  node.content = rect({at.x + b.padding.leading, at.y + b.padding.top}, b.body);
  node.control = node.content;
  auto decoration = [&](const Element& decor, Alignment alignment) {
    const ProposedSize offer{b.size.width, b.size.height};
    const Size s = size(decor, offer, b.style, Axis::layered);
    return std::make_shared<LayoutNode>(
        place(decor, offer, aligned(origin, b.size, s, alignment), b.style, Axis::layered));
  };
  if (element.background) node.background = decoration(*element.background, m.backgroundAlignment);
  if (element.overlay) node.overlay = decoration(*element.overlay, m.overlayAlignment);
  placeBody(node, b, parent);
  return node;
}

// One element's body being placed: the node its children go into, the box
// it answered and where its content starts.
struct LayoutEngine::Placing {
  Placing(LayoutEngine& layout, LayoutNode& placed, const Box& answered) : engine(layout), node(placed), b(answered) {}

  LayoutEngine& engine;
  LayoutNode& node;
  const Box& b;
  const std::vector<Element>& kids = node.element->children;
  const TextStyle& style = b.style;
  const Point origin{node.content.x, node.content.y};
  const Size body = b.body;

  // A child placed at a point.
  void child(const Element& kid, ProposedSize offer, Point at, Axis axis) {
    node.children.push_back(engine.place(kid, offer, at, style, axis));
  }

  // A child at its size, placed in a box at an alignment.
  void alignedChild(const Element& kid, ProposedSize offer, Point boxOrigin, Size boxSize, Alignment alignment,
                    Axis axis) {
    const Size s = engine.size(kid, offer, style, axis);
    child(kid, offer, aligned(boxOrigin, boxSize, s, alignment), axis);
  }

  // The children one after another along the axis, each at the alignment
  // across it.
  void stacked(ProposedSize offer, Axis axis, double spacing, Alignment alignment);
  // The children in rows that wrap at the offered width.
  void flow(double spacing);
  // The toggle's mark, its label beside it.
  void toggle(ToggleStyle toggleStyle);
  // The picker's label first, its options after it; a segmented picker's
  // options each in its segment.
  void picker(PickerStyle pickerStyle);
  // A sheet's or dialog's content, and its modal child in the middle, inset.
  void modal(Axis parent);
};

void LayoutEngine::Placing::stacked(ProposedSize offer, Axis axis, double spacing, Alignment alignment) {
  const Arrangement arranged = engine.arrange(kids, offer, style, axis, spacing);
  double cursor = 0;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    const Size s = arranged.sizes[i];
    Point at = origin;
    if (axis == Axis::row) {
      at.x += cursor;
      at.y += (body.height - s.height) * verticalFraction(alignment);
    } else {
      at.y += cursor;
      at.x += (body.width - s.width) * horizontalFraction(alignment);
    }
    node.children.push_back(engine.place(kids[i], arranged.offers[i], at, style, axis));
    cursor += along(s, axis) + spacing;
  }
}

void LayoutEngine::Placing::flow(double spacing) {
  std::vector<Size> sizes;
  for (const Element& kid : kids) sizes.push_back(engine.size(kid, {}, style, Axis::layered));
  const FlowArrangement arranged = arrangeFlow(sizes, b.inner.width.value_or(INFINITY), spacing);
  for (std::size_t i = 0; i < kids.size(); ++i) {
    child(kids[i], {}, {origin.x + arranged.origins[i].x, origin.y + arranged.origins[i].y}, Axis::layered);
  }
}

void LayoutEngine::Placing::toggle(ToggleStyle toggleStyle) {
  const Size mark =
      toggleStyle == ToggleStyle::switchStyle ? Size{switchWidth, switchHeight} : Size{checkboxSide, checkboxSide};
  node.control = rect({origin.x, origin.y + (body.height - mark.height) / 2}, mark);
  if (kids.empty()) return;
  ProposedSize offer = b.inner;
  if (offer.width) offer.width = std::max(0.0, *offer.width - mark.width - controlGap);
  const Size l = engine.size(kids.front(), offer, style, Axis::row);
  child(kids.front(), offer,
        {origin.x + mark.width + (l.width > 0 ? controlGap : 0), origin.y + (body.height - l.height) / 2}, Axis::row);
}

void LayoutEngine::Placing::picker(PickerStyle pickerStyle) {
  double x = origin.x;
  double optionsWidth = 2;
  double optionsHeight = 2;
  std::vector<Size> options;
  for (std::size_t i = 1; i < kids.size(); ++i) options.push_back(engine.size(kids[i], {}, style, Axis::row));
  for (const Size& option : options) {
    if (pickerStyle == PickerStyle::segmented)
      optionsWidth += option.width + 2 * segmentInset;
    else
      optionsWidth = std::max(optionsWidth, option.width + 2 * popUpInset + 2);
    optionsHeight = std::max(optionsHeight, option.height + optionRise + 2);
  }
  if (!kids.empty()) {
    ProposedSize offer = b.inner;
    if (offer.width) offer.width = std::max(0.0, *offer.width - optionsWidth - controlGap);
    const Size l = engine.size(kids.front(), offer, style, Axis::row);
    child(kids.front(), offer, {x, origin.y + (body.height - l.height) / 2}, Axis::row);
    if (l.width > 0) x += l.width + controlGap;
  }
  node.control = rect({x, origin.y + (body.height - optionsHeight) / 2}, {optionsWidth, optionsHeight});
  if (pickerStyle != PickerStyle::segmented) return;
  double at = x + 1;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const Size segment{options[i].width + 2 * segmentInset, optionsHeight - 2};
    alignedChild(kids[i + 1], {}, {at, node.control.y + 1}, segment, Alignment::center, Axis::row);
    at += segment.width;
  }
}

void LayoutEngine::Placing::modal(Axis parent) {
  if (!kids.empty()) child(kids.front(), b.inner, origin, parent);
  if (kids.size() <= 1) return;
  ProposedSize offer = b.inner;
  if (offer.width) offer.width = std::max(0.0, *offer.width - 2 * modalInset);
  if (offer.height) offer.height = std::max(0.0, *offer.height - 2 * modalInset);
  node.modalChild = node.children.size();
  alignedChild(kids[1], offer, origin, body, Alignment::center, Axis::layered);
}

void LayoutEngine::placeBody(LayoutNode& node, const Box& b, Axis parent) {
  const Element& element = *node.element;
  const Node& n = element.node;
  Placing placing(*this, node, b);
  const auto& kids = placing.kids;
  const TextStyle& style = b.style;
  const Point origin = placing.origin;
  switch (n.kind) {
    case NodeKind::vstack:
      placing.stacked(b.inner, Axis::column, n.spacing.value_or(defaultSpacing), n.alignment);
      break;
    case NodeKind::hstack:
      placing.stacked(b.inner, Axis::row, n.spacing.value_or(defaultSpacing), n.alignment);
      break;
    case NodeKind::scroll:
      placing.stacked({b.inner.width, std::nullopt}, Axis::column, n.spacing.value_or(defaultSpacing),
                      Alignment::center);
      break;
    case NodeKind::zstack:
      for (const Element& kid : kids) placing.alignedChild(kid, b.inner, origin, b.body, n.alignment, Axis::layered);
      break;
    case NodeKind::flow:
      placing.flow(n.spacing.value_or(defaultSpacing));
      break;
    case NodeKind::firstThatFits:
      if (const Element* pick = chosen(element, b.inner, style, parent)) placing.child(*pick, b.inner, origin, parent);
      break;
    case NodeKind::text:
      node.lines = lines(n, b.inner, style);
      break;
    case NodeKind::image:
      // A picture's content at its own size; the renderer scales it.
      if (n.symbol.empty() && !kids.empty()) placing.child(kids.front(), {}, origin, Axis::layered);
      break;
    case NodeKind::button:
      if (const Element* label = buttonLabel(element)) {
        const ButtonInsets insets = buttonInsets(element);
        ProposedSize offer = b.inner;
        if (offer.width) offer.width = std::max(0.0, *offer.width - 2 * insets.horizontal);
        if (offer.height) offer.height = std::max(0.0, *offer.height - 2 * insets.vertical);
        placing.alignedChild(*label, offer, origin, b.body, Alignment::center, Axis::row);
      }
      break;
    case NodeKind::toggle:
      placing.toggle(n.toggleStyle);
      break;
    case NodeKind::picker:
      placing.picker(n.pickerStyle);
      break;
    case NodeKind::menu:
      if (!kids.empty()) placing.child(kids.front(), b.inner, origin, Axis::column);
      break;
    case NodeKind::sheet:
    case NodeKind::confirmationDialog:
      placing.modal(parent);
      break;
    case NodeKind::timeline:
    case NodeKind::dynamic:
      if (!kids.empty()) placing.child(kids.front(), b.inner, origin, parent);
      break;
    default:
      break;
  }
}

}  // namespace VelunorPlatform::Views
