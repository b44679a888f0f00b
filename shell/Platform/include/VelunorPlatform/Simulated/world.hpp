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

#include "VelunorPlatform/Accessibility/accessibility_element.hpp"
#include "VelunorPlatform/Accessibility/utf16_span.hpp"
#include "VelunorPlatform/Accessibility/element_failures.hpp"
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
class WorldKeyboard;
class WorldWorkspace;
class WorldPasteboard;
class WorldEvents;
class WorldOwnElements;
class WorldOwnElement;
class ElementWatch;

// What a write of the selected text does to a text field.
struct WriteScript {
  enum class Kind { applied, appliedAfterReads, appliedAfterTime, acceptedUnchanged, replacedBy, refused };
  Kind kind = Kind::applied;
  int reads = 0;
  std::chrono::nanoseconds after{};
  std::u16string replacement;
  ElementWriteFailure failure = ElementWriteFailure::other;

  static WriteScript applied() { return {}; }
  // The field shows the old text to that many reads, then the new.
  static WriteScript appliedAfterReads(int count) { return {Kind::appliedAfterReads, count, {}, {}, {}}; }
  static WriteScript appliedAfterTime(std::chrono::nanoseconds delay) {
    return {Kind::appliedAfterTime, 0, delay, {}, {}};
  }
  static WriteScript acceptedUnchanged() { return {Kind::acceptedUnchanged, 0, {}, {}, {}}; }
  static WriteScript replacedBy(std::u16string text) { return {Kind::replacedBy, 0, {}, std::move(text), {}}; }
  static WriteScript refused(ElementWriteFailure failure) { return {Kind::refused, 0, {}, {}, failure}; }
};

// What a client asks of an element: each answers or fails on its own, and a
// test can make any of them fail (Element::fail).
enum class Ask : std::uint8_t {
  // The desktop's focused application and focused element, asked of the
  // system-wide handle (World::failSystemWide).
  focusedApplication,
  focusedElement,
  // An application's focused window.
  focusedWindow,
  // What kind of element it is, and what more a field tells of itself.
  role,
  subrole,
  // The identifier its application gave it.
  identifier,
  // The facts it lists: which of a field's reads it offers.
  listedFacts,
  // Whether a client may set its value, or its selected text.
  settable,
  // A field's selected range, the number of its selected ranges, the
  // length of its text and the text of a range.
  selectedRange,
  selectedRangeCount,
  characterCount,
  text,
  // The element's list of children.
  children,
  // Whether it is enabled.
  enabled,
  // A menu item's key equivalent and its modifiers.
  commandCharacter,
  commandModifiers,
  // An application's menu bar.
  menuBar,
  // A press of a menu item.
  press,
};

// What kind of element an element is, as its application shows it.
enum class Role : std::uint8_t {
  application,
  window,
  group,
  textField,
  textArea,
  comboBox,
  webArea,
  button,
  menuBar,
  menuBarItem,
  menu,
  menuItem,
  other,
};

// How the log and the dump name a role.
std::string_view roleName(Role role) noexcept;

// What more a field tells of itself: a search field, or one that hides its
// text.
enum class Subrole : std::uint8_t { none, searchField, secureTextField, other };

// What an application tells the clients that watch it about its elements.
enum class ElementEvent : std::uint8_t {
  focusedElementChanged,
  focusedWindowChanged,
  valueChanged,
  destroyed,
  titleChanged,
  applicationActivated,
  applicationDeactivated,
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
  Element(World& world, Application& application, Role role);
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  // Children.
  Element& add(Role role);
  Element& addTextField(std::string identifier, std::u16string text = {});
  Element& addSecureField(std::string identifier);
  // A menu item: its key equivalent, the menu-item modifier mask (0 is
  // Command alone) and whether it is enabled.
  Element& addMenuItem(std::string title, std::optional<char16_t> commandCharacter, std::int64_t modifiers,
                       bool enabled);

  // Facts of this element.
  // What kind of element it shows itself as from now on (a terminal's
  // prompt that shows itself as a text area, a field whose kind changes).
  Element& role(Role value);
  Element& subrole(Subrole value);
  Element& identifier(std::string value);
  // What the element is called for a person: a field's label.
  Element& label(std::string value);
  // Whether a client may set the field's value, and its selected text.
  Element& valueSettable(bool value);
  Element& selectedTextSettable(bool value);
  Element& select(std::int64_t location, std::int64_t length);
  Element& selectRanges(std::vector<UTF16Span> ranges);
  // The outcomes of the coming selected-text writes, in order; the last one
  // stays for the writes after it. Without a script a write is applied.
  Element& writeScripts(std::vector<WriteScript> scripts);
  // A menu item that pastes into its application's focused field.
  Element& pastes();
  Element& enabled(bool value);
  // A field of this process's own views: every change of its text is a user
  // edit of the view's storage.
  Element& storage(std::function<void(const std::u16string&)> onEdit);

  // Every later message that asks that of this element fails so, until
  // the question answers again.
  Element& fail(Ask ask, ElementReadFailure failure);
  Element& answer(Ask ask);
  // Every read of a range of its text answers this, whatever range was
  // asked: an application that answers more than it was asked.
  Element& answersText(std::u16string text);

  // What a client's messages do, once the message reached the element (see
  // World::reach). The selected text replaced as the field's write scripts
  // say.
  std::expected<void, ElementWriteFailure> writeSelectedText(std::u16string text);
  // The selection moved, clamped to the text; false where the element
  // holds no text.
  bool moveSelection(UTF16Span range);
  // A press of a menu item, logged; an enabled item that pastes pastes into
  // its application's focused field. False where the element is no menu
  // item.
  bool press();
  // The children a client sees: none that went away.
  std::vector<const Element*> shownChildren() const;
  bool isMenuItem() const noexcept { return menuItem_; }
  bool isEnabled() const noexcept { return enabled_; }
  std::optional<char16_t> commandCharacter() const noexcept { return commandCharacter_; }
  // The menu item's modifier mask, 0 for the key alone.
  std::int64_t commandModifiers() const noexcept { return commandModifiers_; }

  Role role() const noexcept { return role_; }
  Subrole subroleKind() const noexcept { return subrole_; }
  const std::string& identifierText() const noexcept { return identifier_; }
  const std::string& labelText() const noexcept { return label_; }
  const std::u16string& text() const noexcept { return text_; }
  const std::vector<UTF16Span>& selection() const noexcept { return selection_; }
  const std::vector<Delivery>& deliveries() const noexcept { return deliveries_; }
  bool isDestroyed() const noexcept { return destroyed_; }
  bool isTextField() const noexcept { return textField_; }
  // A field that hides its text: no client reads it.
  bool hidesText() const noexcept { return secure_; }
  bool isValueSettable() const noexcept { return valueSettable_; }
  bool isSelectedTextSettable() const noexcept { return selectedTextSettable_; }
  // The answer every text read gets, where one was scripted.
  const std::optional<std::u16string>& answeredText() const noexcept { return answeredText_; }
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
  friend class WorldOwnElements;
  friend class WorldOwnElement;
  friend class ElementWatch;

  struct PendingWrite {
    std::u16string text;
    UTF16Span range;
    int readsLeft = 0;
    std::uint64_t dueAt = 0;
  };

  Element& adopt(std::unique_ptr<Element> child);
  void replaceSelection(std::u16string inserted, std::optional<Delivery::Kind> kind);
  void setText(std::u16string text, std::vector<UTF16Span> selection);
  void settlePending(bool isRead);

  World* world_;
  Application* application_;
  Element* parent_ = nullptr;
  std::uint64_t identity_;
  Role role_;
  Subrole subrole_ = Subrole::none;
  std::string identifier_;
  std::string title_;
  std::string label_;
  std::map<Ask, ElementReadFailure> failures_;
  std::vector<std::unique_ptr<Element>> children_;
  bool destroyed_ = false;
  std::uint64_t messages_ = 0;

  bool textField_ = false;
  bool secure_ = false;
  bool valueSettable_ = true;
  bool selectedTextSettable_ = true;
  std::u16string text_;
  std::vector<UTF16Span> selection_{{0, 0}};
  std::vector<WriteScript> scripts_;
  std::optional<PendingWrite> pending_;
  std::vector<Delivery> deliveries_;
  std::function<void(const std::u16string&)> storage_;
  std::optional<std::u16string> answeredText_;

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
  std::string desktopFile;          // "/usr/share/applications/<bundleIdentifier>.desktop" when empty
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
  // Only registrations of these events succeed.
  Application& acceptsEvents(std::set<ElementEvent> events);

  std::int32_t pid() const noexcept { return pid_; }
  const ApplicationSetup& setup() const noexcept { return setup_; }
  bool isTerminated() const noexcept { return terminated_; }
  Element& element() noexcept { return *element_; }
  Element* focusedWindow() const noexcept { return focusedWindow_; }
  Element* focusedElement() const noexcept { return focusedElement_; }
  // The menu bar a client sees, none before one was built.
  const Element* shownMenuBar() const noexcept;

 private:
  // The world, the user and the facilities that report on applications
  // work on their state directly.
  friend class World;
  friend class Element;
  friend class User;
  friend class WorldWorkspace;
  friend class WorldOwnElement;
  friend class ElementWatch;

  World* world_;
  ApplicationSetup setup_;
  std::int32_t pid_;
  std::unique_ptr<Element> element_;
  Element* menuBar_ = nullptr;
  Element* focusedWindow_ = nullptr;
  Element* focusedElement_ = nullptr;
  std::chrono::nanoseconds latency_{};
  bool answering_ = true;
  std::optional<std::set<ElementEvent>> accepted_;
  bool terminated_ = false;
  std::shared_ptr<struct RunningState> running_;
};

// A client's watch of one process's element events (World::watch): each
// registered event reaches the handler as a task of the main queue, while
// the watch delivers. Main thread.
class ElementWatch {
 public:
  using Handler = std::function<void(const AccessibilityElement& element, ElementEvent event)>;

  // Registers the event of the element: fails as invalidElement for a gone
  // element, as notImplemented where its application does not tell it.
  ElementRead<void> add(const AccessibilityElement& element, ElementEvent event);
  // False where it was not registered.
  bool remove(const AccessibilityElement& element, ElementEvent event);
  // A watch that stops delivering hands over nothing more, not even the
  // events already on their way.
  void deliver(bool value) noexcept { delivering_ = value; }

 private:
  friend class World;
  ElementWatch(World& world, std::int32_t pid, Handler handler)
      : world_(&world), pid_(pid), handler_(std::move(handler)) {}

  World* world_;
  std::int32_t pid_;
  Handler handler_;
  bool delivering_ = false;
  std::set<std::pair<std::uint64_t, ElementEvent>> registered_;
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
  // The watches that deliver and are still alive.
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

  // Other applications' elements as a client reaches them. A handle of the
  // element, valid while it lives.
  AccessibilityElement handle(const Element& element);
  // The handle that answers what the desktop's focus is.
  AccessibilityElement systemWide();
  // The handle of the process's application element; one of a process that
  // is not running reaches nothing.
  AccessibilityElement application(std::int32_t pid);
  // The process of the handle's element, not a message: fails as
  // invalidElement for a gone element, as other for the system-wide handle.
  std::expected<std::int32_t, ElementReadFailure> pidOf(const AccessibilityElement& handle);
  // Every later message through the handle waits at most that long; through
  // the system-wide handle, every message whose handle sets no time-out.
  void setTimeout(const AccessibilityElement& handle, float seconds);
  // Every later question of the system-wide handle that asks that fails so.
  void failSystemWide(Ask ask, ElementReadFailure failure);
  void answerSystemWide(Ask ask);
  // One message of a client to the element a handle names: the hooks of
  // that message run, the application's latency passes on the clock (its
  // whole time-out where it does not answer in time), and the element, if
  // it is still there and the client may ask, is what the message reached.
  std::expected<Element*, ElementReadFailure> reach(const AccessibilityElement& handle);
  // One message that asks that of the element: as reach, then the failure
  // scripted for that question, if any. The system-wide handle answers only
  // the desktop's focus, and reaches no element (null). A question that
  // reads a field's text counts as a read of it (see
  // WriteScript::appliedAfterReads).
  std::expected<Element*, ElementReadFailure> ask(const AccessibilityElement& handle, Ask ask);
  // The question of a range of a field's text: as ask, the range kept.
  std::expected<Element*, ElementReadFailure> askText(const AccessibilityElement& handle, UTF16Span range);
  // How often each question was asked, the questions in order and the
  // ranges of the text asked, since the last forgetAsks.
  std::uint64_t asked(Ask ask) const noexcept;
  const std::vector<Ask>& askedInOrder() const noexcept { return asked_; }
  const std::vector<UTF16Span>& textAsked() const noexcept { return textAsked_; }
  void forgetAsks();
  // Whether this process may use accessibility; with prompt, the user is
  // asked when it may not. Any thread.
  bool isTrusted(bool prompt);
  // Starts a watch of the process's element events, not yet delivering:
  // fails as apiDisabled while this process is not trusted, as
  // invalidElement for a process that is not running.
  std::expected<std::shared_ptr<ElementWatch>, ElementReadFailure> watch(std::int32_t pid,
                                                                         ElementWatch::Handler handler);

  // The log of what happened, one line per event, in order.
  const std::vector<std::string>& log() const noexcept { return log_; }
  // The state of the desktop: focus, fields, selections, the pasteboard.
  std::string dump() const;

 private:
  // Every facility runs on the world's state.
  friend class Element;
  friend class User;
  friend class WorldKeyboard;
  friend class WorldWorkspace;
  friend class WorldPasteboard;
  friend class WorldEvents;
  friend class WorldOwnElement;
  friend class ElementWatch;
  struct Facilities;

  void record(std::string line);
  std::uint64_t nextIdentity() noexcept { return ++identities_; }
  void requireMain(std::string_view facility) const;
  void notify(const Element& element, ElementEvent event);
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
  // What a message waits at most where its handle sets no time-out.
  float defaultTimeout_ = 6.0f;
  std::multimap<std::uint64_t, std::function<void()>> messageHooks_;
  std::map<Ask, ElementReadFailure> systemWideFailures_;
  std::vector<Ask> asked_;
  std::vector<UTF16Span> textAsked_;
  InputPresses presses_;
  ModifierFlags sessionFlags_ = 0;
  KeyboardLayoutSetup layout_ = KeyboardLayoutSetup::standard();
  std::vector<SessionShortcut> reserved_;
  bool seesFnKey_ = false;
  std::vector<std::string> openedURLs_;
  bool refuseURLs_ = false;
  std::optional<std::string> openPanelAnswer_;
  std::vector<std::weak_ptr<ElementWatch>> watches_;
  std::unique_ptr<Facilities> facilities_;
  std::unique_ptr<AudioSystem> audio_;
};

}  // namespace VelunorPlatform::Simulated
