#include "VelunorPlatform/Views/Measure/ideal_size.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Views/Runtime/hosted_text_view.hpp"
#include "VelunorPlatform/Views/Layout/flow_layout.hpp"
#include "stack_axis.hpp"

namespace VelunorPlatform::Views {
namespace {

// What a text inherits from the views around it.
struct TextStyle {
  double fontSize = 13;
  std::optional<int> lineLimit;
  double lineSpacing = 0;
};

// The stand-in look of controls, the same as the page renderer draws.
constexpr double defaultSpacing = 8;
constexpr double controlGap = 6;
constexpr double switchWidth = 26, switchHeight = 15, checkboxSide = 14;
constexpr double shapeIdeal = 10;

std::optional<double> finite(std::optional<double> value) {
  return value && std::isfinite(*value) ? value : std::nullopt;
}

double along(Size size, Axis axis) { return axis == Axis::row ? size.width : size.height; }
double across(Size size, Axis axis) { return axis == Axis::row ? size.height : size.width; }

// One unit of a paragraph that wraps as a whole: a word, or an inline image.
struct Token {
  double width = 0;
  double height = 0;
  bool spaceBefore = false;
  std::string word;  // empty for an image
};

class Measurer {
 public:
  explicit Measurer(const TextMetrics& metrics) : metrics_(metrics) {}

  Size measure(const Element& element, ProposedSize proposal, TextStyle style, Axis parent) {
    const Modifiers& m = element.node.modifiers;
    if (m.font) style.fontSize = m.font->size;
    if (m.lineLimit) style.lineLimit = m.lineLimit;
    if (m.lineSpacing) style.lineSpacing = *m.lineSpacing;
    proposal = {finite(proposal.width), finite(proposal.height)};
    if (m.fixedHorizontal) proposal.width.reset();
    if (m.fixedVertical) proposal.height.reset();

    ProposedSize inner = proposal;
    if (m.frame) {
      if (m.frame->width) inner.width = *m.frame->width;
      if (m.frame->height) inner.height = *m.frame->height;
      clampOffer(inner.width, m.frame->minWidth, m.frame->maxWidth);
      clampOffer(inner.height, m.frame->minHeight, m.frame->maxHeight);
    }
    const EdgeInsets pad = m.padding.value_or(EdgeInsets{});
    if (inner.width) inner.width = std::max(0.0, *inner.width - pad.leading - pad.trailing);
    if (inner.height) inner.height = std::max(0.0, *inner.height - pad.top - pad.bottom);

    Size size = body(element, inner, style, parent);
    size.width += pad.leading + pad.trailing;
    size.height += pad.top + pad.bottom;
    if (m.frame) {
      size.width = framed(size.width, proposal.width, m.frame->width, m.frame->minWidth, m.frame->maxWidth);
      size.height = framed(size.height, proposal.height, m.frame->height, m.frame->minHeight, m.frame->maxHeight);
    }
    return size;
  }

 private:
  static void clampOffer(std::optional<double>& offer, std::optional<double> low, std::optional<double> high) {
    if (!offer) return;
    if (high) offer = std::min(*offer, *high);
    if (low) offer = std::max(*offer, *low);
  }

  // A fixed length wins; bounds take the offer (or, without one, the
  // content) into their range, and a missing bound is the content's length.
  static double framed(double content, std::optional<double> offered, std::optional<double> fixed,
                       std::optional<double> low, std::optional<double> high) {
    if (fixed) return *fixed;
    if (!low && !high) return content;
    const double lower = low.value_or(content);
    const double upper = high ? std::max(*high, lower) : std::max(content, lower);
    if (offered && high) return std::clamp(*offered, lower, upper);
    return std::clamp(content, lower, upper);
  }

  double lineHeight(const TextStyle& style) const { return metrics_.measure("", style.fontSize).height; }
  double width(std::string_view text, const TextStyle& style) const { return metrics_.measure(text, style.fontSize).width; }

  Size body(const Element& element, ProposedSize p, const TextStyle& style, Axis parent) {
    const Node& node = element.node;
    const auto& kids = element.children;
    switch (node.kind) {
      case NodeKind::vstack: return stack(element, p, style, Axis::column);
      case NodeKind::hstack: return stack(element, p, style, Axis::row);
      case NodeKind::zstack: {
        Size size;
        for (const Element& child : kids) {
          const Size s = measure(child, p, style, Axis::layered);
          size = {std::max(size.width, s.width), std::max(size.height, s.height)};
        }
        return size;
      }
      case NodeKind::spacer:
        if (parent == Axis::row) return {node.minLength, 0};
        if (parent == Axis::column) return {0, node.minLength};
        return {node.minLength, node.minLength};
      case NodeKind::divider:
        if (parent == Axis::row) return {1, p.height.value_or(0)};
        return {p.width.value_or(0), 1};
      case NodeKind::flow: {
        std::vector<Size> sizes;
        for (const Element& child : kids) sizes.push_back(measure(child, {}, style, Axis::layered));
        const FlowArrangement arranged = arrangeFlow(sizes, p.width.value_or(INFINITY), node.spacing.value_or(defaultSpacing));
        return {arranged.width, arranged.height};
      }
      case NodeKind::scroll: {
        Size content = stackOf(kids, {p.width, std::nullopt}, style, Axis::column, node.spacing.value_or(defaultSpacing));
        if (p.width) content.width = std::min(content.width, *p.width);
        if (p.height) content.height = *p.height;
        return content;
      }
      case NodeKind::firstThatFits: {
        if (kids.empty()) return {};
        for (const Element& child : kids) {
          const Size ideal = measure(child, {}, style, parent);
          if ((!p.width || ideal.width <= *p.width) && (!p.height || ideal.height <= *p.height)) {
            return measure(child, p, style, parent);
          }
        }
        return measure(kids.back(), p, style, parent);
      }
      case NodeKind::text: return text(node, p, style);
      case NodeKind::image:
        if (!node.symbol.empty()) return {lineHeight(style), lineHeight(style)};
        if (!kids.empty()) {
          const Size content = measure(kids.front(), {}, style, Axis::layered);
          return {content.width * node.scale, content.height * node.scale};
        }
        return {};
      case NodeKind::shape:
      case NodeKind::colorFill:
      case NodeKind::gradient: return {p.width.value_or(shapeIdeal), p.height.value_or(shapeIdeal)};
      case NodeKind::spinner: return {16, 16};
      case NodeKind::button: {
        if (kids.empty()) return {};
        const bool custom = node.modifiers.buttonStyle == ButtonStyleKind::custom && kids.size() > 1;
        const bool bare = node.modifiers.buttonStyle == ButtonStyleKind::plain || node.modifiers.buttonStyle == ButtonStyleKind::custom;
        const bool small = element.environment.controlSize == ControlSize::small;
        TextStyle labelStyle = style;
        if (small) labelStyle.fontSize = 11;
        const double h = bare ? 0 : small ? 7 : 10;
        const double v = bare ? 0 : small ? 2 : 4;
        const bool bordered = node.modifiers.buttonStyle == ButtonStyleKind::bordered ||
                              node.modifiers.buttonStyle == ButtonStyleKind::automatic;
        const double edge = bordered ? 1 : 0;
        ProposedSize offer = p;
        if (offer.width) offer.width = std::max(0.0, *offer.width - 2 * (h + edge));
        if (offer.height) offer.height = std::max(0.0, *offer.height - 2 * (v + edge));
        const Size label = measure(custom ? kids.back() : kids.front(), offer, labelStyle, Axis::row);
        return {label.width + 2 * (h + edge), label.height + 2 * (v + edge)};
      }
      case NodeKind::toggle: {
        const Size mark = node.toggleStyle == ToggleStyle::switchStyle ? Size{switchWidth, switchHeight}
                                                                       : Size{checkboxSide, checkboxSide};
        return beside(mark, kids.empty() ? nullptr : &kids.front(), p, style);
      }
      case NodeKind::picker: {
        Size options;
        for (std::size_t i = 1; i < kids.size(); ++i) {
          const Size option = measure(kids[i], {}, style, Axis::row);
          if (node.pickerStyle == PickerStyle::segmented) {
            options = {options.width + option.width + 16, std::max(options.height, option.height + 4)};
          } else {
            options = {std::max(options.width, option.width + 24), std::max(options.height, option.height + 4)};
          }
        }
        options.width += 2;  // the border
        options.height += 2;
        return beside(options, kids.empty() ? nullptr : &kids.front(), p, style);
      }
      case NodeKind::menu: return kids.empty() ? Size{} : measure(kids.front(), p, style, Axis::column);
      case NodeKind::textField: {
        const double natural = std::max(width(node.prompt, style), width(node.text.value_or(""), style)) + 8;
        return {p.width.value_or(natural), lineHeight(style) + 6};
      }
      case NodeKind::textEditor:
      case NodeKind::hostedText: {
        const std::string shown = node.kind == NodeKind::hostedText ? (node.hosted ? node.hosted->string() : "") : node.text.value_or("");
        const Size content = metrics_.measure(shown, style.fontSize);
        return {p.width.value_or(content.width + 8), p.height.value_or(content.height + 6)};
      }
      case NodeKind::sidebarList: {
        const double row = lineHeight(style) + 6;
        Size size;
        for (const SidebarSection& section : node.sections) {
          if (!section.title.empty()) {
            size.width = std::max(size.width, width(section.title, style));
            size.height += lineHeight(style) + 2;
          }
          for (const SidebarItem& item : section.items) {
            double w = 12 + width(item.label, style);
            if (!item.symbol.empty()) w += 14 + controlGap;
            if (item.badge) w += controlGap + width(*item.badge, style);
            size.width = std::max(size.width, w);
            size.height += row + 2;
          }
        }
        return {p.width.value_or(size.width), p.height.value_or(size.height)};
      }
      case NodeKind::sheet:
      case NodeKind::confirmationDialog:
      case NodeKind::timeline:
      case NodeKind::dynamic: return kids.empty() ? Size{} : measure(kids.front(), p, style, parent);
    }
    return {};
  }

  // A control's mark or options beside its label.
  Size beside(Size control, const Element* label, ProposedSize p, const TextStyle& style) {
    if (label == nullptr) return control;
    ProposedSize offer = p;
    if (offer.width) offer.width = std::max(0.0, *offer.width - control.width - controlGap);
    const Size l = measure(*label, offer, style, Axis::row);
    return {control.width + controlGap + l.width, std::max(control.height, l.height)};
  }

  Size stack(const Element& element, ProposedSize p, const TextStyle& style, Axis axis) {
    return stackOf(element.children, p, style, axis, element.node.spacing.value_or(defaultSpacing));
  }

  Size stackOf(const std::vector<Element>& kids, ProposedSize p, const TextStyle& style, Axis axis, double spacing) {
    if (kids.empty()) return {};
    const std::optional<double> offeredAlong = axis == Axis::row ? p.width : p.height;
    const std::optional<double> offeredAcross = axis == Axis::row ? p.height : p.width;
    auto offer = [&](std::optional<double> length) {
      return axis == Axis::row ? ProposedSize{length, offeredAcross} : ProposedSize{offeredAcross, length};
    };
    const double gaps = spacing * static_cast<double>(kids.size() - 1);
    std::vector<Size> sizes(kids.size());
    double minimumOfSpacers = 0;
    std::vector<std::size_t> spacers;
    std::vector<std::size_t> others;
    for (std::size_t i = 0; i < kids.size(); ++i) {
      if (kids[i].node.kind == NodeKind::spacer) {
        spacers.push_back(i);
        minimumOfSpacers += kids[i].node.minLength;
      } else {
        others.push_back(i);
      }
    }
    if (!offeredAlong) {
      for (std::size_t i = 0; i < kids.size(); ++i) sizes[i] = measure(kids[i], offer(std::nullopt), style, axis);
    } else {
      // Higher priority first; within one priority the child that wants
      // least goes first, so that what it leaves goes to the others.
      std::vector<double> ideal(kids.size());
      for (const std::size_t i : others) ideal[i] = along(measure(kids[i], offer(std::nullopt), style, axis), axis);
      std::ranges::stable_sort(others, [&](std::size_t a, std::size_t b) {
        const double pa = kids[a].node.modifiers.layoutPriority, pb = kids[b].node.modifiers.layoutPriority;
        return pa != pb ? pa > pb : ideal[a] < ideal[b];
      });
      double remaining = std::max(0.0, *offeredAlong - gaps - minimumOfSpacers);
      for (std::size_t k = 0; k < others.size(); ++k) {
        const std::size_t i = others[k];
        // Children of a lower priority get what this priority leaves.
        const double priority = kids[i].node.modifiers.layoutPriority;
        const auto peers = std::count_if(others.begin() + static_cast<std::ptrdiff_t>(k), others.end(),
                                         [&](std::size_t j) { return kids[j].node.modifiers.layoutPriority == priority; });
        const double share = remaining / static_cast<double>(peers);
        sizes[i] = measure(kids[i], offer(share), style, axis);
        remaining = std::max(0.0, remaining - along(sizes[i], axis));
      }
      const double perSpacer = spacers.empty() ? 0 : remaining / static_cast<double>(spacers.size());
      for (const std::size_t i : spacers) {
        sizes[i] = measure(kids[i], offer(std::nullopt), style, axis);
        if (axis == Axis::row) sizes[i].width += perSpacer;
        else sizes[i].height += perSpacer;
      }
    }
    double total = gaps;
    double thickest = 0;
    for (const Size& size : sizes) {
      total += along(size, axis);
      thickest = std::max(thickest, across(size, axis));
    }
    return axis == Axis::row ? Size{total, thickest} : Size{thickest, total};
  }

  // Paragraphs split at line breaks, lines filled word by word.
  Size text(const Node& node, ProposedSize p, const TextStyle& style) {
    std::vector<std::vector<Token>> paragraphs(1);
    bool space = false;
    for (const TextRun& run : node.runs) {
      if (run.picture) {
        const Size picture = measure(detachedElement(*run.picture, {}), {}, style, Axis::layered);
        paragraphs.back().push_back({picture.width, picture.height, space, {}});
        space = false;
        continue;
      }
      if (!run.symbol.empty()) {
        paragraphs.back().push_back({lineHeight(style), lineHeight(style), space, {}});
        space = false;
        continue;
      }
      std::string word;
      auto flush = [&] {
        if (word.empty()) return;
        paragraphs.back().push_back({width(word, style), 0, space, word});
        word.clear();
        space = false;
      };
      for (const char c : run.text) {
        if (c == '\n') {
          flush();
          paragraphs.emplace_back();
        } else if (c == ' ') {
          flush();
          space = true;
        } else {
          word += c;
        }
      }
      flush();
    }
    const bool empty = std::ranges::all_of(paragraphs, [](const auto& paragraph) { return paragraph.empty(); });
    if (empty && paragraphs.size() == 1) return {};

    const double spaceWidth = width(" ", style);
    const double limit = p.width.value_or(INFINITY);
    std::vector<double> lines;  // the width of each line
    std::vector<double> tallest;
    for (const auto& paragraph : paragraphs) {
      double line = 0;
      double high = lineHeight(style);
      bool fresh = true;
      auto breakLine = [&] {
        lines.push_back(line);
        tallest.push_back(high);
        line = 0;
        high = lineHeight(style);
        fresh = true;
      };
      for (const Token& token : paragraph) {
        const double gap = !fresh && token.spaceBefore ? spaceWidth : 0;
        if (!fresh && line + gap + token.width > limit) breakLine();
        if (fresh && token.width > limit && !token.word.empty()) {
          // A word wider than the line breaks between its characters.
          for (const std::string& chunk : chunks(token.word, limit, style)) {
            if (!fresh) breakLine();
            line = width(chunk, style);
            fresh = false;
          }
          continue;
        }
        line += (fresh ? 0 : gap) + token.width;
        high = std::max(high, token.height);
        fresh = false;
      }
      breakLine();
    }
    std::size_t count = lines.size();
    if (style.lineLimit && *style.lineLimit > 0) count = std::min(count, static_cast<std::size_t>(*style.lineLimit));
    double widest = 0;
    double height = style.lineSpacing * static_cast<double>(count - 1);
    for (std::size_t i = 0; i < count; ++i) {
      widest = std::max(widest, lines[i]);
      height += tallest[i];
    }
    return {std::min(widest, limit), height};
  }

  // A word cut into lines no wider than the limit, a character at a time
  // (at least one on each line); code points that add no width (combining
  // marks, joiners) stay with the character before them.
  std::vector<std::string> chunks(const std::string& word, double limit, const TextStyle& style) const {
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < word.size();) {
      const auto lead = static_cast<unsigned char>(word[i]);
      const std::size_t length = std::min(word.size() - i, std::size_t{lead < 0x80 ? 1u : lead < 0xE0 ? 2u : lead < 0xF0 ? 3u : 4u});
      const std::string next = word.substr(i, length);
      i += length;
      const std::string longer = out.back() + next;
      const bool addsWidth = width(longer, style) > width(out.back(), style);
      if (!out.back().empty() && addsWidth && width(longer, style) > limit) out.emplace_back();
      out.back() += next;
    }
    return out;
  }

  const TextMetrics& metrics_;
};

}  // namespace

Size idealSize(const Element& element, const TextMetrics& metrics, ProposedSize proposal) {
  return Measurer(metrics).measure(element, proposal, {}, Axis::column);
}

}  // namespace VelunorPlatform::Views
