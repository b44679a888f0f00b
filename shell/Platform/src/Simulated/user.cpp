#include <algorithm>

#include "VelunorPlatform/Pasteboard/desktop_types.hpp"
#include "facilities.hpp"
#include "text_encoding.hpp"

namespace VelunorPlatform::Simulated {

void User::focus(Application& application) {
  world_->requireMain("user");
  world_->activate(&application);
}

void User::focusWindow(Element& window) {
  world_->requireMain("user");
  auto& application = window.application();
  world_->activate(&application);
  if (application.focusedWindow_ == &window) return;
  application.focusedWindow_ = &window;
  application.focusedElement_ = nullptr;
  world_->record("focus window " + window.title_);
  world_->notify(application.element(), ElementEvent::focusedWindowChanged);
}

void User::click(Element& element) {
  world_->requireMain("user");
  ++world_->presses_.leftButton;
  auto& application = element.application();
  world_->record("click " + application.setup_.name + " " +
                 (element.identifier_.empty() ? std::string(roleName(element.role_)) : element.identifier_));
  world_->activate(&application);
  auto* window = &element;
  while (window && window->role_ != Role::window) window = window->parent_;
  if (window && application.focusedWindow_ != window) {
    application.focusedWindow_ = window;
    world_->notify(application.element(), ElementEvent::focusedWindowChanged);
  }
  if (application.focusedElement_ == &element) return;
  application.focusedElement_ = &element;
  world_->notify(application.element(), ElementEvent::focusedElementChanged);
}

void User::moveCaret(Element& field, std::int64_t location) { select(field, location, 0); }

void User::select(Element& field, std::int64_t location, std::int64_t length) {
  world_->requireMain("user");
  field.selection_ = {{location, location + length}};
  world_->record("user selects in " + field.identifier_ + " " + std::to_string(location) + "+" +
                 std::to_string(length));
}

void User::edit(Element& field, std::u16string text) {
  world_->requireMain("user");
  world_->record("user edits " + field.identifier_ + " \"" + utf8(text) + "\"");
  const auto end = static_cast<std::int64_t>(text.size());
  field.setText(std::move(text), {{end, end}});
}

void User::type(std::u16string_view text) {
  for (const char16_t character : text) {
    const std::u16string wanted(1, character);
    bool typed = false;
    for (const auto shifted : {false, true}) {
      const auto& keys = shifted ? world_->layout_.shiftedKeys : world_->layout_.keys;
      const auto found = std::find_if(keys.begin(), keys.end(), [&](const auto& key) { return key.second == wanted; });
      if (found == keys.end()) continue;
      const ModifierFlags flags = shifted ? ModifierFlag::shift | ModifierFlag::leftShift : 0;
      press(found->first, flags);
      typed = true;
      break;
    }
    if (!typed) world_->record("user cannot type a character the layout lacks");
  }
}

void User::keyDown(std::uint16_t keyCode, ModifierFlags flags) {
  world_->deliverKey({SessionKey::Change::down, keyCode, false, flags, 0}, world_->frontmost_);
}

void User::keyUp(std::uint16_t keyCode, ModifierFlags flags) {
  world_->deliverKey({SessionKey::Change::up, keyCode, false, flags, 0}, world_->frontmost_);
}

void User::modifierChanged(std::uint16_t keyCode, ModifierFlags flags) {
  world_->deliverKey({SessionKey::Change::modifier, keyCode, false, flags, 0}, world_->frontmost_);
}

void User::press(std::uint16_t keyCode, ModifierFlags flags) {
  keyDown(keyCode, flags);
  keyUp(keyCode, flags);
}

void User::hold(std::uint16_t keyCode, ModifierFlags flags, std::chrono::nanoseconds duration) {
  keyDown(keyCode, flags);
  world_->clock_.advance(duration);
  keyUp(keyCode, flags);
}

void User::copy(std::u16string_view text) {
  world_->requireMain("user");
  world_->record("another application copies \"" + utf8(text) + "\"");
  auto& board = world_->facilities_->pasteboard;
  // The world's pasteboard answers at once: the copy is whole on return.
  board.clear([](PasteboardClear) {});
  auto item = board.makeItem();
  item->setData(pasteboardTextType, utf8Bytes(text));
  board.write({item}, [](bool) {});
}

void User::quit(Application& application) {
  world_->requireMain("user");
  world_->record("quit " + application.setup_.name);
  application.terminated_ = true;
  application.running_->terminate();
  if (world_->frontmost_ == &application) world_->activate(world_->own_);
}

void User::relaunch(Application& application, bool reusePid) {
  world_->requireMain("user");
  if (!application.terminated_) quit(application);
  application.pid_ = reusePid ? application.pid_ : world_->nextPid_++;
  // New identities: every handle of the old process names nothing now.
  const auto renew = [this](auto& self, Element& element) -> void {
    element.identity_ = world_->nextIdentity();
    for (auto& child : element.children_) self(self, *child);
  };
  renew(renew, application.element());
  application.terminated_ = false;
  application.running_ = std::make_shared<RunningState>(*world_, application);
  world_->record("launch " + application.setup_.name + " pid " + std::to_string(application.pid_));
}

void User::destroy(Element& element) {
  world_->requireMain("user");
  world_->record("destroy " +
                 (element.identifier_.empty() ? std::string(roleName(element.role_)) : element.identifier_));
  const auto notifyAll = [this](auto& self, Element& node) -> void {
    for (auto& child : node.children_)
      if (!child->destroyed_) self(self, *child);
    node.destroyed_ = true;
    world_->notify(node, ElementEvent::destroyed);
  };
  notifyAll(notifyAll, element);
  auto& application = element.application();
  for (auto* up = application.focusedElement_; up; up = up->parent_)
    if (up == &element) application.focusedElement_ = nullptr;
  for (auto* up = application.focusedWindow_; up; up = up->parent_)
    if (up == &element) application.focusedWindow_ = nullptr;
}

void User::atAccessibilityMessage(std::uint64_t message, std::function<void()> action) {
  world_->messageHooks_.emplace(message, std::move(action));
}

}  // namespace VelunorPlatform::Simulated
