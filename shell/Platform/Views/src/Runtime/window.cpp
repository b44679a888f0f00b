#include "VelunorPlatform/Views/Runtime/window.hpp"

#include <algorithm>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <utility>

#include "VelunorPlatform/Events/modifier_flags.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "VelunorPlatform/Views/Runtime/hosted_text_view.hpp"
#include "VelunorPlatform/Views/State/observable.hpp"

namespace VelunorPlatform::Views {

namespace asio = boost::asio;

namespace {

// 1 January 2001 at midnight UTC, in milliseconds since the Unix epoch.
constexpr std::int64_t referenceDateMilliseconds = 978'307'200'000;
// A spinner turns on the same frames as the timelines.
constexpr std::chrono::nanoseconds spinnerInterval{1'000'000'000 / 30};
// No schedule draws faster than a display refreshes.
constexpr std::chrono::nanoseconds fastestInterval{1'000'000'000 / 60};

// Whether an identity is the scope's own or one of its descendants'.
bool underIdentity(const std::string& identity, const std::string& scope) {
  return identity == scope ||
         (identity.starts_with(scope) && identity.size() > scope.size() && identity[scope.size()] == '/');
}

const std::string& keyOf(const std::string& identity) { return identity; }
template <typename Value>
const std::string& keyOf(const std::pair<const std::string, Value>& entry) {
  return entry.first;
}

// What a pass built replaces what stood in the scope it built.
template <typename Container, typename InScope>
void replaceWithin(Container& kept, Container built, const InScope& inScope) {
  std::erase_if(kept, [&](const auto& entry) { return inScope(keyOf(entry)); });
  kept.merge(built);
}

}  // namespace

// The wait for the next frame, on the host clock; cancelled when the
// schedule changes or the window goes.
struct ViewWindow::FrameWait {
  asio::cancellation_signal cancel;
  std::uint64_t due = 0;
};

// Hears that a value read by one render changed; a fresh one serves each
// render, so values read only by older renders wake no one.
class WindowSink final : public ObservationSink {
 public:
  explicit WindowSink(std::weak_ptr<ViewWindow*> window) : window_(std::move(window)) {}
  void valueChanged() override {
    if (auto window = window_.lock()) (*window)->scheduleRender();
  }

 private:
  std::weak_ptr<ViewWindow*> window_;
};

// The handlers a render collects, run once the new tree is in place.
struct ViewWindow::Pending {
  std::vector<std::function<void()>> handlers;
  std::set<std::string> seen;
  std::map<std::string, std::vector<std::any>> changeValues;
  std::map<std::string, std::function<void()>> disappearHandlers;
  std::optional<std::string> requestedFocus;
  std::map<std::string, std::shared_ptr<HostedTextView>> hosted;
  std::map<std::string, Animation> animations;
};

std::uint64_t BuildContext::hostNanoseconds() const { return window_.hostNanoseconds(); }

std::pair<std::shared_ptr<std::any>, std::function<void()>> BuildContext::slot_(const std::string& name) {
  auto self = std::weak_ptr<ViewWindow*>(window_.self_);
  return {window_.slot(identity_, name), [self] {
            if (auto window = self.lock()) (*window)->scheduleRender();
          }};
}

ViewWindow::ViewWindow(MainQueue& queue, HostClock& clock, std::string name, std::function<Node()> body,
                       Environment environment, OwnAccessibility* accessibility)
    : queue_(queue),
      clock_(clock),
      name_(std::move(name)),
      body_(std::move(body)),
      environment_(std::move(environment)),
      accessibility_(accessibility),
      self_(std::make_shared<ViewWindow*>(this)) {
  render();
}

ViewWindow::~ViewWindow() {
  if (frameWait_) frameWait_->cancel.emit(asio::cancellation_type::terminal);
  placeHostedViews({});
}

void ViewWindow::placeHostedViews(std::map<std::string, std::shared_ptr<HostedTextView>> placed) {
  std::vector<std::shared_ptr<HostedTextView>> gone;
  std::vector<std::shared_ptr<HostedTextView>> arrived;
  for (const auto& [identity, view] : hostedViews_) {
    const auto found = placed.find(identity);
    if (found == placed.end() || found->second != view) gone.push_back(view);
  }
  for (const auto& [identity, view] : placed) {
    const auto found = hostedViews_.find(identity);
    if (found == hostedViews_.end() || found->second != view) arrived.push_back(view);
  }
  hostedViews_ = std::move(placed);
  for (const auto& view : gone) view->moveToWindow(nullptr);
  for (const auto& view : arrived) view->moveToWindow(this);
}

std::uint64_t ViewWindow::hostNanoseconds() const { return clock_.hostNanoseconds(); }

double ViewWindow::referenceDateSeconds() const {
  return static_cast<double>(clock_.wallMilliseconds() - referenceDateMilliseconds) / 1000.0;
}

void ViewWindow::scheduleRender() {
  if (scheduled_) return;
  scheduled_ = true;
  queue_.post([self = std::weak_ptr<ViewWindow*>(self_)] {
    if (auto window = self.lock()) {
      if ((*window)->scheduled_) (*window)->render();
    }
  });
}

std::shared_ptr<std::any> ViewWindow::slot(const std::string& identity, const std::string& name) {
  auto& entry = slots_[identity][name];
  if (!entry) entry = std::make_shared<std::any>();
  return entry;
}

void ViewWindow::render() {
  scheduled_ = false;
  frame_ = clock_.hostNanoseconds();
  sink_ = std::make_shared<WindowSink>(self_);
  Pending pending;
  {
    ObservationScope scope(sink_);
    Node body = body_();
    const std::string identity = body.modifiers.id ? name_ + "/#" + *body.modifiers.id : name_;
    root_ = resolve(std::move(body), identity, environment_, pending);
  }
  ++renders_;
  commit(pending, nullptr);
}

void ViewWindow::commit(Pending& pending, const std::vector<std::string>* scopes) {
  // A render replaces everything; a frame only the contents of the
  // timelines it built again.
  const auto inScope = [scopes](const std::string& identity) {
    return scopes == nullptr ||
           std::ranges::any_of(*scopes, [&](const std::string& scope) { return underIdentity(identity, scope); });
  };
  const auto gone = [&](const std::string& identity) { return inScope(identity) && !pending.seen.contains(identity); };
  for (auto& [identity, handler] : disappearHandlers_) {
    if (gone(identity) && handler) pending.handlers.push_back(handler);
  }
  std::erase_if(slots_, [&](const auto& entry) { return gone(entry.first); });
  if (focused_ && gone(*focused_)) focused_.reset();
  if (pending.requestedFocus) focused_ = pending.requestedFocus;
  std::erase_if(hovered_, gone);
  replaceWithin(identities_, std::move(pending.seen), inScope);
  replaceWithin(changeValues_, std::move(pending.changeValues), inScope);
  replaceWithin(disappearHandlers_, std::move(pending.disappearHandlers), inScope);
  replaceWithin(animations_, std::move(pending.animations), inScope);
  auto hosted = hostedViews_;
  replaceWithin(hosted, std::move(pending.hosted), inScope);
  placeHostedViews(std::move(hosted));
  scheduleFrame();
  if (renderObserver_) renderObserver_();
  for (auto& handler : pending.handlers) handler();
}

void ViewWindow::drawFrame() {
  const auto now = clock_.hostNanoseconds();
  frame_ = now;
  std::vector<std::string> due;
  for (auto& [identity, animation] : animations_) {
    if (now - animation.drawnAt < static_cast<std::uint64_t>(animation.interval.count())) continue;
    animation.drawnAt = now;
    // A timeline inside one built again is built with it.
    if (animation.rebuilds &&
        std::ranges::none_of(due, [&](const std::string& outer) { return underIdentity(identity, outer); })) {
      due.push_back(identity);
    }
  }
  if (due.empty()) {
    scheduleFrame();
    return;
  }
  Pending pending;
  std::vector<std::string> scopes;
  {
    ObservationScope scope(sink_);
    for (const std::string& identity : due) {
      Element* timeline = findElement(identity);
      if (timeline == nullptr) continue;
      for (const Element& child : timeline->children) scopes.push_back(child.identity);
      std::vector<Node> body;
      body.push_back(timeline->node.timelineBody(referenceDateSeconds()));
      timeline->children.clear();
      resolveChildren(*timeline, std::move(body), pending);
      for (const Element& child : timeline->children) scopes.push_back(child.identity);
    }
  }
  commit(pending, &scopes);
  const auto end = clock_.hostNanoseconds();
  frameCost_ = end > now ? end - now : 0;
}

void ViewWindow::scheduleFrame() {
  std::optional<std::uint64_t> next;
  for (const auto& [identity, animation] : animations_) {
    const auto due = animation.drawnAt + static_cast<std::uint64_t>(animation.interval.count());
    if (!next || due < *next) next = due;
  }
  const auto now = clock_.hostNanoseconds();
  // Frames that take longer than their interval would fill the main thread
  // back to back, and the rest of the application would wait behind them:
  // the next frame leaves at least as much time free as the last one took.
  if (next && *next < now + frameCost_) next = now + frameCost_;
  if (frameWait_ && next && frameWait_->due == *next) return;
  if (frameWait_) frameWait_->cancel.emit(asio::cancellation_type::terminal);
  frameWait_.reset();
  if (!next) return;
  auto wait = std::make_shared<FrameWait>();
  wait->due = *next;
  frameWait_ = wait;
  const std::chrono::nanoseconds duration(*next > now ? *next - now : 0);
  auto frame = [self = std::weak_ptr<ViewWindow*>(self_), wait] {
    if (auto window = self.lock(); window && (*window)->frameWait_ == wait) (*window)->drawFrame();
  };
  auto waited = [](HostClock& clock, std::chrono::nanoseconds delay, std::shared_ptr<FrameWait> pending,
                   std::function<void()> draw) -> asio::awaitable<void> {
    const auto executor = co_await asio::this_coro::executor;
    bool elapsed = false;
    try {
      elapsed = co_await asio::co_spawn(executor, clock.sleep(executor, delay),
                                        asio::bind_cancellation_slot(pending->cancel.slot(), asio::use_awaitable));
    } catch (const std::exception&) {
      // Cancelled before the wait began.
    }
    if (elapsed) draw();
  };
  asio::co_spawn(mainExecutor(queue_), waited(clock_, duration, std::move(wait), std::move(frame)), asio::detached);
}

namespace {

// What a node's modifiers set in the environment it and its descendants
// see.
Environment environmentOf(const Modifiers& m, const Environment& inherited) {
  Environment environment = inherited;
  if (m.disabled) environment.enabled = false;
  if (m.preferredColorScheme) environment.colorScheme = *m.preferredColorScheme;
  if (m.controlSize) environment.controlSize = *m.controlSize;
  for (const auto& [key, value] : m.environment) environment.values[key] = value;
  return environment;
}

// A presented dialog's prompt, message and a button for each action.
Node dialogContent(const Node& node) {
  std::vector<Node> buttons;
  for (const DialogAction& action : node.dialogActions) {
    Node entry = button(action.label, action.action).disabled(!action.enabled).buttonRole(action.role);
    if (!action.identifier.empty()) entry = std::move(entry).accessibilityIdentifier(action.identifier);
    if (action.role == ButtonRole::destructive) entry = std::move(entry).foreground(Color{1, 0.23, 0.19, 1});
    if (action.role == ButtonRole::cancel) {
      KeyboardShortcut cancel;
      cancel.kind = KeyboardShortcut::Kind::cancelAction;
      entry = std::move(entry).keyboardShortcut(cancel);
    }
    buttons.push_back(std::move(entry));
  }
  return vstack({text(node.prompt), text(node.message), hstack(std::move(buttons))});
}

}  // namespace

void ViewWindow::noteRequests(const Modifiers& m, const std::string& identity, bool isNew, Pending& pending) const {
  if (isNew && m.onAppear) pending.handlers.push_back(m.onAppear);
  if (m.onDisappear) pending.disappearHandlers[identity] = m.onDisappear;
  if (!m.onChange.empty()) {
    auto& values = pending.changeValues[identity];
    const auto previous = changeValues_.find(identity);
    for (std::size_t i = 0; i < m.onChange.size(); ++i) {
      const ChangeHandler& change = m.onChange[i];
      values.push_back(change.value);
      const bool had = !isNew && previous != changeValues_.end() && i < previous->second.size();
      if (had && !change.equal(previous->second[i], change.value)) {
        pending.handlers.push_back([change, old = previous->second[i]] { change.handler(old, change.value); });
      } else if (!had && change.initial) {
        pending.handlers.push_back([change] { change.handler(change.value, change.value); });
      }
    }
  }
  if (m.focus && m.focus->isFocused && focused_ != identity) pending.requestedFocus = identity;
}

void ViewWindow::resolveDecorations(Element& element, const Modifiers& m, Pending& pending) {
  if (m.background)
    element.background = std::make_shared<Element>(
        resolve(*m.background, element.identity + "/background", element.environment, pending));
  if (m.overlay)
    element.overlay =
        std::make_shared<Element>(resolve(*m.overlay, element.identity + "/overlay", element.environment, pending));
}

std::vector<Node> ViewWindow::childrenOf(Node& node, const std::string& identity, const Environment& environment,
                                         Pending& pending) {
  std::vector<Node> children = std::move(node.children);
  node.children.clear();
  const Modifiers& m = node.modifiers;
  switch (node.kind) {
    case NodeKind::dynamic: {
      BuildContext context(*this, identity, environment);
      children.clear();
      children.push_back(node.dynamicBody(context));
      break;
    }
    case NodeKind::timeline:
      children.clear();
      children.push_back(node.timelineBody(referenceDateSeconds()));
      if (!node.schedule.paused) {
        pending.animations[identity] = {std::max(node.schedule.minimumInterval, fastestInterval), frame_, true};
      }
      break;
    case NodeKind::spinner:
      pending.animations[identity] = {spinnerInterval, frame_, false};
      break;
    case NodeKind::button:
      if (m.buttonStyle == ButtonStyleKind::custom && m.customButtonStyle.body && !children.empty()) {
        Node body = m.customButtonStyle.body(children.front(), false, environment.enabled);
        children.push_back(std::move(body));
      }
      break;
    case NodeKind::confirmationDialog:
      if (node.presented) children.push_back(dialogContent(node));
      break;
    default:
      break;
  }
  return children;
}

Element ViewWindow::resolve(Node node, const std::string& identity, const Environment& inherited, Pending& pending) {
  Element element;
  element.identity = identity;
  element.environment = environmentOf(node.modifiers, inherited);
  const bool isNew = !identities_.contains(identity);
  pending.seen.insert(identity);
  noteRequests(node.modifiers, identity, isNew, pending);
  resolveDecorations(element, node.modifiers, pending);
  std::vector<Node> children = childrenOf(node, identity, element.environment, pending);
  if (node.kind == NodeKind::hostedText && node.hosted) pending.hosted[identity] = node.hosted;
  element.node = std::move(node);
  resolveChildren(element, std::move(children), pending);
  // A presented sheet's or dialog's second child is its modal content.
  const bool hasModal = (element.node.kind == NodeKind::sheet || element.node.kind == NodeKind::confirmationDialog) &&
                        element.node.presented && element.children.size() > 1;
  if (hasModal) element.children[1].modal = true;
  return element;
}

void ViewWindow::resolveChildren(Element& element, std::vector<Node> children, Pending& pending) {
  // Siblings with equal ids are told apart by occurrence, so both show.
  std::map<std::string, int> occurrences;
  element.children.reserve(children.size());
  for (std::size_t i = 0; i < children.size(); ++i) {
    std::string childIdentity;
    if (const auto& id = children[i].modifiers.id) {
      const int occurrence = occurrences[*id]++;
      childIdentity = element.identity + "/#" + *id + (occurrence > 0 ? "~" + std::to_string(occurrence) : "");
    } else {
      childIdentity = element.identity + "/" + std::to_string(i);
    }
    element.children.push_back(resolve(std::move(children[i]), childIdentity, element.environment, pending));
  }
}

namespace {

// Backgrounds and overlays hang off their owner's identity as well.
template <typename Found>
Found* findIn(Found& element, const std::string& identity) {
  if (element.identity == identity) return &element;
  for (auto& child : element.children) {
    if (Found* found = findIn(child, identity)) return found;
  }
  for (Element* decoration : {element.background.get(), element.overlay.get()}) {
    if (decoration == nullptr) continue;
    if (Found* found = findIn<Found>(*decoration, identity)) return found;
  }
  return nullptr;
}

void lastModal(const Element& element, const Element*& modal) {
  if (element.modal) modal = &element;
  for (const Element& child : element.children) lastModal(child, modal);
}

template <typename Visit>
void eachElement(const Element& element, Visit& visit) {
  visit(element);
  for (const Element& child : element.children) eachElement(child, visit);
  for (const auto* decoration : {element.background.get(), element.overlay.get()}) {
    if (decoration != nullptr) eachElement(*decoration, visit);
  }
}

bool within(const std::string& identity, const Element& scope) { return underIdentity(identity, scope.identity); }

}  // namespace

const Element* ViewWindow::find(const std::string& identity) const { return findIn(root_, identity); }

Element* ViewWindow::findElement(const std::string& identity) { return findIn(root_, identity); }

const Element* ViewWindow::inputScope() const {
  const Element* modal = &root_;
  lastModal(root_, modal);
  return modal;
}

bool ViewWindow::accepts(const Element& element) const {
  return element.environment.enabled && within(element.identity, *inputScope());
}

std::string ViewWindow::fieldText(const Element& element) const {
  const Node& node = element.node;
  if (node.kind == NodeKind::hostedText) return node.hosted ? node.hosted->string() : std::string{};
  if (node.text) return *node.text;
  const auto found = slots_.find(element.identity);
  if (found == slots_.end()) return {};
  const auto text = found->second.find("text");
  if (text == found->second.end() || !text->second->has_value()) return {};
  return std::any_cast<std::string>(*text->second);
}

bool ViewWindow::press(const std::string& identity) {
  const Element* element = find(identity);
  if (element == nullptr || !accepts(*element) || element->node.kind != NodeKind::button || !element->node.action) {
    return false;
  }
  auto action = element->node.action;
  action();
  return true;
}

bool ViewWindow::edit(const std::string& identity, const std::string& value) {
  const Element* element = find(identity);
  if (element == nullptr || !accepts(*element)) return false;
  const Node& node = element->node;
  switch (node.kind) {
    case NodeKind::hostedText: {
      if (!node.hosted) return false;
      auto view = node.hosted;
      view->edited(value, {value.size(), 0});
      return true;
    }
    case NodeKind::textField:
    case NodeKind::textEditor:
      if (node.text) {
        if (node.onEdit) {
          auto onEdit = node.onEdit;
          onEdit(value);
        }
      } else {
        auto entry = slot(identity, "text");
        if (!entry->has_value() || std::any_cast<std::string>(*entry) != value) {
          *entry = value;
          scheduleRender();
        }
      }
      return true;
    default:
      return false;
  }
}

bool ViewWindow::submit(const std::string& identity) {
  const Element* element = find(identity);
  if (element == nullptr || !accepts(*element) || !element->node.modifiers.onSubmit) return false;
  auto handler = element->node.modifiers.onSubmit;
  handler();
  return true;
}

bool ViewWindow::toggle(const std::string& identity) {
  const Element* element = find(identity);
  if (element == nullptr || !accepts(*element) || element->node.kind != NodeKind::toggle || !element->node.onToggle) {
    return false;
  }
  auto set = element->node.onToggle;
  set(!element->node.isOn);
  return true;
}

bool ViewWindow::pick(const std::string& identity, const std::string& tag) {
  const Element* element = find(identity);
  if (element == nullptr || !accepts(*element) || !element->node.onSelect) return false;
  const Node& node = element->node;
  bool known = false;
  if (node.kind == NodeKind::picker) {
    known = std::ranges::find(node.tags, tag) != node.tags.end();
  } else if (node.kind == NodeKind::sidebarList) {
    for (const auto& section : node.sections) {
      known = known || std::ranges::any_of(section.items, [&](const SidebarItem& item) { return item.tag == tag; });
    }
  }
  if (!known) return false;
  auto set = node.onSelect;
  set(tag);
  return true;
}

std::shared_ptr<HostedTextView> ViewWindow::hostedAt(const std::optional<std::string>& identity) const {
  if (!identity) return nullptr;
  const auto found = hostedViews_.find(*identity);
  return found == hostedViews_.end() ? nullptr : found->second;
}

bool ViewWindow::setFocus(std::optional<std::string> identity) {
  if (identity == focused_) return true;
  // As the platform's responders do: the old one may keep the focus, the
  // new one may refuse it, and then nothing has it.
  if (const auto leaving = hostedAt(focused_); leaving && !leaving->resignFirstResponder()) return false;
  const auto entering = hostedAt(identity);
  const bool taken = !entering || entering->becomeFirstResponder();
  if (!taken) identity.reset();
  auto binding = [this](const std::optional<std::string>& at) -> std::function<void(bool)> {
    if (!at) return {};
    const Element* element = find(*at);
    return element != nullptr && element->node.modifiers.focus ? element->node.modifiers.focus->set : nullptr;
  };
  const bool moved = identity != focused_;
  auto lose = moved ? binding(focused_) : nullptr;
  auto gain = moved ? binding(identity) : nullptr;
  focused_ = std::move(identity);
  if (lose) lose(false);
  if (gain) gain(true);
  if (taken && entering) entering->tookFocus();
  return taken;
}

bool ViewWindow::focus(const std::string& identity) {
  const Element* element = find(identity);
  if (element == nullptr || !accepts(*element)) return false;
  return setFocus(identity);
}

bool ViewWindow::grabFocus(HostedTextView& view) {
  for (const auto& [identity, placed] : hostedViews_) {
    if (placed.get() == &view) return focus(identity);
  }
  return false;
}

void ViewWindow::blur() { setFocus(std::nullopt); }

void ViewWindow::hover(std::optional<std::string> identity) {
  std::vector<std::string> chain;
  if (identity && find(*identity) != nullptr) {
    std::string at = *identity;
    while (true) {
      chain.push_back(at);
      if (at == name_) break;
      const auto slash = at.rfind('/');
      if (slash == std::string::npos) break;
      at.resize(slash);
    }
  }
  std::vector<std::function<void()>> calls;
  for (const std::string& gone : hovered_) {
    if (std::ranges::find(chain, gone) != chain.end()) continue;
    if (const Element* element = find(gone); element != nullptr && element->node.modifiers.onHover) {
      calls.push_back([handler = element->node.modifiers.onHover] { handler(false); });
    }
  }
  for (const std::string& now : chain) {
    if (std::ranges::find(hovered_, now) != hovered_.end()) continue;
    if (const Element* element = find(now);
        element != nullptr && accepts(*element) && element->node.modifiers.onHover) {
      calls.push_back([handler = element->node.modifiers.onHover] { handler(true); });
    }
  }
  hovered_ = std::move(chain);
  for (auto& call : calls) call();
}

bool ViewWindow::key(const KeyPress& press) {
  const Element* scope = inputScope();
  if (focused_) {
    if (const Element* element = find(*focused_); element != nullptr && accepts(*element)) {
      const Node& node = element->node;
      const bool isReturn = press.key == "return";
      if (isReturn && node.kind == NodeKind::textField && node.modifiers.onSubmit) return submit(*focused_);
      if (node.kind == NodeKind::hostedText && node.hosted) {
        // The platform's key bindings: each return key is its own
        // line-break command; Command-Return is left to the shortcuts.
        auto view = node.hosted;
        const auto modifiers = press.modifiers & (ModifierFlag::control | ModifierFlag::option | ModifierFlag::command);
        if (isReturn && modifiers == 0) {
          view->insertNewline();
          return true;
        }
        if (isReturn && modifiers == ModifierFlag::option) {
          view->insertNewlineIgnoringFieldEditor();
          return true;
        }
        if (isReturn && modifiers == ModifierFlag::control) {
          view->insertLineBreak();
          return true;
        }
        if (!isReturn && press.key.size() == 1 && press.modifiers == 0) {
          view->insertText(press.key);
          return true;
        }
        // Command-Z undoes, Shift-Command-Z redoes.
        if (press.key == "z" && modifiers == ModifierFlag::command && view->allowsUndo) {
          if ((press.modifiers & ModifierFlag::shift) != 0)
            view->redo();
          else
            view->undo();
          return true;
        }
      }
      const bool multiline = node.kind == NodeKind::textEditor;
      const bool typed =
          press.key.size() == 1 && press.modifiers == 0 && (node.kind == NodeKind::textField || multiline);
      if ((isReturn && multiline) || typed) return edit(*focused_, fieldText(*element) + (isReturn ? "\n" : press.key));
    }
  }
  const Element* target = nullptr;
  auto visit = [&](const Element& element) {
    const auto& shortcut = element.node.modifiers.keyboardShortcut;
    if (target != nullptr || element.node.kind != NodeKind::button || !shortcut || !accepts(element)) return;
    const bool matches = shortcut->kind == KeyboardShortcut::Kind::defaultAction ? press.key == "return"
                         : shortcut->kind == KeyboardShortcut::Kind::cancelAction
                             ? press.key == "escape"
                             : press.key == shortcut->key && press.modifiers == shortcut->modifiers;
    if (matches) target = &element;
  };
  eachElement(*scope, visit);
  return target != nullptr && ViewWindow::press(target->identity);
}

bool ViewWindow::dismiss() {
  const Element* scope = inputScope();
  if (scope == &root_) return false;
  std::string owner = scope->identity.substr(0, scope->identity.rfind('/'));
  const Element* element = find(owner);
  if (element == nullptr || !element->node.onDismiss) return false;
  auto onDismiss = element->node.onDismiss;
  onDismiss();
  return true;
}

}  // namespace VelunorPlatform::Views
