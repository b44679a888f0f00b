#include "VelunorPlatform/Simulated/world.hpp"

#include <algorithm>

#include "VelunorShellSupport/stop_process.hpp"
#include "facilities.hpp"
#include "text_encoding.hpp"

namespace VelunorPlatform::Simulated {

// Elements.

std::string_view roleName(Role role) noexcept {
  static constexpr std::string_view names[] = {
      "application", "window",   "group",         "text field", "text area", "combo box",    "web area",
      "button",      "menu bar", "menu bar item", "menu",       "menu item", "other element"};
  return names[static_cast<std::size_t>(role)];
}

Element::Element(World& world, Application& application, Role role)
    : world_(&world), application_(&application), identity_(world.nextIdentity()), role_(role) {}

Element& Element::adopt(std::unique_ptr<Element> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  return *children_.back();
}

Element& Element::add(Role role) { return adopt(std::make_unique<Element>(*world_, *application_, role)); }

Element& Element::addTextField(std::string identifier, std::u16string text) {
  auto& field = add(Role::textField);
  field.textField_ = true;
  field.identifier_ = std::move(identifier);
  const auto end = static_cast<std::int64_t>(text.size());
  field.selection_ = {{end, end}};
  field.text_ = std::move(text);
  return field;
}

Element& Element::addSecureField(std::string identifier) {
  auto& field = addTextField(std::move(identifier));
  field.subrole_ = Subrole::secureTextField;
  field.secure_ = true;
  return field;
}

Element& Element::addMenuItem(std::string title, std::optional<char16_t> commandCharacter, std::int64_t modifiers,
                              bool enabled) {
  auto& item = add(Role::menuItem);
  item.menuItem_ = true;
  item.title_ = std::move(title);
  item.commandCharacter_ = commandCharacter;
  item.commandModifiers_ = modifiers;
  item.enabled_ = enabled;
  return item;
}

Element& Element::role(Role value) {
  role_ = value;
  return *this;
}

Element& Element::subrole(Subrole value) {
  subrole_ = value;
  secure_ = subrole_ == Subrole::secureTextField;
  return *this;
}

Element& Element::identifier(std::string value) {
  identifier_ = std::move(value);
  return *this;
}

Element& Element::label(std::string value) {
  label_ = std::move(value);
  return *this;
}

Element& Element::fail(Ask ask, ElementReadFailure failure) {
  failures_[ask] = failure;
  return *this;
}

Element& Element::answer(Ask ask) {
  failures_.erase(ask);
  return *this;
}

Element& Element::answersText(std::u16string text) {
  answeredText_ = std::move(text);
  return *this;
}

Element& Element::valueSettable(bool value) {
  valueSettable_ = value;
  return *this;
}

Element& Element::selectedTextSettable(bool value) {
  selectedTextSettable_ = value;
  return *this;
}

Element& Element::select(std::int64_t location, std::int64_t length) {
  return selectRanges({{location, location + length}});
}

Element& Element::selectRanges(std::vector<UTF16Span> ranges) {
  selection_ = std::move(ranges);
  return *this;
}

Element& Element::writeScripts(std::vector<WriteScript> scripts) {
  scripts_ = std::move(scripts);
  return *this;
}

Element& Element::pastes() {
  pastes_ = true;
  return *this;
}

Element& Element::enabled(bool value) {
  enabled_ = value;
  return *this;
}

Element& Element::storage(std::function<void(const std::u16string&)> onEdit) {
  storage_ = std::move(onEdit);
  return *this;
}

void Element::setText(std::u16string text, std::vector<UTF16Span> selection) {
  text_ = std::move(text);
  selection_ = std::move(selection);
  world_->notify(*this, ElementEvent::valueChanged);
  if (storage_) storage_(text_);
}

void Element::replaceSelection(std::u16string inserted, std::optional<Delivery::Kind> kind) {
  const auto [start, end] = firstSelectedWithin(selection_, text_.size());
  if (kind) deliveries_.push_back({*kind, inserted});
  auto text = text_;
  text.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), inserted);
  const auto caret = start + static_cast<std::int64_t>(inserted.size());
  setText(std::move(text), {{caret, caret}});
}

void Element::settlePending(bool isRead) {
  if (!pending_) return;
  bool due = false;
  if (pending_->dueAt > 0) {
    due = world_->clock_.hostNanoseconds() >= pending_->dueAt;
  } else if (isRead) {
    due = pending_->readsLeft == 0;
    if (!due) --pending_->readsLeft;
  }
  if (!due) return;
  auto write = std::move(*pending_);
  pending_.reset();
  selection_ = {write.range};
  // The write was counted as a delivery when it arrived.
  replaceSelection(std::move(write.text), std::nullopt);
}

// Applications.

Application::Application(World& world, ApplicationSetup setup, std::int32_t pid)
    : world_(&world), setup_(std::move(setup)), pid_(pid) {
  if (setup_.desktopFile.empty())
    setup_.desktopFile = "/usr/share/applications/" + setup_.bundleIdentifier + ".desktop";
  element_ = std::make_unique<Element>(world, *this, Role::application);
  element_->title_ = setup_.name;
  running_ = std::make_shared<RunningState>(world, *this);
}

Element& Application::window(std::string title) {
  auto& window = element_->add(Role::window);
  window.title_ = std::move(title);
  if (!focusedWindow_) focusedWindow_ = &window;
  return window;
}

Element& Application::menuBar() {
  if (!menuBar_) menuBar_ = &element_->add(Role::menuBar);
  return *menuBar_;
}

Element& Application::menu(std::string title) {
  auto& barItem = menuBar().add(Role::menuBarItem);
  barItem.title_ = title;
  auto& menu = barItem.add(Role::menu);
  menu.title_ = std::move(title);
  return menu;
}

Application& Application::latency(std::chrono::nanoseconds value) {
  latency_ = value;
  return *this;
}

Application& Application::answering(bool value) {
  answering_ = value;
  return *this;
}

Application& Application::acceptsEvents(std::set<ElementEvent> events) {
  accepted_ = std::move(events);
  return *this;
}

RunningState::RunningState(World& world, const Application& application)
    : queue(&world.queue()), pid(application.pid()), setup(application.setup()) {}

std::shared_ptr<void> RunningState::watchTermination(std::function<void(bool terminated)> handler) {
  auto watcher = std::make_shared<std::function<void(bool)>>(std::move(handler));
  watchers.push_back(watcher);
  (*watcher)(terminated);
  return watcher;
}

void RunningState::terminate() {
  terminated = true;
  for (const auto& weak : watchers) {
    queue->post([weak] {
      if (auto watcher = weak.lock()) (*watcher)(true);
    });
  }
}

// The standard layout.

KeyboardLayoutSetup KeyboardLayoutSetup::standard() {
  KeyboardLayoutSetup layout;
  const std::pair<std::uint16_t, char16_t> letters[] = {
      {0, u'a'},  {1, u's'},  {2, u'd'},  {3, u'f'},  {4, u'h'},  {5, u'g'},  {6, u'z'},  {7, u'x'},  {8, u'c'},
      {9, u'v'},  {11, u'b'}, {12, u'q'}, {13, u'w'}, {14, u'e'}, {15, u'r'}, {16, u'y'}, {17, u't'}, {31, u'o'},
      {32, u'u'}, {34, u'i'}, {35, u'p'}, {37, u'l'}, {38, u'j'}, {40, u'k'}, {45, u'n'}, {46, u'm'}};
  for (const auto& [code, letter] : letters) {
    layout.keys[code] = std::u16string(1, letter);
    layout.shiftedKeys[code] = std::u16string(1, static_cast<char16_t>(letter - u'a' + u'A'));
  }
  const std::pair<std::uint16_t, char16_t> digits[] = {{18, u'1'}, {19, u'2'}, {20, u'3'}, {21, u'4'}, {23, u'5'},
                                                       {22, u'6'}, {26, u'7'}, {28, u'8'}, {25, u'9'}, {29, u'0'}};
  for (const auto& [code, digit] : digits) layout.keys[code] = layout.shiftedKeys[code] = std::u16string(1, digit);
  layout.keys[49] = layout.shiftedKeys[49] = u" ";
  layout.keys[36] = layout.shiftedKeys[36] = u"\r";
  return layout;
}

// The world.

World::World(MainQueue& queue, ApplicationSetup own) : queue_(&queue) {
  facilities_ = std::make_unique<Facilities>(*this);
  const auto pid = own.pid.value_or(400);
  applications_.push_back(std::make_unique<Application>(*this, std::move(own), pid));
  own_ = applications_.back().get();
  frontmost_ = own_;
}

World::~World() = default;

AudioSystem& World::audio() {
  if (!audio_) audio_ = std::make_unique<AudioSystem>(*queue_, clock_);
  return *audio_;
}

Application& World::addApplication(ApplicationSetup setup) {
  const auto pid = setup.pid.value_or(nextPid_++);
  applications_.push_back(std::make_unique<Application>(*this, std::move(setup), pid));
  return *applications_.back();
}

Application* World::applicationWithPid(std::int32_t pid) const {
  for (const auto& application : applications_)
    if (application->pid_ == pid && !application->terminated_) return application.get();
  return nullptr;
}

WorldKeyboard& World::keyboard() { return facilities_->keyboard; }
Workspace& World::workspace() { return facilities_->workspace; }
Pasteboard& World::pasteboard() { return facilities_->pasteboard; }

std::vector<std::vector<std::pair<std::string, PasteboardBytes>>> World::pasteboardContents() const {
  std::vector<std::vector<std::pair<std::string, PasteboardBytes>>> held;
  for (const auto& item : facilities_->pasteboard.contents) held.push_back(item->entries());
  return held;
}
OwnAccessibility& World::ownAccessibility() { return facilities_->ownElements; }

void World::setKeyboardLayout(KeyboardLayoutSetup layout) { layout_ = std::move(layout); }

void World::failPasteboardItemList(bool fail) { facilities_->pasteboard.injections->failItemList = fail; }
void World::failPasteboardRead(std::string type) {
  facilities_->pasteboard.injections->unreadable.insert(std::move(type));
}
void World::failPasteboardSetType(std::string type) {
  facilities_->pasteboard.injections->refusedTypes.insert(std::move(type));
}
void World::failPasteboardWrite(bool fail) { facilities_->pasteboard.injections->failWrite = fail; }

void World::tellDesktopEvent(DesktopEvent event) {
  static constexpr const char* names[] = {"application activated", "will sleep", "screen locked", "time zone changed",
                                          "locale changed"};
  record(std::string("desktop event ") + names[static_cast<std::size_t>(event)]);
  facilities_->workspace.events_.tell(event);
}

void World::record(std::string line) {
  const auto now = clock_.hostNanoseconds();
  log_.push_back(std::to_string(now / 1'000'000) + "ms " + std::move(line));
}

void World::requireMain(std::string_view facility) const {
  if (!queue_->isMain())
    VelunorShellSupport::stopProcess(std::string("a ") + std::string(facility) + " call off the main thread");
}

void World::activate(Application* application) {
  if (frontmost_ == application) return;
  auto* previous = frontmost_;
  frontmost_ = application;
  record("activate " + (application ? application->setup_.name : std::string("nothing")));
  if (previous) notify(previous->element(), ElementEvent::applicationDeactivated);
  if (application) {
    notify(application->element(), ElementEvent::applicationActivated);
    facilities_->workspace.events_.tell(DesktopEvent::applicationActivated);
  }
}

std::u16string World::typedText(const SessionKey& key) const {
  const auto& keys = (key.modifiers & ModifierFlag::shift) ? layout_.shiftedKeys : layout_.keys;
  const auto found = keys.find(key.keyCode);
  return found == keys.end() ? std::u16string() : found->second;
}

void World::pasteInto(Application& application) {
  auto* field = application.focusedElement_;
  const auto text = facilities_->pasteboard.plainText();
  if (!field || !field->textField_ || field->destroyed_ || !text) {
    record("paste into " + application.setup_.name + " with nothing to paste into or from");
    return;
  }
  record("paste into " + application.setup_.name + " field " + field->identifier_ + " \"" + utf8(*text) + "\"");
  field->replaceSelection(*text, Delivery::Kind::paste);
}

void World::deliverKey(const SessionKey& key, Application* target) {
  requireMain("event");
  if (key.sender == 0) {
    if (key.change == SessionKey::Change::down) ++presses_.keys;
    sessionFlags_ = key.modifiers;
  }
  static constexpr const char* changes[] = {"down", "up", "modifier"};
  record(std::string("key ") + changes[static_cast<std::size_t>(key.change)] + " code " + std::to_string(key.keyCode) +
         " modifiers " + std::to_string(key.modifiers) + " from " + std::to_string(key.sender));
  // Held for each call: a listener may end itself or add another.
  const auto heard = [&key](std::vector<std::weak_ptr<KeyListening>> listeners, bool newestFirst) {
    if (newestFirst) std::reverse(listeners.begin(), listeners.end());
    for (const auto& weak : listeners) {
      const auto listening = weak.lock();
      if (listening && listening->isOn() && listening->heard_ && listening->heard_(key)) return true;
    }
    return false;
  };
  if (heard(facilities_->keyboard.session_, true)) {
    record("key kept from the application by a listener");
    return;
  }
  if (!target || target->terminated_) return;
  if (target == own_ && heard(facilities_->keyboard.ownWindows_, false)) return;
  if (key.change != SessionKey::Change::down) return;
  auto* field = target->focusedElement_;
  if (key.modifiers & ModifierFlag::command) {
    const auto plain = layout_.keys.find(key.keyCode);
    if (plain != layout_.keys.end() && plain->second == u"v") pasteInto(*target);
    return;
  }
  const auto text = typedText(key);
  if (text.empty() || !field || !field->textField_ || field->destroyed_) return;
  field->replaceSelection(text, Delivery::Kind::key);
}

}  // namespace VelunorPlatform::Simulated
