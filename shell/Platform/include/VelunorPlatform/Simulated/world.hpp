#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Accessibility/accessibility.hpp"
#include "VelunorPlatform/Accessibility/own_accessibility.hpp"
#include "VelunorPlatform/Pasteboard/pasteboard.hpp"
#include "VelunorPlatform/Simulated/audio_system.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPlatform/Simulated/world_keyboard.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Workspace/workspace.hpp"

namespace VelunorPlatform::Simulated {

class Application;
class World;
class WorldAccessibility;
class WorldObserver;
class WorldKeyboard;
class WorldWorkspace;
class WorldPasteboard;
class WorldEvents;
class WorldOwnElements;
class WorldOwnElement;

// What a write of the selected text does to a text field.
struct WriteScript {
  enum class Kind { applied, appliedAfterReads, appliedAfterTime, acceptedUnchanged, replacedBy, refused };
  Kind kind = Kind::applied;
  int reads = 0;
  std::chrono::nanoseconds after{};
  std::u16string replacement;
  AccessibilityStatus status = AccessibilityStatus::success;

  static WriteScript applied() { return {}; }
  // The field shows the old text to that many reads, then the new.
  static WriteScript appliedAfterReads(int count) { return {Kind::appliedAfterReads, count, {}, {}, {}}; }
  static WriteScript appliedAfterTime(std::chrono::nanoseconds delay) {
    return {Kind::appliedAfterTime, 0, delay, {}, {}};
  }
  static WriteScript acceptedUnchanged() { return {Kind::acceptedUnchanged, 0, {}, {}, {}}; }
  static WriteScript replacedBy(std::u16string text) { return {Kind::replacedBy, 0, {}, std::move(text), {}}; }
  static WriteScript refused(AccessibilityStatus status) { return {Kind::refused, 0, {}, {}, status}; }
};

// One thing that reached a field: a write through accessibility, a paste or
// a typed key.
struct Delivery {
  enum class Kind { write, paste, key };
  Kind kind = Kind::write;
  std::u16string text;
  friend bool operator==(const Delivery&, const Delivery&) = default;
};

// An element of an application's tree: a window, a group, a text field, a
// menu bar, a menu or a menu item. Built through the methods that answer
// the element itself, so that a tree reads as a chain of calls.
class Element {
 public:
  Element(World& world, Application& application, std::string role);
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  // Children.
  Element& add(std::string role);
  Element& addTextField(std::string identifier, std::u16string text = {});
  Element& addSecureField(std::string identifier);
  // A menu item: its key equivalent, the menu-item modifier mask (0 is
  // Command alone) and whether it is enabled.
  Element& addMenuItem(std::string title, std::optional<char16_t> commandCharacter, std::int64_t modifiers,
                       bool enabled);

  // Facts of this element.
  Element& subrole(std::string value);
  Element& identifier(std::string value);
  Element& attribute(std::string name, AccessibilityValue value, bool settable = false);
  // Every message about that attribute answers the status.
  Element& attributeStatus(std::string name, AccessibilityStatus status);
  Element& settable(std::string name, bool value);
  Element& select(std::int64_t location, std::int64_t length);
  Element& selectRanges(std::vector<AccessibilityRange> ranges);
  // The outcomes of the coming selected-text writes, in order; the last one
  // stays for the writes after it. Without a script a write is applied.
  Element& writeScripts(std::vector<WriteScript> scripts);
  // A menu item that pastes into its application's focused field.
  Element& pastes();
  Element& enabled(bool value);
  // A field of this process's own views: every change of its text is a user
  // edit of the view's storage.
  Element& storage(std::function<void(const std::u16string&)> onEdit);

  const std::string& role() const noexcept { return role_; }
  const std::string& identifierText() const noexcept { return identifier_; }
  const std::u16string& text() const noexcept { return text_; }
  const std::vector<AccessibilityRange>& selection() const noexcept { return selection_; }
  const std::vector<Delivery>& deliveries() const noexcept { return deliveries_; }
  bool isDestroyed() const noexcept { return destroyed_; }
  bool isTextField() const noexcept { return textField_; }
  // How many accessibility messages reached this element: what its
  // application was asked about it.
  std::uint64_t messagesAnswered() const noexcept { return messages_; }
  Application& application() const noexcept { return *application_; }
  Element* parent() const noexcept { return parent_; }
  const std::vector<std::unique_ptr<Element>>& children() const noexcept { return children_; }

 private:
  // The world, the user and the accessibility facility work on the tree
  // directly.
  friend class World;
  friend class Application;
  friend class User;
  friend class WorldAccessibility;
  friend class WorldObserver;
  friend class WorldOwnElements;
  friend class WorldOwnElement;

  struct Scripted {
    std::optional<AccessibilityValue> value;
    AccessibilityStatus status = AccessibilityStatus::success;
    bool settable = false;
  };
  struct PendingWrite {
    std::u16string text;
    AccessibilityRange range;
    int readsLeft = 0;
    std::uint64_t dueAt = 0;
  };

  Element& adopt(std::unique_ptr<Element> child);
  void replaceSelection(std::u16string inserted, std::optional<Delivery::Kind> kind);
  void setText(std::u16string text, std::vector<AccessibilityRange> selection);
  void settlePending(bool isRead);

  World* world_;
  Application* application_;
  Element* parent_ = nullptr;
  std::uint64_t identity_;
  std::string role_;
  std::string subrole_;
  std::string identifier_;
  std::string title_;
  std::map<std::string, Scripted, std::less<>> scripted_;
  std::vector<std::unique_ptr<Element>> children_;
  bool destroyed_ = false;
  std::uint64_t messages_ = 0;

  bool textField_ = false;
  bool secure_ = false;
  bool valueSettable_ = true;
  bool selectedTextSettable_ = true;
  std::u16string text_;
  std::vector<AccessibilityRange> selection_{{0, 0}};
  std::vector<WriteScript> scripts_;
  std::optional<PendingWrite> pending_;
  std::vector<Delivery> deliveries_;
  std::function<void(const std::u16string&)> storage_;

  bool menuItem_ = false;
  std::optional<char16_t> commandCharacter_;
  std::int64_t commandModifiers_ = 0;
  bool enabled_ = true;
  bool pastes_ = false;
};

// The facts an application starts with.
struct ApplicationSetup {
  std::string bundleIdentifier;
  std::string name;
  std::optional<std::int32_t> pid;  // the next free one when absent
  std::string bundleLocation;       // "/usr/share/applications/<bundleIdentifier>.desktop" when empty
};

// An application of the simulated desktop with its windows, menu bar,
// latency and the notification registrations it accepts.
class Application {
 public:
  Application(World& world, ApplicationSetup setup, std::int32_t pid);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  Element& window(std::string title);
  Element& menuBar();
  // Adds a menu under the menu bar.
  Element& menu(std::string title);

  // What each accessibility message costs the application.
  Application& latency(std::chrono::nanoseconds value);
  // An application that stops answering: every message waits out its
  // time-out and fails.
  Application& answering(bool value);
  // Only registrations of these notifications succeed.
  Application& acceptsNotifications(std::set<std::string, std::less<>> names);
  // The children of each window appear once a client has walked the window
  // (read the count or the list of its children).
  Application& buildsTreeLazily();

  std::int32_t pid() const noexcept { return pid_; }
  const ApplicationSetup& setup() const noexcept { return setup_; }
  bool isTerminated() const noexcept { return terminated_; }
  Element& element() noexcept { return *element_; }
  Element* focusedWindow() const noexcept { return focusedWindow_; }
  Element* focusedElement() const noexcept { return focusedElement_; }

 private:
  // The world, the user and the facilities that report on applications
  // work on their state directly.
  friend class World;
  friend class Element;
  friend class User;
  friend class WorldAccessibility;
  friend class WorldObserver;
  friend class WorldWorkspace;
  friend class WorldOwnElement;

  World* world_;
  ApplicationSetup setup_;
  std::int32_t pid_;
  std::unique_ptr<Element> element_;
  Element* menuBar_ = nullptr;
  Element* focusedWindow_ = nullptr;
  Element* focusedElement_ = nullptr;
  std::chrono::nanoseconds latency_{};
  bool answering_ = true;
  std::optional<std::set<std::string, std::less<>>> accepted_;
  bool lazy_ = false;
  std::set<const Element*> walked_;
  bool terminated_ = false;
  std::shared_ptr<struct RunningState> running_;
};

// The user in front of the simulated desktop. Every action runs on the main
// thread and is recorded in the world's log.
class User {
 public:
  explicit User(World& world) : world_(&world) {}

  // Makes the application frontmost.
  void focus(Application& application);
  // Makes the window the application's focused window.
  void focusWindow(Element& window);
  // A click into the element: a mouse down, and the element takes focus.
  void click(Element& element);
  void moveCaret(Element& field, std::int64_t location);
  void select(Element& field, std::int64_t location, std::int64_t length);
  // Replaces the field's whole text, the caret at its end.
  void edit(Element& field, std::u16string text);
  // Types the text into the focused field through the keyboard layout.
  void type(std::u16string_view text);
  void keyDown(std::uint16_t keyCode, ModifierFlags flags = 0);
  void keyUp(std::uint16_t keyCode, ModifierFlags flags = 0);
  // A modifier key going down or up: the modifiers held after the change.
  void modifierChanged(std::uint16_t keyCode, ModifierFlags flags);
  void press(std::uint16_t keyCode, ModifierFlags flags = 0);
  // Down, the time passing on the world's clock, up.
  void hold(std::uint16_t keyCode, ModifierFlags flags, std::chrono::nanoseconds duration);
  // Another application's copy: one clear and one write of the text.
  void copy(std::u16string_view text);
  void quit(Application& application);
  // The application starts again, with a new process identifier or with
  // the old one reused; every old element handle is then invalid.
  void relaunch(Application& application, bool reusePid = false);
  // The element goes away (the window closed, the field removed).
  void destroy(Element& element);
  // Runs the action when the world answers its accessibility message number
  // `message` (counted from 1), before that message is answered.
  void atAccessibilityMessage(std::uint64_t message, std::function<void()> action);

 private:
  World* world_;
};

// The simulated desktop: applications, this process, the pasteboard, the
// keyboard, the workspace and the user, with the facilities over them and a
// log of everything that happened.
class World {
 public:
  // The world's own process, an application like the others.
  World(MainQueue& queue, ApplicationSetup own = {"com.velunor.app", "Velunor", 400,
                                                  "/usr/share/applications/org.velunor.Velunor.desktop"});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  Application& addApplication(ApplicationSetup setup);
  Application& own() noexcept { return *own_; }
  Application* frontmost() const noexcept { return frontmost_; }
  Application* applicationWithPid(std::int32_t pid) const;

  Accessibility& accessibility();
  WorldKeyboard& keyboard();
  Workspace& workspace();
  Pasteboard& pasteboard();
  // What the pasteboard holds, as a test reads it at once: each item's
  // types with their bytes, in order.
  std::vector<std::vector<std::pair<std::string, PasteboardBytes>>> pasteboardContents() const;
  // This process's own views as accessibility shows them.
  OwnAccessibility& ownAccessibility();
  // The audio devices and the capture layer, on the world's clock.
  AudioSystem& audio();
  User& user() noexcept { return user_; }
  ManualHostClock& clock() noexcept { return clock_; }
  MainQueue& queue() noexcept { return *queue_; }

  // Settings of the system.
  void setTrusted(bool trusted) { trusted_ = trusted; }
  std::size_t trustPrompts() const noexcept { return trustPrompts_.load(); }
  // The accessibility observers attached to the main queue and still alive.
  std::size_t attachedObservers() const;
  // The session refuses this process the keys of the whole session.
  void refuseKeyListening(bool refuse) { refuseKeys_ = refuse; }
  void setKeyboardLayout(KeyboardLayoutSetup layout);
  void reserveShortcuts(std::vector<SessionShortcut> shortcuts) { reserved_ = std::move(shortcuts); }
  void setSeesFnKey(bool sees) { seesFnKey_ = sees; }
  // The session stops telling every listener of its keys that is on, and
  // tells each why.
  void stopKeyListening(KeysStopped why);

  // The pasteboard's injected failures.
  void failPasteboardItemList(bool fail);
  void failPasteboardRead(std::string type);
  void failPasteboardSetType(std::string type);
  void failPasteboardWrite(bool fail);

  // The workspace.
  const std::vector<std::string>& openedURLs() const noexcept { return openedURLs_; }
  // The workspace declines to open any URL from now on.
  void refuseOpeningURLs(bool refuse) { refuseURLs_ = refuse; }
  void answerOpenPanel(std::optional<std::string> chosen) { openPanelAnswer_ = std::move(chosen); }
  // The desktop tells the event, as a task of the main queue.
  void tellDesktopEvent(DesktopEvent event);

  // How many accessibility messages the world answered so far: the next
  // one is this plus one, for atAccessibilityMessage.
  std::uint64_t accessibilityMessages() const noexcept { return messages_; }

  // The log of what happened, one line per event, in order.
  const std::vector<std::string>& log() const noexcept { return log_; }
  // The state of the desktop: focus, fields, selections, the pasteboard.
  std::string dump() const;

 private:
  // Every facility runs on the world's state.
  friend class Element;
  friend class User;
  friend class WorldAccessibility;
  friend class WorldObserver;
  friend class WorldKeyboard;
  friend class WorldWorkspace;
  friend class WorldPasteboard;
  friend class WorldEvents;
  friend class WorldOwnElement;
  struct Facilities;

  void record(std::string line);
  std::uint64_t nextIdentity() noexcept { return ++identities_; }
  void requireMain(std::string_view facility) const;
  void notify(const Element& element, std::string_view notification);
  void activate(Application* application);
  void deliverKey(const SessionKey& key, Application* target);
  void pasteInto(Application& application);
  std::u16string typedText(const SessionKey& key) const;

  MainQueue* queue_;
  ManualHostClock clock_;
  User user_{*this};
  std::vector<std::unique_ptr<Application>> applications_;
  Application* own_ = nullptr;
  Application* frontmost_ = nullptr;
  std::int32_t nextPid_ = 501;
  std::uint64_t identities_ = 0;
  std::vector<std::string> log_;
  std::atomic<bool> trusted_ = true;
  bool refuseKeys_ = false;
  std::atomic<std::size_t> trustPrompts_ = 0;
  std::uint64_t messages_ = 0;
  std::multimap<std::uint64_t, std::function<void()>> messageHooks_;
  InputPresses presses_;
  ModifierFlags sessionFlags_ = 0;
  KeyboardLayoutSetup layout_ = KeyboardLayoutSetup::standard();
  std::vector<SessionShortcut> reserved_;
  bool seesFnKey_ = false;
  std::vector<std::string> openedURLs_;
  bool refuseURLs_ = false;
  std::optional<std::string> openPanelAnswer_;
  std::unique_ptr<Facilities> facilities_;
  std::unique_ptr<AudioSystem> audio_;
};

}  // namespace VelunorPlatform::Simulated
