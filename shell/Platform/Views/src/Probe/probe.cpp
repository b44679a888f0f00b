#include "VelunorPlatform/Views/Probe/probe.hpp"

#include <stdexcept>
#include <vector>

#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPlatform::Views {
namespace {

void collect(const Element& element, const std::string& identifier, std::vector<const Element*>& found) {
  if (element.node.modifiers.accessibilityIdentifier == identifier) found.push_back(&element);
  // Of alternatives, the first stands for the one shown.
  if (element.node.kind == NodeKind::firstThatFits) {
    if (!element.children.empty()) collect(element.children.front(), identifier, found);
    return;
  }
  for (const Element& child : element.children) collect(child, identifier, found);
  for (const auto* decoration : {element.background.get(), element.overlay.get()}) {
    if (decoration != nullptr) collect(*decoration, identifier, found);
  }
}

std::string labelText(const Element& element) {
  std::string text;
  for (const TextRun& run : element.node.runs) text += run.text;
  for (const Element& child : element.children) text += labelText(child);
  return text;
}

}  // namespace

bool Probe::exists(const std::string& identifier) const {
  std::vector<const Element*> found;
  collect(window_.root(), identifier, found);
  return !found.empty();
}

const Element& Probe::find(const std::string& identifier) const {
  std::vector<const Element*> found;
  collect(window_.root(), identifier, found);
  if (found.empty()) throw std::logic_error("no element with identifier \"" + identifier + "\"");
  if (found.size() > 1) {
    throw std::logic_error(std::to_string(found.size()) + " elements with identifier \"" + identifier + "\"");
  }
  return *found.front();
}

std::string Probe::text(const std::string& identifier) const {
  const Element& element = find(identifier);
  switch (element.node.kind) {
    case NodeKind::textField:
    case NodeKind::textEditor:
    case NodeKind::hostedText:
      return window_.fieldText(element);
    default:
      return labelText(element);
  }
}

void Probe::settle() {
  while (queue_.poll() > 0) {
  }
}

bool Probe::press(const std::string& identifier) {
  return act([&] { return window_.press(find(identifier).identity); });
}
bool Probe::type(const std::string& identifier, const std::string& value) {
  return act([&] { return window_.edit(find(identifier).identity, value); });
}
bool Probe::submit(const std::string& identifier) {
  return act([&] { return window_.submit(find(identifier).identity); });
}
bool Probe::toggle(const std::string& identifier) {
  return act([&] { return window_.toggle(find(identifier).identity); });
}
bool Probe::pick(const std::string& identifier, const std::string& tag) {
  return act([&] { return window_.pick(find(identifier).identity, tag); });
}
bool Probe::chooseMenuEntry(const std::string& identifier, const std::string& entryLabel) {
  return act([&] {
    const Element& menu = find(identifier);
    if (menu.node.kind != NodeKind::menu) return false;
    for (std::size_t i = 1; i < menu.children.size(); ++i) {
      const Element& entry = menu.children[i];
      if (entry.node.kind == NodeKind::button && labelText(entry) == entryLabel) return window_.press(entry.identity);
    }
    return false;
  });
}
bool Probe::focus(const std::string& identifier) {
  return act([&] { return window_.focus(find(identifier).identity); });
}
void Probe::blur() {
  window_.blur();
  settle();
}
void Probe::hover(const std::string& identifier) {
  window_.hover(find(identifier).identity);
  settle();
}
void Probe::unhover() {
  window_.hover(std::nullopt);
  settle();
}
bool Probe::key(const KeyPress& press) {
  return act([&] { return window_.key(press); });
}
bool Probe::dismiss() {
  return act([&] { return window_.dismiss(); });
}

}  // namespace VelunorPlatform::Views
