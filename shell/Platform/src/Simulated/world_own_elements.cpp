#include <memory>
#include <utility>

#include "facilities.hpp"
#include "text_encoding.hpp"

namespace VelunorPlatform::Simulated {
namespace {

std::u16string wide(std::string_view text) { return utf16(PasteboardBytes(text.begin(), text.end())); }

// The UTF-16 selection of a field for the byte selection of its UTF-8 text,
// and back.
UTF16Span wideRange(const OwnTextContent& content) {
  const std::string_view text = content.text;
  const auto location = std::min(content.selectionLocation, text.size());
  const auto length = std::min(content.selectionLength, text.size() - location);
  const auto before = wide(text.substr(0, location)).size();
  const auto selected = wide(text.substr(location, length)).size();
  return {static_cast<std::int64_t>(before), static_cast<std::int64_t>(before + selected)};
}

OwnTextContent narrowContent(const std::u16string& text, const std::vector<UTF16Span>& selection) {
  const auto [start, end] = firstSelectedWithin(selection, text.size());
  const auto location = static_cast<std::size_t>(start);
  const auto length = static_cast<std::size_t>(end - start);
  const std::u16string_view view = text;
  return {utf8(view), utf8(view.substr(0, location)).size(), utf8(view.substr(location, length)).size()};
}

}  // namespace

class WorldOwnElement final : public OwnTextElement {
 public:
  WorldOwnElement(World& world, Element& element) : world_(&world), element_(&element) {}
  ~WorldOwnElement() override {
    if (!element_->destroyed_) world_->user().destroy(*element_);
  }

  void show(const OwnTextContent& content) override {
    auto text = wide(content.text);
    const bool changed = text != element_->text_;
    element_->text_ = std::move(text);
    element_->selection_ = {wideRange(content)};
    if (changed) world_->notify(*element_, ElementEvent::valueChanged);
  }

  void focused() override {
    auto& application = element_->application();
    auto* window = element_->parent_;
    if (application.focusedWindow_ != window) {
      application.focusedWindow_ = window;
      world_->notify(application.element(), ElementEvent::focusedWindowChanged);
    }
    if (application.focusedElement_ == element_) return;
    application.focusedElement_ = element_;
    world_->notify(application.element(), ElementEvent::focusedElementChanged);
  }

 private:
  World* world_;
  Element* element_;
};

std::unique_ptr<OwnTextElement> WorldOwnElements::textElement(OwnTextElementSetup setup) {
  auto& own = world_->own();
  Element* window = nullptr;
  for (const auto& child : own.element().children_) {
    if (child->role_ == Role::window && !child->destroyed_ && child->title_ == setup.window) window = child.get();
  }
  if (window == nullptr) window = &own.window(setup.window);
  auto& element = window->addTextField(std::move(setup.identifier));
  element.role_ = Role::textArea;
  element.label(std::move(setup.label));
  element.text_ = wide(setup.content.text);
  element.selection_ = {wideRange(setup.content)};
  // A client's write reaches the view as the user's edit, with the selection
  // the field has after it.
  element.storage([&element, edited = std::move(setup.edited)](const std::u16string& text) {
    if (edited) edited(narrowContent(text, element.selection_));
  });
  return std::make_unique<WorldOwnElement>(*world_, element);
}

}  // namespace VelunorPlatform::Simulated
