#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VelunorPlatform/Views/Runtime/element.hpp"

namespace VelunorPlatform {
class MainQueue;
class HostClock;
class OwnAccessibility;
}  // namespace VelunorPlatform

namespace VelunorPlatform::Views {

class ViewWindow;
class HostedTextView;

// A view-local value kept by the runtime under the identity of the node that
// asked for it; setting a different value renders the window again.
template <typename T>
class Binding {
 public:
  Binding(std::shared_ptr<std::any> slot, std::function<void()> changed)
      : slot_(std::move(slot)), changed_(std::move(changed)) {}
  const T& get() const { return std::any_cast<const T&>(*slot_); }
  void set(T value) const {
    if (value == get()) return;
    *slot_ = std::move(value);
    changed_();
  }

 private:
  std::shared_ptr<std::any> slot_;
  std::function<void()> changed_;
};

// What a dynamic node sees while it is built.
class BuildContext {
 public:
  BuildContext(ViewWindow& window, std::string identity, const Environment& environment)
      : window_(window), identity_(std::move(identity)), environment_(environment) {}

  const Environment& environment() const noexcept { return environment_; }
  const std::string& identity() const noexcept { return identity_; }
  std::uint64_t hostNanoseconds() const;

  template <typename T>
  Binding<T> state(const std::string& name, T initial) {
    auto [slot, changed] = slot_(name);
    if (!slot->has_value()) *slot = std::move(initial);
    return Binding<T>(std::move(slot), std::move(changed));
  }

 private:
  std::pair<std::shared_ptr<std::any>, std::function<void()>> slot_(const std::string& name);

  ViewWindow& window_;
  std::string identity_;
  const Environment& environment_;
};

// A key press as the window's input sees it: "return", "escape", or one
// character, with the command-key modifiers (ModifierFlag bits).
struct KeyPress {
  std::string key;
  std::uint64_t modifiers = 0;
};

// One window of views: renders its body into elements, keeps view-local
// state by identity, runs the change, appear and disappear handlers, routes
// input, and renders again (once per main-queue turn) when something it
// read changed. While it shows a running timeline or a spinner it draws
// frames on the host clock: each frame builds again only the timelines that
// are due, and nothing waits once none is shown. Its hosted text views are
// shown to `accessibility` when there is one, which outlives the window.
// Used on the main thread.
class ViewWindow {
 public:
  ViewWindow(MainQueue& queue, HostClock& clock, std::string name, std::function<Node()> body,
             Environment environment = {}, OwnAccessibility* accessibility = nullptr);
  ~ViewWindow();
  ViewWindow(const ViewWindow&) = delete;
  ViewWindow& operator=(const ViewWindow&) = delete;

  const std::string& name() const noexcept { return name_; }
  const Element& root() const noexcept { return root_; }
  std::size_t renderCount() const noexcept { return renders_; }
  std::uint64_t hostNanoseconds() const;
  // The host time the window last drew at: its last render or frame.
  std::uint64_t frameNanoseconds() const noexcept { return frame_; }
  // The wall clock's date as timelines see it: seconds since 1 January 2001
  // at midnight UTC.
  double referenceDateSeconds() const;
  std::optional<std::string> focusedIdentity() const { return focused_; }
  OwnAccessibility* ownAccessibility() const noexcept { return accessibility_; }

  // Renders now (the runtime also does so by itself after a change).
  void render();
  void scheduleRender();
  // Told after each render and frame, once the elements changed: a host
  // that draws the window on screen lays it out again and updates what it
  // shows. One observer; an empty function removes it.
  void setRenderObserver(std::function<void()> observer) { renderObserver_ = std::move(observer); }

  // The entry points of user input, each answering whether it was taken.
  // Elements outside a presented modal, and disabled ones, take nothing.
  bool press(const std::string& identity);
  bool edit(const std::string& identity, const std::string& text);
  bool submit(const std::string& identity);
  bool toggle(const std::string& identity);
  bool pick(const std::string& identity, const std::string& tag);
  // Moves the focus when the element is enabled and, for a hosted text
  // view, when the view gives it up and the new one takes it.
  bool focus(const std::string& identity);
  void blur();
  // The hosted text view's asking for the focus; answers whether it has it.
  bool grabFocus(HostedTextView& view);
  void hover(std::optional<std::string> identity);
  bool key(const KeyPress& press);
  bool dismiss();

  const Element* find(const std::string& identity) const;
  // The text a field or editor shows now.
  std::string fieldText(const Element& element) const;

 private:
  friend class BuildContext;
  struct Pending;
  struct FrameWait;
  // A shown node that draws frames: a timeline built again when it is due,
  // or a spinner that only turns.
  struct Animation {
    std::chrono::nanoseconds interval;
    std::uint64_t drawnAt;
    bool rebuilds;
  };

  void commit(Pending& pending, const std::vector<std::string>* scopes);
  void drawFrame();
  void scheduleFrame();
  Element* findElement(const std::string& identity);

  // A node made an element: its environment, the handlers and focus it
  // asks for, its background and overlay, then its children, each resolved.
  Element resolve(Node node, const std::string& identity, const Environment& inherited, Pending& pending);
  // The handlers a node's appearance, disappearance and changed values run
  // once the tree is in place, and the focus it asks for.
  void noteRequests(const Modifiers& m, const std::string& identity, bool isNew, Pending& pending) const;
  // The element's background and overlay, resolved in its environment.
  void resolveDecorations(Element& element, const Modifiers& m, Pending& pending);
  // The children a node shows: its own, or what a dynamic node or a
  // timeline builds now, with a custom button style's body or a presented
  // dialog's content after them; a timeline or spinner draws frames.
  std::vector<Node> childrenOf(Node& node, const std::string& identity, const Environment& environment,
                               Pending& pending);
  void resolveChildren(Element& element, std::vector<Node> children, Pending& pending);
  std::shared_ptr<std::any> slot(const std::string& identity, const std::string& name);
  bool accepts(const Element& element) const;
  const Element* inputScope() const;
  bool setFocus(std::optional<std::string> identity);
  std::shared_ptr<HostedTextView> hostedAt(const std::optional<std::string>& identity) const;
  void placeHostedViews(std::map<std::string, std::shared_ptr<HostedTextView>> placed);

  MainQueue& queue_;
  HostClock& clock_;
  std::string name_;
  std::function<Node()> body_;
  Environment environment_;
  OwnAccessibility* accessibility_;
  Element root_;
  std::size_t renders_ = 0;
  bool scheduled_ = false;
  std::uint64_t frame_ = 0;
  // How long the last frame took to build and hand to the host.
  std::uint64_t frameCost_ = 0;
  std::map<std::string, Animation> animations_;
  std::shared_ptr<FrameWait> frameWait_;
  std::shared_ptr<class WindowSink> sink_;
  std::shared_ptr<ViewWindow*> self_;
  std::map<std::string, std::map<std::string, std::shared_ptr<std::any>>> slots_;
  std::map<std::string, std::vector<std::any>> changeValues_;
  std::map<std::string, std::function<void()>> disappearHandlers_;
  std::set<std::string> identities_;
  std::optional<std::string> focused_;
  std::vector<std::string> hovered_;
  std::map<std::string, std::shared_ptr<HostedTextView>> hostedViews_;
  std::function<void()> renderObserver_;
};

}  // namespace VelunorPlatform::Views
